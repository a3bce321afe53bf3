#include "gui/wPrefs.h"
#include "gui/ScreenFit.h"
#include "gui/TextColour.h"
#include "gui/WaitCursor.h"

#include "gui/App.h"
#include "core/texts/AppTexts.h"
#include "core/export/ServerChecks.h"
#include "gui/Window1.h"
#include "core/settings/PrefsRules.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyle>
#include <QStackedWidget>
#include <QTabWidget>

#include <exception>
#include <limits>

namespace {

// The data columns that have a pop-up on the mapping tab, top to bottom; the
// unit's pop-up comes after them.
constexpr int kMappedColumns[] = {0, 2, 4, 5, 6, 7, 8, 9, 10};
constexpr int kUnitPopup = 11;
const QString kLoopback = QStringLiteral("127.0.0.1");
// Set on a mapping pop-up whose stored column its list lacks.
constexpr const char *kKeptProperty = "keptMapping";


// The dark blue of the headers.
const QColor kHeaderColour(0x03, 0x2E, 0x6C);

// The focus left for good: to another control, not for a moment to a message
// window, another application or a pop-up.
bool realFocusLoss(const QEvent *event)
{
    if (event->type() != QEvent::FocusOut)
        return false;
    const auto reason = static_cast<const QFocusEvent *>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

void fillPopup(QComboBox *popup, const QStringList &rows, int selected)
{
    popup->clear();
    popup->addItems(rows);
    popup->setCurrentIndex(selected);
}

} // namespace

wPrefs::wPrefs()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinimizeButtonHint),
      m_app(App::instance())
{
    Layout();
    CreateControls();
}

void wPrefs::opening()
{
    guarded([this] { Event_Open(); });
}

