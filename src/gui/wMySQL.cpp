/*
 * Lets the user pick up to three values from a connected database before an export. The
 * constructor only lays out the controls; Event_Open then connects and fills the popups in the
 * order 1, 2, 3, because the query behind a later popup may use the ids chosen in the earlier
 * ones. A user's change in popup 1 or 2 refills the popups after it. Export stores the picks in
 * the application's mapping, closes the window and starts the export. Both buttons leave through
 * done(), which gives up the held connection.
 */
#include "gui/wMySQL.h"
#include "gui/ScreenFit.h"

#include "gui/App.h"
#include "core/texts/AppTexts.h"
#include "core/export/Connections.h"
#include "core/settings/PrefsRules.h"
#include "core/sql/MySqlClient.h"
#include "gui/TextColour.h"
#include "gui/WaitCursor.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>

namespace {

// The parent owns the label. Callers pass the horizontal alignment alone, and the vertical
// centring is added here. The colour passes through readableTextColour first, so the one shown can
// differ from the one asked for.
QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, const QRect &rect,
                  Qt::Alignment align, const QColor &colour)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(rect);
    // A description comes from the settings file: markup in it stays text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    // Only the enabled colour is set: a disabled label keeps the platform's
    // colour for disabled text.
    const QColor shown = readableTextColour(label, colour);
    QPalette p = label->palette();
    p.setColor(QPalette::Active, QPalette::WindowText, shown);
    p.setColor(QPalette::Inactive, QPalette::WindowText, shown);
    label->setPalette(p);
    return label;
}

} // namespace