void wPrefs::Layout()
{
    setObjectName(QStringLiteral("wPrefs"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Preferences"));
    setModal(true);
    setFixedSize(kWidth, kHeight);
}

void wPrefs::place(QWidget *control, QRect r) { m_places.emplace_back(control, r); }

QRect wPrefs::layoutRect(const QWidget *control) const
{
    for (const auto &[w, r] : m_places) {
        if (w == control)
            return r;
        // An information label fills the scrolling place made for it.
        if (auto *area = qobject_cast<QScrollArea *>(w); area && area->widget() == control)
            return r;
    }
    return {};
}

QLabel *wPrefs::label(QWidget *page, const char *name, const QString &text, QRect r, Qt::Alignment align)
{
    auto *l = new QLabel(text, page);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(align);
    // No background of its own: a filled label shows as a grey bar on the
    // lighter tab page.
    place(l, r);
    return l;
}

QLineEdit *wPrefs::field(QWidget *page, const char *name, QRect r, bool password)
{
    auto *f = new QLineEdit(page);
    f->setObjectName(QLatin1String(name));
    // Values have no length limit; the line edit's own would cut them silently.
    f->setMaxLength(std::numeric_limits<int>::max());
    if (password)
        f->setEchoMode(QLineEdit::Password);
    place(f, r);
    return f;
}

QComboBox *wPrefs::popup(QWidget *page, const char *name, QRect r)
{
    auto *p = new QComboBox(page);
    p->setObjectName(QLatin1String(name));
    // Long column texts must not widen the pop-up beyond its place.
    p->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    p->setMinimumContentsLength(8);
    place(p, r);
    return p;
}

void wPrefs::separator(QWidget *page, const char *name, QRect r)
{
    auto *line = new QFrame(page);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    place(line, r);
}

QCheckBox *wPrefs::checkBox(QWidget *page, const char *name, const QString &text, QRect r)
{
    auto *c = new QCheckBox(text, page);
    c->setObjectName(QLatin1String(name));
    place(c, r);
    return c;
}

QPushButton *wPrefs::button(QWidget *page, const char *name, const QString &text, QRect r)
{
    auto *b = new QPushButton(text, page);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false); // Return presses OK, whichever control has the focus
    place(b, r);
    return b;
}

void wPrefs::CreateControls()
{
    btnPrefOk = button(this, "btnPrefOk", QStringLiteral("OK"), {612, 403, 80, 20});
    btnPrefOk->setDefault(true);
    btnPrefCancel = button(this, "btnPrefCancel", AppTexts::ltCancel(), {20, 403, 90, 20});
    // A click on Cancel leaves the focus where it is, so that the field being
    // typed in does not store itself on the way out.
    btnPrefCancel->setFocusPolicy(Qt::TabFocus);
    connect(btnPrefOk, &QPushButton::clicked, this, [this] { guarded([this] { btnPrefOk_Action(); }); });
    connect(btnPrefCancel, &QPushButton::clicked, this, [this] { guarded([this] { btnPrefCancel_Action(); }); });

    TabPanel1 = new QTabWidget(this);
    TabPanel1->setObjectName(QStringLiteral("TabPanel1"));
    place(TabPanel1, {20, 11, 672, 375});
    QWidget *pages[5];
    const QString titles[5] = {AppTexts::ltPanelTitle1(), AppTexts::ltPanelTitle2(), AppTexts::ltPanelTitle3(),
                               AppTexts::ltPanelTitle4(), AppTexts::ltPanelTitle5()};
    for (int i = 0; i < 5; ++i) {
        pages[i] = new QWidget;
        pages[i]->setObjectName(QStringLiteral("TabPanel1Page%1").arg(i));
        TabPanel1->addTab(pages[i], titles[i]);
    }
    QWidget *general = pages[0], *ssh = pages[1], *mysql = pages[2], *mapping = pages[3], *queries = pages[4];

    // General.
    label(general, "Label26", AppTexts::ltPanelTab0Label1(), {40, 78, 275, 20});
    prefDateRangePopup = popup(general, "prefDateRangePopup", {322, 79, 262, 20});
    prefDateRangePopup->addItems({QStringLiteral("Current month"), QStringLiteral("Last month"),
                                  QStringLiteral("Today until end in ICS-file"),
                                  QStringLiteral("Begin in ICS-file up to today"),
                                  QStringLiteral("Begin and end in ICS-file")});
    label(general, "Label27", AppTexts::ltPanelTab0Label2(), {40, 110, 275, 20});
    prefTextQualifierPopup = popup(general, "prefTextQualifierPopup", {322, 112, 262, 20});
    prefTextQualifierPopup->addItems({QStringLiteral("None"), QStringLiteral("\"")});
    // Only the user's own choice counts; filling the pop-up from code does not.
    connect(prefTextQualifierPopup, &QComboBox::activated, this,
            [this] { guarded([this] { prefTextQualifierPopup_Change(); }); });

    // SSH Connection.
    label(ssh, "Label28", AppTexts::ltPanelTab2Label2(), {40, 105, 275, 20});
    prefSSHserver = field(ssh, "prefSSHserver", {322, 104, 272, 22});
    label(ssh, "Label29", AppTexts::ltPanelTab2Label3(), {40, 132, 275, 20});
    prefSSHport = field(ssh, "prefSSHport", {322, 131, 73, 22});
    label(ssh, "Label30", AppTexts::ltPanelTab2Label4(), {40, 159, 275, 20});
    prefSSHuser = field(ssh, "prefSSHuser", {322, 158, 272, 22});
    label(ssh, "Label31", AppTexts::ltPanelTab2Label5(), {40, 186, 275, 20});
    prefSSHpass = field(ssh, "prefSSHpass", {322, 185, 272, 22}, true);
    prefSSHsavepw = checkBox(ssh, "prefSSHsavepw", AppTexts::ltPanelTab1Label1(), {320, 212, 274, 20});
    btnSSHtest = button(ssh, "btnSSHtest", AppTexts::ltPanelTab2Btn1(), {322, 282, 160, 20});
    connect(btnSSHtest, &QPushButton::clicked, this, [this] { guarded([this] { btnSSHtest_Action(); }); });
    infoSSHerror = infoLabel(ssh, "infoSSHerror", {322, 314, 335, 43});
    setTextColour(infoSSHerror, QColor(0xFF, 0x26, 0x00));
    for (QLineEdit *f : {prefSSHserver, prefSSHport, prefSSHuser, prefSSHpass})
        f->installEventFilter(this);

    // MySQL Connection.
    prefUseSSH = checkBox(mysql, "prefUseSSH", AppTexts::ltPanelTab2Label1(), {322, 80, 273, 20});
    // clicked, not toggled: setting the box while filling is no click.
    connect(prefUseSSH, &QCheckBox::clicked, this, [this](bool on) { guarded([this, on] { prefUseSSH_Action(on); }); });
    label(mysql, "Label1", AppTexts::ltPanelTab2Label2(), {40, 105, 275, 20});
    prefMySQLserver = field(mysql, "prefMySQLserver", {322, 104, 272, 22});
    prefMySQLserver->setText(kLoopback);
    label(mysql, "Label2", AppTexts::ltPanelTab2Label3(), {40, 132, 275, 20});
    prefMySQLport = field(mysql, "prefMySQLport", {322, 131, 73, 22});
    prefMySQLport->setText(QStringLiteral("3306"));
    prefMySQLport->setPlaceholderText(QStringLiteral("3306"));
    label(mysql, "Label3", AppTexts::ltPanelTab2Label4(), {40, 159, 275, 20});
    prefMySQLuser = field(mysql, "prefMySQLuser", {322, 158, 272, 22});
    label(mysql, "Label4", AppTexts::ltPanelTab2Label5(), {40, 186, 275, 20});
    prefMySQLpass = field(mysql, "prefMySQLpass", {322, 185, 272, 22}, true);
    label(mysql, "Label5", AppTexts::ltPanelTab2Label6(), {40, 213, 275, 20});
    prefMySQLdb = field(mysql, "prefMySQLdb", {322, 212, 272, 22});
    label(mysql, "Label6", AppTexts::ltPanelTab2Label7(), {40, 240, 275, 20});
    prefMySQLtable = field(mysql, "prefMySQLtable", {322, 239, 272, 22});
    btnMySQLtest = button(mysql, "btnMySQLtest", AppTexts::ltPanelTab2Btn1(), {322, 282, 160, 20});
    connect(btnMySQLtest, &QPushButton::clicked, this, [this] { guarded([this] { btnMySQLtest_Action(); }); });
    infoMySQLerror = infoLabel(mysql, "infoMySQLerror", {322, 314, 335, 43});
    setTextColour(infoMySQLerror, QColor(0xFF, 0x00, 0x00));

    // MySQL Column Mapping.
    Label7 = label(mapping, "Label7", AppTexts::ltPanelTab3Label1(), {40, 47, 270, 20});
    Label8 = label(mapping, "Label8", AppTexts::ltPanelTab3Label2(), {324, 47, 347, 20},
                   Qt::AlignLeft | Qt::AlignVCenter);
    separator(mapping, "Separator1", {40, 68, 630, 8});
    struct Row {
        int entry;
        const char *label, *popup;
        QString caption;
        int top;
    };
    const Row rows[] = {
        {0, "Label9", "prefPopup0", AppTexts::ltPanelTab0CLine(), 80},
        {2, "Label11", "prefPopup2", AppTexts::ltPanelTab0CFTime(), 105},
        {4, "Label13", "prefPopup4", AppTexts::ltPanelTab0CTTime(), 130},
        {5, "Label14", "prefPopup5", AppTexts::ltPanelTab0CSummary(), 155},
        {6, "Label16", "prefPopup6", AppTexts::ltPanelTab0CCatg(), 180},
        {7, "Label15", "prefPopup7", AppTexts::ltPanelTab0CDescr(), 205},
        {8, "Label17", "prefPopup8", AppTexts::ltPanelTab0CLoc(), 230},
        {9, "Label18", "prefPopup9", AppTexts::ltPanelTab0CAttnd(), 255},
        {10, "Label19", "prefPopup10", AppTexts::ltPanelTab0CHours(), 280},
    };
    for (const Row &r : rows) {
        label(mapping, r.label, r.caption, {74, r.top, 237, 20});
        m_mappingCaption[r.entry] = r.caption;
        prefPopup[r.entry] = popup(mapping, r.popup, {322, r.top + (r.entry == 0 ? 1 : 0), 262, 20});
    }
    label(mapping, "Label20", AppTexts::ltPanelTab4CUnit(), {74, 304, 165, 20});
    m_mappingCaption[kUnitPopup] = AppTexts::ltPanelTab4CUnit();
    prefUnit = field(mapping, "prefUnit", {251, 302, 62, 22});
    prefPopup[kUnitPopup] = popup(mapping, "prefPopup11", {322, 304, 262, 20});
    prefCheckID = checkBox(mapping, "prefCheckID", AppTexts::ltPanelTab3Label3(), {169, 344, 503, 20});

    // MySQL Queries.
    Label22 = label(queries, "Label22", AppTexts::ltPanelTab4Label1(), {40, 47, 246, 20});
    Label21 = label(queries, "Label21", AppTexts::ltPanelTab4Label2(), {298, 47, 374, 20},
                    Qt::AlignLeft | Qt::AlignVCenter);
    separator(queries, "Separator2", {40, 68, 520, 8});
    for (int i = 0; i < 3; ++i) {
        const int top = 80 + 100 * i;
        const QByteArray n = QByteArray::number(i + 1);
        prefExtraF[i] = field(queries, ("prefExtraF" + n).constData(), {40, top, 246, 22});
        prefExtraPopup[i] = popup(queries, ("prefExtraPopup" + n).constData(), {298, top + 1, 374, 20});
        QLabel *l = label(queries, ("Label" + QByteArray::number(23 + i)).constData(), AppTexts::ltPanelTab4Label3(),
                          {40, top + 31, 246, 20});
        l->setWordWrap(true);
        setTextColour(l, kHeaderColour);
        prefExtraData[i] = new QPlainTextEdit(queries);
        prefExtraData[i]->setObjectName(QLatin1String("prefExtraData" + n));
        prefExtraData[i]->setTabChangesFocus(true);
        prefExtraData[i]->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        prefExtraData[i]->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        prefExtraData[i]->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        prefExtraData[i]->installEventFilter(this);
        place(prefExtraData[i], {298, top + 31, 374, 56});
        prefExtraB[i] = button(queries, ("prefExtraB" + n).constData(), AppTexts::ltPanelTab4Btn1(), {206, top + 63, 80, 20});
        connect(prefExtraB[i], &QPushButton::clicked, this, [this, i] { guarded([this, i] { prefExtraB_Action(i + 1); }); });
    }
    for (QLabel *header : {Label7, Label8, Label21, Label22}) {
        setTextColour(header, kHeaderColour);
        // The headers turn bold as they open.
        QFont f = header->font();
        f.setBold(true);
        header->setFont(f);
    }

    // Keyboard focus: the window, then each tab in its own order.
    setTabOrder(TabPanel1, btnPrefCancel);
    setTabOrder(btnPrefCancel, btnPrefOk);
    const QList<QList<QWidget *>> orders = {
        {prefDateRangePopup, prefTextQualifierPopup},
        {prefSSHserver, prefSSHport, prefSSHuser, prefSSHpass, prefSSHsavepw, btnSSHtest},
        {prefMySQLserver, prefMySQLport, prefMySQLuser, prefMySQLpass, prefMySQLdb, prefMySQLtable, btnMySQLtest,
         prefUseSSH},
        {prefCheckID, prefPopup[0], prefPopup[2], prefPopup[4], prefPopup[5], prefPopup[6], prefPopup[7],
         prefPopup[8], prefPopup[9], prefPopup[10], prefPopup[11], prefUnit},
        {prefExtraF[0], prefExtraData[0], prefExtraF[1], prefExtraData[1], prefExtraF[2], prefExtraData[2],
         prefExtraB[0], prefExtraB[1], prefExtraB[2], prefExtraPopup[0], prefExtraPopup[1], prefExtraPopup[2]},
    };
    for (const auto &order : orders)
        for (qsizetype i = 1; i < order.size(); ++i)
            setTabOrder(order[i - 1], order[i]);
    placeControls();
}

void wPrefs::placeControls()
{
    // Positions are given in window coordinates; the controls on a tab live in
    // its page, wherever the tab panel puts that page.
    QWidget *top = screenfit::controlsOf(this);
    QWidget *stack = TabPanel1->widget(0)->parentWidget();
    const QPoint origin = stack ? stack->mapTo(top, QPoint(0, 0)) : QPoint();
    for (const auto &[w, r] : m_places)
        w->setGeometry(w->parentWidget() == top ? r : r.translated(-origin));
}

void wPrefs::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event); // the tab panel has laid out its pages by now
    placeControls();
    if (!m_fitted) {
        m_fitted = true;
        // A larger desktop font: every place grows as much as the longest
        // text needs, the window with them.
        const QSizeF growth = screenfit::textGrowth(this);
        if (growth != QSizeF(1.0, 1.0)) {
            for (auto &[w, r] : m_places)
                r = screenfit::grown(r, growth);
            setFixedSize(screenfit::grown(QRect(0, 0, kWidth, kHeight), growth).size());
            placeControls();
        }
        screenfit::scrollWhenLarger(this);
        placeControls();
    }
    screenfit::keepOnScreen(this);
}

template <typename F> void wPrefs::guarded(F &&handler)
{
    QString failure;
    try {
        handler();
        return;
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = AppTexts::ltErrorUnknown();
    }
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    if (m_app)
        m_app->showMessage(AppTexts::ltPrefsStepFailed().arg(failure));
}

void wPrefs::Event_Open()
{
    changeEventAllowed = 0;
    TabPanel1->setCurrentIndex(0);
    if (!m_app)
        return;
    m_mappingAtOpen = m_app->MySQLmatch;
    setgetSSH(QStringLiteral("G"));
    setgetMySQL(QStringLiteral("G"));
    if (darkAppearance()) {
        setTextColour(infoSSHerror, QColor(0xFF, 0x80, 0x00));
        setTextColour(infoMySQLerror, QColor(0xFF, 0x80, 0x00));
    }
    // Only the check is guarded: the dialog must open whole even when it
    // fails, or OK would store the empty pop-ups over the mapping.
    CheckResult result;
    guarded([&] {
        WaitCursor wait;
        result = m_app->chkMySQL(true);
    });
    if (result.failed == CheckResult::Failed::Ssh)
        showInfo(infoSSHerror, result.text());
    else
        showMySQLinfo(result.text());
    m_columnsRead = result.columns.has_value();
    setPopupMenus();
    prefCheckID->setChecked(m_app->MySQLmatch.implicitDecimalsOn());
    changeEventAllowed = 1;
}