// Creates the controls without any data: the popups stay empty until Event_Open runs.
wMySQL::wMySQL() : QDialog(nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("wMySQL"));
    setWindowTitle(QStringLiteral("Untitled"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
    setFixedSize(600, 442);
    setModal(true);

    btnPrefCancel = new QPushButton(AppTexts::ltCancel(), this);
    btnPrefCancel->setObjectName(QStringLiteral("btnPrefCancel"));
    btnPrefCancel->setGeometry(20, 402, 90, 20);
    connect(btnPrefCancel, &QPushButton::clicked, this, [this] { btnPrefCancel_Action(); });

    btnExportMySQL = new QPushButton(AppTexts::ltMysqlBtnExport(), this);
    btnExportMySQL->setObjectName(QStringLiteral("btnExportMySQL"));
    // Positions are absolute within the 600 x 442 window: 419 + 161 = 580 leaves 20 at the right,
    // the same margin Cancel has at the left.
    btnExportMySQL->setGeometry(419, 402, 161, 20);
    connect(btnExportMySQL, &QPushButton::clicked, this, [this] { btnExportMySQL_Action(); });
    // Return presses neither button.
    for (QPushButton *b : {btnPrefCancel, btnExportMySQL}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    TabPanel1 = new QTabWidget(this);
    TabPanel1->setObjectName(QStringLiteral("TabPanel1"));
    TabPanel1->setGeometry(20, 11, 560, 375);
    // The page itself stays empty. The controls are siblings of the tab panel and are created
    // after it, so they stack above it; created earlier, they would be hidden behind it.
    TabPanel1->addTab(new QWidget, AppTexts::ltMysqlPanel1());
    TabPanel1->setFocusPolicy(Qt::NoFocus);

    // The controls of the tab sit on the panel at their window positions.
    Separator1 = new QFrame(this);
    Separator1->setObjectName(QStringLiteral("Separator1"));
    Separator1->setFrameShape(QFrame::HLine);
    Separator1->setFrameShadow(QFrame::Sunken);
    Separator1->setGeometry(40, 62, 520, 20);

    // Row n of popups and labels shares tops[n - 1], so popup 2 and its label both sit at 105.
    const int tops[3] = {80, 105, 130};
    QComboBox **popups[3] = {&MySQLExtraPopup1, &MySQLExtraPopup2, &MySQLExtraPopup3};
    for (int n = 3; n >= 1; --n) {
        auto *combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("MySQLExtraPopup%1").arg(n));
        combo->setGeometry(298, tops[n - 1], 262, 20);
        *popups[n - 1] = combo;
    }
    // Popup 3 needs no handler, since no other popup depends on it; its choice is read at export.
    connect(MySQLExtraPopup1, &QComboBox::currentIndexChanged, this, [this] { MySQLExtraPopup1_Change(); });
    connect(MySQLExtraPopup2, &QComboBox::currentIndexChanged, this, [this] { MySQLExtraPopup2_Change(); });

    QLabel **labels[3] = {&MySQLExtraF1, &MySQLExtraF2, &MySQLExtraF3};
    for (int n = 3; n >= 1; --n)
        *labels[n - 1] = makeLabel(this, QStringLiteral("MySQLExtraF%1").arg(n), QStringLiteral("Untitled"),
                                   QRect(40, tops[n - 1], 237, 20), Qt::AlignRight, Qt::black);

    const QColor heading(3, 46, 108);
    Label9 = makeLabel(this, QStringLiteral("Label9"), AppTexts::ltMysqlLabel1(), QRect(40, 49, 237, 20),
                       Qt::AlignRight, heading);
    Label8 = makeLabel(this, QStringLiteral("Label8"), AppTexts::ltMysqlLabel2(), QRect(298, 49, 262, 20),
                       Qt::AlignLeft, heading);
    for (QLabel *l : {Label9, Label8}) {
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
    }

    setTabOrder(btnPrefCancel, btnExportMySQL);
    setTabOrder(btnExportMySQL, MySQLExtraPopup3);
    setTabOrder(MySQLExtraPopup3, MySQLExtraPopup2);
    setTabOrder(MySQLExtraPopup2, MySQLExtraPopup1);
}

// Takes n from 1 to 3 without a range check: any number other than 1 or 2 gives popup 3.
QComboBox *wMySQL::popup(int n) const
{
    return n == 1 ? MySQLExtraPopup1 : n == 2 ? MySQLExtraPopup2 : MySQLExtraPopup3;
}

QLabel *wMySQL::label(int n) const
{
    return n == 1 ? MySQLExtraF1 : n == 2 ? MySQLExtraF2 : MySQLExtraF3;
}

void wMySQL::showModal()
{
    Event_Open();
    // With WA_DeleteOnClose set, exec() deletes the dialog before it returns, so no member may be
    // touched after this call.
    exec();
}

void wMySQL::Event_Open()
{
    App *app = App::instance();
    // Stage 0 blocks setPopup2 and setPopup3. It remains when the connection or popup 1 fails, so
    // a later change event then fills nothing.
    allowedToShow = 0;
    const WaitCursor wait;
    QString error = openExtraDataConnection(*app, app->serverChecks(), m_connection);
    if (error.isEmpty()) {
        error = setPopup1();
        if (error.isEmpty()) {
            allowedToShow = 2;
            setPopup2();
            // The stage rises even if popup 2 failed: setPopup2 reports its own error, and popup 3
            // is still tried.
            allowedToShow = 3;
            setPopup3();
        }
    }
    if (!error.isEmpty())
        app->showMessage(error, QString());
}

QString wMySQL::setPopup1()
{
    return fillPopup(1);
}

void wMySQL::setPopup2()
{
    if (allowedToShow < 2)
        return;
    const QString error = fillPopup(2);
    if (!error.isEmpty())
        App::instance()->showMessage(error, QString());
}

void wMySQL::setPopup3()
{
    if (allowedToShow != 3)
        return;
    const QString error = fillPopup(3);
    if (!error.isEmpty())
        App::instance()->showMessage(error, QString());
}

QString wMySQL::fillPopup(int n)
{
    App *app = App::instance();
    // Without a connection the label and popup stay untouched, and the empty result counts as no
    // error.
    if (!m_connection.db)
        return QString();
    QComboBox *combo = popup(n);
    QLabel *text = label(n);
    // The program's own filling is no choice of the user's: only a user's
    // change runs the cascade.
    const QSignalBlocker quiet(combo);
    combo->clear();

    const ExtraDataField &field = app->MySQLmatch.extraData[n - 1];
    QString description = field.description();
    QString values = field.data();
    // A field without a description is switched off. Clearing the values ends the filling before
    // any query runs, and the disabled label later tells the export to skip the field.
    if (description.isEmpty()) {
        description = AppTexts::ltErrorMySQL9();
        values.clear();
        text->setEnabled(false);
        combo->setEnabled(false);
    }
    text->setText(description);
    if (values.isEmpty())
        return QString();
    // Static text becomes a single row without item data; chosenId tells it from a query row by
    // that.
    if (!PrefsRules::isQueryText(values)) {
        combo->addItem(values);
        combo->setCurrentIndex(0);
        return QString();
    }

    QString query = values;
    QList<Placeholder> ids;
    if (n == 1) {
        // The cap goes onto the end of the stored text, so "select id, text from t" runs as
        // "select id, text from t limit 500". The queries of popups 2 and 3 run without it.
        query += QStringLiteral(" limit 500");
    } else {
        // An empty popup passes nullopt, which keeps "nothing chosen" distinct from an id that is
        // an empty string. The ids are read from the popups at this moment, so the earlier ones
        // must already be filled.
        ids.append({QStringLiteral("%F1%"), MySQLExtraPopup1->currentText().isEmpty()
                                                ? std::nullopt : std::optional<QString>(chosenId(1))});
        if (n == 3)
            ids.append({QStringLiteral("%F2%"), MySQLExtraPopup2->currentText().isEmpty()
                                                    ? std::nullopt : std::optional<QString>(chosenId(2))});
    }
    // The popup was cleared above, so a failed query leaves it empty. For popup 2 the message gets
    // " (2): " between the general text and the server's own.
    const auto rows = runExtraDataQuery(*m_connection.db, query, ids);
    if (!rows)
        return AppTexts::ltErrorMySQL8() + QStringLiteral(" (%1): ").arg(n) + m_connection.db->errorMessage();
    for (int r = 0; r < rows->rowCount(); ++r) {
        // The id stays apart from the shown text, so it is used exactly as read.
        const QString id = rows->text(r, QStringLiteral("id"));
        combo->addItem(queryRowText(n, id, rows->text(r, QStringLiteral("text"))), id);
    }
    // A query without rows leaves the index at -1, and a popup that depends on this one then gets
    // nullopt.
    if (combo->count() > 0)
        combo->setCurrentIndex(0);
    return QString();
}

QString wMySQL::chosenId(int n) const
{
    const QComboBox *combo = popup(n);
    if (combo->currentIndex() < 0)
        return QString();
    // Even an empty id makes a valid QVariant, so a query row cannot fall through to the static
    // case.
    const QVariant id = combo->currentData();
    if (id.isValid())
        return idOfQueryRow(id.toString());
    return idOfStaticRow(combo->currentText());
}

void wMySQL::MySQLExtraPopup1_Change()
{
    const WaitCursor wait;
    // Popup 2 goes first because popup 3's query reads both earlier choices. fillPopup blocks the
    // signals of the popup it fills, so popup 3 has to be refilled explicitly here.
    setPopup2();
    setPopup3();
}

void wMySQL::MySQLExtraPopup2_Change()
{
    const WaitCursor wait;
    setPopup3();
}

void wMySQL::btnPrefCancel_Action()
{
    reject();
}

void wMySQL::btnExportMySQL_Action()
{
    App *app = App::instance();
    ExtraDataPicks picks;
    const auto taken = [this](int n) { return label(n)->isEnabled() && !popup(n)->currentText().isEmpty(); };
    // Field 1 gates the others: if it is off or empty, no pick is taken at all. With fields 1 and
    // 3 taken and 2 disabled, picks[0] and picks[2] are set and picks[1] keeps its initial state,
    // which then replaces the value stored for field 2.
    if (taken(1)) {
        for (int n = 1; n <= 3; ++n)
            if (taken(n))
                picks[n - 1] = chosenId(n);
    }
    // The picks are kept with the mapping too: an export started without this
    // window writes them again.
    for (int i = 0; i < kExtraDataFields; ++i)
        app->MySQLmatch.extraData[i].setChosenValue(picks[i]);
    // accept() runs done(), so the window's connection is closed before the export begins. The
    // picks are a local copy and do not depend on the popups any more.
    accept();
    app->ExportDataMySQL(picks);
}

// accept() and reject() both end here, as does the title bar's close button, which QDialog turns
// into reject().
void wMySQL::done(int result)
{
    Event_Close();
    QDialog::done(result);
}

void wMySQL::Event_Close()
{
    if (m_closed)
        return;
    // Set before the closing itself, so a repeated or nested call returns at once.
    m_closed = true;
    closeExtraDataConnection(m_connection);
}

void wMySQL::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Growing happens on the first show only, as a second pass would start from sizes already
    // grown. Fitting follows it, so that it works on the final size, and is repeated on each show.
    if (!m_fitted) {
        m_fitted = true;
        // A larger desktop font: the controls grow as much as their texts need.
        screenfit::growWithTexts(this, size());
    }
    screenfit::fitDialog(this);
}