void wPrefs::setgetSSH(const QString &mode)
{
    SshSettings &ssh = m_app->SSH;
    if (mode == u"S") {
        if (changeEventAllowed <= 0)
            return;
        ssh.server = prefSSHserver->text().trimmed();
        ssh.port = prefSSHport->text().trimmed();
        ssh.user = prefSSHuser->text().trimmed();
        // A blank at either end of a password is part of it.
        ssh.password = prefSSHpass->text();
        ssh.savePassword = prefSSHsavepw->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        ssh.reserved = QString();
        return;
    }
    prefSSHserver->setText(ssh.server);
    prefSSHport->setText(ssh.port);
    prefSSHuser->setText(ssh.user);
    prefSSHpass->setText(ssh.password);
    prefSSHsavepw->setChecked(ssh.savesPassword());
}

void wPrefs::setgetMySQL(const QString &mode)
{
    MySqlSettings &my = m_app->MySQL;
    if (mode == u"S") {
        my.server = prefMySQLserver->text().trimmed();
        my.port = prefMySQLport->text().trimmed();
        my.user = prefMySQLuser->text().trimmed();
        my.password = prefMySQLpass->text();
        my.database = prefMySQLdb->text().trimmed();
        my.table = prefMySQLtable->text().trimmed();
        my.useSsh = prefUseSSH->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        // A mapping whose column the table lacked when the pop-ups were filled
        // stays as stored until the user picks a row; a choice the controls
        // still show as stored keeps its record byte for byte.
        ColumnMapping &match = m_app->MySQLmatch;
        auto store = [](auto &stored, const QComboBox *popup, auto chosen) {
            if (popup->currentIndex() < 0 && popup->property(kKeptProperty).toBool()) {
                chosen.fields[0] = stored.fields.value(0);
                chosen.fields[1] = stored.fields.value(1);
            }
            if (!PrefsRules::sameChoice(stored, chosen))
                stored = chosen;
        };
        for (int column : kMappedColumns) {
            QComboBox *p = prefPopup[column];
            store(match.columns[column], p, ColumnTarget::chosen(p->currentIndex(), p->currentText()));
        }
        QComboBox *unit = prefPopup[kUnitPopup];
        store(match.unit, unit, UnitTarget::chosen(unit->currentIndex(), unit->currentText(), prefUnit->text()));
        if (PrefsRules::isOn(match.implicitDecimals) != prefCheckID->isChecked())
            match.implicitDecimals = prefCheckID->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        for (int i = 0; i < kExtraDataFields; ++i)
            store(match.extraData[i], prefExtraPopup[i],
                  ExtraDataField::chosen(prefExtraPopup[i]->currentIndex(), prefExtraPopup[i]->currentText(),
                                         prefExtraF[i]->text().trimmed(),
                                         prefExtraData[i]->toPlainText().trimmed()));
        return;
    }
    const bool ssh = my.usesSsh();
    m_serverBeforeSSH = my.server;
    prefUseSSH->setChecked(ssh);
    prefMySQLserver->setText(ssh ? kLoopback : my.server);
    prefMySQLserver->setEnabled(!ssh);
    prefMySQLport->setText(my.port);
    prefMySQLuser->setText(my.user);
    prefMySQLpass->setText(my.password);
    prefMySQLdb->setText(my.database);
    prefMySQLtable->setText(my.table);
}

void wPrefs::setPopupMenus()
{
    fillPopup(prefDateRangePopup,
              {AppTexts::ltPanelTab0Popup0(), AppTexts::ltPanelTab0Popup1(), AppTexts::ltPanelTab0Popup2(),
               AppTexts::ltPanelTab0Popup3(), AppTexts::ltPanelTab0Popup4()},
              PrefsRules::dateRangeRow(m_app->dateRange));

    // Row 0 takes the word for "None"; the double-quote row stays.
    prefTextQualifierPopup->setItemText(0, AppTexts::ltPanelTab0Popup5());
    if (m_app->textQual == u"\"") {
        prefTextQualifierPopup->setCurrentIndex(1);
    } else {
        prefTextQualifierPopup->setCurrentIndex(0);
        m_app->textQual.clear();
    }

    // A mapping follows its column, not the row number: columns added to the
    // table move the rows. One whose column the list lacks shows its stored
    // column greyed and stays stored, and the MySQL tab names it: only a
    // connection check that read the table's columns shows that the column is
    // gone, and only the user's own pick replaces the mapping.
    const QStringList rows = PrefsRules::mappingRows(m_app->MySQLtable);
    const ColumnMapping &match = m_app->MySQLmatch;
    QStringList lost;
    auto fillMapping = [&](QComboBox *popup, const ColumnTarget &target, const QString &caption) {
        bool gone = false;
        const int row = PrefsRules::mappedRow(target, rows, &gone);
        fillPopup(popup, rows, gone ? -1 : row);
        popup->setProperty(kKeptProperty, gone);
        popup->setPlaceholderText(gone ? target.column() : QString());
        if (gone)
            lost << QStringLiteral("%1 (%2)").arg(caption, PrefsRules::columnName(target.column()));
    };
    for (int column : kMappedColumns)
        fillMapping(prefPopup[column], match.columns[column], m_mappingCaption[column]);
    fillMapping(prefPopup[kUnitPopup], match.unit, m_mappingCaption[kUnitPopup]);
    prefUnit->setText(PrefsRules::unitText(match.unit, AppTexts::ltPanelTab0CHours()));

    for (int i = 0; i < kExtraDataFields; ++i) {
        const ExtraDataField &extra = match.extraData[i];
        const QString description = extra.description().isEmpty() ? AppTexts::ltPrefsExtraData().arg(i + 1)
                                                                   : extra.description();
        fillMapping(prefExtraPopup[i], extra, description);
        prefExtraF[i]->setText(extra.description());
        prefExtraData[i]->setPlainText(extra.data());
        const bool query = PrefsRules::beginsWithSelect(extra.data());
        prefExtraB[i]->setEnabled(query);
        prefExtraB[i]->setVisible(query);
    }
    const QString lostText = m_columnsRead ? AppTexts::ltPrefsMappingsLost() : AppTexts::ltPrefsMappingsNotRead();
    m_lostMappings = lost.isEmpty() ? QString() : lostText.arg(lost.join(QStringLiteral(", ")));
    showMySQLinfo(m_mysqlInfo);
}

void wPrefs::showMySQLinfo(const QString &text)
{
    m_mysqlInfo = text;
    QStringList parts;
    if (!text.isEmpty())
        parts << text;
    if (!m_lostMappings.isEmpty())
        parts << m_lostMappings;
    showInfo(infoMySQLerror, parts.join(u'\n'));
}

QLabel *wPrefs::infoLabel(QWidget *page, const char *name, QRect r)
{
    // Scrolls when a message is longer than its place, so that every word of
    // it (and a host key's fingerprint) can be read and selected.
    auto *area = new QScrollArea(page);
    area->setObjectName(QLatin1String(name) + QStringLiteral("Area"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    auto *l = new QLabel;
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    area->setWidget(l);
    l->setAutoFillBackground(false); // the scroll area gave it a background of its own
    place(area, r);
    return l;
}

void wPrefs::showInfo(QLabel *label, const QString &text)
{
    // A host key's fingerprint stands whole on a line of its own, fixed-width,
    // so that the user can compare it character by character.
    static const QRegularExpression fingerprint(QStringLiteral("SHA256:[A-Za-z0-9+/]+=*"));
    const QRegularExpressionMatch m = fingerprint.match(text);
    if (!m.hasMatch()) {
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        return;
    }
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(label->font().pointSizeF());
    const int room = layoutRect(label).width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 4;
    while (fixed.pointSizeF() > 6 && QFontMetricsF(fixed).horizontalAdvance(m.captured()) > room)
        fixed.setPointSizeF(fixed.pointSizeF() - 0.5);
    auto html = [](const QString &plain) { return plain.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")); };
    label->setTextFormat(Qt::RichText);
    label->setText(html(text.left(m.capturedStart()).trimmed()) +
                   QStringLiteral("<br><span style=\"font-family:'%1'; font-size:%2pt; white-space:pre\">%3</span><br>")
                       .arg(fixed.family().toHtmlEscaped())
                       .arg(fixed.pointSizeF())
                       .arg(m.captured().toHtmlEscaped()) +
                   html(text.mid(m.capturedEnd()).trimmed()));
}

void wPrefs::execSQL(const QString &statement)
{
    QString message;
    {
        WaitCursor wait;
        message = m_app->serverChecks().testQuery(*m_app, statement);
    }
    if (!message.isEmpty())
        m_app->showMessage(message, QString());
}

void wPrefs::btnPrefOk_Action()
{
    m_app->dateRange = prefDateRangePopup->currentIndex();
    setgetSSH(QStringLiteral("S"));
    setgetMySQL(QStringLiteral("S"));
    // A file that cannot be written has been reported; the dialog stays open so
    // that nothing typed is lost.
    if (!m_app->Preferences(QStringLiteral("S"), SettingsStore::Passwords::AsShown))
        return;
    accept();
    m_app->setDateRange();
    Window1::rebuild();
}

void wPrefs::btnPrefCancel_Action() { reject(); }

void wPrefs::done(int result)
{
    // Closing takes the focus from the field that held it; that is no leaving
    // of the field by the user, and nothing is stored for it.
    changeEventAllowed = 0;
    // A connection test stores the pop-ups so that a second test shows the
    // same picks; only OK makes them the user's mapping.
    if (result != QDialog::Accepted && m_app)
        m_app->MySQLmatch = m_mappingAtOpen;
    QDialog::done(result);
}

void wPrefs::prefTextQualifierPopup_Change()
{
    m_app->textQual = prefTextQualifierPopup->currentIndex() == 1 ? prefTextQualifierPopup->itemText(1) : QString();
}

void wPrefs::prefUseSSH_Action(bool on)
{
    // The field shows the tunnel's end while the box is on; the server typed
    // before comes back when it goes off. Only OK stores either.
    prefMySQLserver->setEnabled(!on);
    if (on) {
        m_serverBeforeSSH = prefMySQLserver->text();
        prefMySQLserver->setText(kLoopback);
    } else {
        prefMySQLserver->setText(m_serverBeforeSSH);
    }
}

void wPrefs::btnMySQLtest_Action()
{
    // The six connection entries go back whatever happens: only OK commits them.
    struct Restore {
        MySqlSettings &target;
        MySqlSettings saved;
        ~Restore()
        {
            const QString useSsh = target.useSsh;
            target = saved;
            target.useSsh = useSsh;
        }
    } restore{m_app->MySQL, m_app->MySQL};

    setgetMySQL(QStringLiteral("S"));
    // A certificate nothing vouches for, of a server that asks for the
    // password, is shown to the user, who decides whether to trust it.
    const HostKeyConfirm confirm = [this](const QString &host, int port, const QString &fingerprint) {
        return m_app->showMessage(AppTexts::ltMySQLCertificateQuestion().arg(host).arg(port), QStringLiteral("C"),
                                  fingerprint)
            == 1;
    };
    CheckResult result;
    {
        WaitCursor wait;
        result = m_app->chkMySQL(true, confirm);
    }
    if (!result.ok()) {
        // The pop-ups stay as they were; what they lost was said when they were filled.
        m_lostMappings.clear();
        showMySQLinfo(result.text());
        return;
    }
    showMySQLinfo(AppTexts::ltConnSucces());
    m_columnsRead = result.columns.has_value();
    setPopupMenus();
}

void wPrefs::btnSSHtest_Action()
{
    const SshSettings saved = m_app->SSH;
    bool restored = false;
    auto restore = [&] {
        m_app->SSH = saved;
        restored = true;
    };
    setgetSSH(QStringLiteral("S"));
    // An unknown host key is shown to the user, who decides whether to trust it.
    const HostKeyConfirm confirm = [this](const QString &host, int port, const QString &fingerprint) {
        return m_app->showMessage(AppTexts::ltSSHHostKeyQuestion()
                              .arg(host)
                              .arg(port),
                          QStringLiteral("C"), fingerprint)
            == 1;
    };
    QString result;
    try {
        WaitCursor wait;
        result = m_app->chkSSH(nullptr, false, confirm);
    } catch (...) {
        restore();
        throw;
    }
    if (!result.isEmpty()) {
        showInfo(infoSSHerror, result);
        if (!restored)
            restore();
        return;
    }
    showInfo(infoSSHerror, AppTexts::ltConnSucces());
}

void wPrefs::prefSSHfield_LostFocus() { setgetSSH(QStringLiteral("S")); }

void wPrefs::prefExtraData_LostFocus(int n)
{
    QPlainTextEdit *area = prefExtraData[n - 1];
    const QString trimmed = area->toPlainText().trimmed();
    if (trimmed != area->toPlainText())
        area->setPlainText(trimmed);
    const bool query = PrefsRules::isQueryText(trimmed);
    prefExtraB[n - 1]->setEnabled(query);
    prefExtraB[n - 1]->setVisible(query);
}

void wPrefs::prefExtraB_Action(int n) { execSQL(prefExtraData[n - 1]->toPlainText()); }

bool wPrefs::eventFilter(QObject *watched, QEvent *event)
{
    if (realFocusLoss(event)) {
        if (watched == prefSSHserver || watched == prefSSHport || watched == prefSSHuser || watched == prefSSHpass)
            guarded([this] { prefSSHfield_LostFocus(); });
        for (int i = 0; i < 3; ++i)
            if (watched == prefExtraData[i])
                guarded([this, i] { prefExtraData_LostFocus(i + 1); });
    }
    return QDialog::eventFilter(watched, event);
}
