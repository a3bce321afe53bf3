// The preferences dialog, headless: its controls and focus order, the fill from
// App's settings, OK and Cancel, the text qualifier in two languages, the SSH
// switch, the query fields and, with a stand-in for the servers, which label
// shows which check result and what the tests put back.
#include "gui/App.h"
#include "core/texts/AppTexts.h"
#include "tests/common/MemoryStore.h"
#include "tests/common/MessageReader.h"
#include "tests/common/MappingText.h"
#include "core/export/ServerChecks.h"
#include "gui/OccurrenceModel.h"
#include "gui/Window1.h"
#include "core/settings/MappingEntry.h"
#include "core/settings/SettingsFile.h"
#include "gui/wPrefs.h"
#include "gui/TextColour.h"
#include "tests/common/WindowChecks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QAbstractTextDocumentLayout>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <functional>
#include <stdexcept>

namespace {

// A check's result: nothing failed when there is no message.
CheckResult checkResult(const QString &message, bool viaSsh = false)
{
    // viaSsh counts only when there is a message: checkResult("", true) is a success as much as
    // checkResult("") is.
    if (message.isEmpty())
        return {};
    return {viaSsh ? CheckResult::Failed::Ssh : CheckResult::Failed::MySql, message};
}

// Answers for the live-server calls, and what they were asked.
struct FakeServer : ServerChecks {
    // Both functions are replaced by tests that need another answer. As they stand they report
    // success: a CheckResult without a failure, and for SSH an empty string, which the dialog
    // shows as "Connection successful!".
    std::function<CheckResult(const AppState &)> mysql = [](const AppState &) { return CheckResult(); };
    std::function<QString(const AppState &, const HostKeyConfirm &)> ssh = [](const AppState &, const HostKeyConfirm &) {
        return QString();
    };
    QString queryAnswer = QStringLiteral("Your SQL-query works!");
    QStringList queries;
    // One entry per call, each a copy of the field values at that moment. The copy is needed
    // because the dialog puts the old values back into App after a MySQL test, so looking at App
    // afterwards would not show what the check was given.
    QList<QStringList> mysqlSeen, sshSeen, querySeen;
    CheckResult chkMySQL(const AppState &s, bool getColumns, HeldConnection *, const HostKeyConfirm &) override
    {
        // The dialog's checks ask for the columns; a call without them stops a build with
        // assertions on. In a build with QT_NO_DEBUG the line is compiled out and the flag goes
        // unchecked.
        Q_ASSERT(getColumns);
        mysqlSeen << SettingsFile::mysqlValues(s.MySQL);
        return mysql(s);
    }
    QString chkSSH(const AppState &s, SshLink *keep, bool makeTunnel, const HostKeyConfirm &confirm) override
    {
        // The SSH test must neither keep its link nor build a tunnel, so keep has to be null and
        // makeTunnel false.
        Q_ASSERT(!keep && !makeTunnel);
        sshSeen << SettingsFile::sshValues(s.SSH);
        return ssh(s, confirm);
    }
    QString testQuery(const AppState &s, const QString &statement) override
    {
        queries << statement;
        querySeen << SettingsFile::mysqlValues(s.MySQL);
        return queryAnswer;
    }
};

// A second language for the General tab's texts.
class GermanTexts : public QTranslator {
public:
    // A null string means "not translated here", so the lookup goes on to the translators
    // installed earlier and then to the source text. This is how the texts without a German entry,
    // such as OK and the window title, stay as they are while this translator is installed.
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, "App") != 0) return {};
        if (qstrcmp(source, "App.ltPanelTab0Popup5") == 0) return QStringLiteral("Keiner");
        if (qstrcmp(source, "App.ltCancel") == 0) return QStringLiteral("Abbrechen");
        if (qstrcmp(source, "App.ltPanelTitle1") == 0) return QStringLiteral("Allgemein");
        return {};
    }
    // A QTranslator that has loaded no file calls itself empty, and installTranslator() then
    // returns false and sends no language change. The texts here come from code, so the answer has
    // to be given by hand.
    bool isEmpty() const override { return false; }
};

using windowchecks::ctl;

// The pop-ups put an empty row in front of the columns, so pop-up row n shows kTable[n - 1]: row 1
// is id_kunde, row 2 is beginn, row 3 is text. The types have brackets within brackets, so cutting
// a column at the wrong one would show.
const QStringList kTable = {QStringLiteral("id_kunde (int(11))"), QStringLiteral("beginn (datetime)"),
                            QStringLiteral("text (varchar(200))")};

} // namespace

// QtTest runs each private slot as a test, with init() before and cleanup() after it, and once per
// row where a _data slot stands beside it. The dialog and the main window are reached through
// static calls and so outlive a test unless cleanup() deletes them. Tests talk to the dialog by
// control name, to the servers through server_, and read the outcome from app_, the settings file,
// secrets_ and messages_.
class TestPrefs : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Made by init() or newApp() and destroyed by cleanup(), so its password store, which writes
    // into secrets_, does not have to outlive that map when the fixture itself is destroyed.
    std::unique_ptr<App> app_;
    FakeServer *server_ = nullptr;
    // Kept outside App so that the passwords survive newApp(), as a system's password store
    // survives a restart of the program.
    QMap<QString, QString> secrets_;
    QStringList messages_;
    // The mode that came with each message, in step with messages_: an empty one for a plain
    // message, "C" for the host key question.
    QStringList modes_;
    // Declared after the two lists it is given. Its answer field is what a question gets back: 1
    // accepts, 0 refuses, as the SSH test does with the host key.
    MessageReader reader_{messages_, &modes_};
    // Each rebuild of the main window's list gives the list a new table.
    std::unique_ptr<QSignalSpy> newTables_;
    // Counts the model resets since init() made the spy at its end, so whatever the start itself
    // did to the list is not included.
    int rebuilds() const { return int(newTables_->count()); }

    // A fresh App on a new settings file, read as at start, with the stand-ins.
    void newApp() { QVERIFY(newApp(dir_.filePath(QStringLiteral("dlpro-prefs.ini")))); }
    // Apart from the version without arguments because QVERIFY contains a bare return and so needs
    // a void function. This one hands the result back, which lets the unwritable-file test carry
    // on after a start that cannot create its file.
    bool newApp(const QString &settingsPath)
    {
        // The order matters: the dialog goes before the App it works on, and the old App goes
        // before the new one is built, so two never exist side by side.
        if (wPrefs *old = wPrefs::existing()) delete old;
        app_.reset();
        auto server = std::make_unique<FakeServer>();
        // The plain pointer is taken before std::move() below empties the unique_ptr.
        server_ = server.get();
        app_ = std::make_unique<App>(AppServices{.settingsPath = settingsPath,
                                                 .passwordStore = std::make_unique<MemoryStore>(secrets_),
                                                 .serverChecks = std::move(server)});
        // "R" reads the settings file and "S", used further down, saves it. Everything a test sets
        // on app_ after this point is in memory only until a save.
        return app_->Preferences(QStringLiteral("R"));
    }

    // A new dialog, as the next Preferences command makes once the closed one is gone.
    wPrefs *reopen()
    {
        // After OK or Cancel the old dialog may be merely hidden and not yet deleted, and open()
        // could then hand back that one with its old contents. Deleting it first forces a new one
        // that fills itself from App.
        if (wPrefs *old = wPrefs::existing()) delete old;
        return open();
    }

    // The dialog reads App's settings and runs the MySQL check while it opens. Settings,
    // server_->mysql, the palette and the translator therefore have to be in place before this
    // call. The dialog may be gone after OK or Cancel, so tests that close it hold it in a
    // QPointer.
    wPrefs *open()
    {
        wPrefs *d = wPrefs::instance();
        d->show();
        return d;
    }

    // Sends the event that a loss of focus would bring, without moving the focus. This works while
    // the window is not active and for controls on a tab that is not in front. The reason is
    // passed on because the dialog treats some reasons as no real leaving.
    static void leave(QWidget *w, Qt::FocusReason reason = Qt::TabFocusReason)
    {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(w, &out);
    }

private slots:
    void init()
    {
        // The file has to go before newApp() reads it, otherwise the test would start from the
        // settings the previous one saved. Together with the cleared secrets_ this makes each
        // start a first start.
        QFile::remove(dir_.filePath(QStringLiteral("dlpro-prefs.ini")));
        secrets_.clear();
        messages_.clear();
        modes_.clear();
        reader_.answer = 1;
        // A QVERIFY that fails in there returns from newApp() only, not from init(). QtTest has
        // recorded the failure all the same and then skips the test itself.
        newApp();
        // The main window stands behind the preferences, as in the program.
        newTables_ = std::make_unique<QSignalSpy>(&Window1::instance()->listModel(), &QAbstractItemModel::modelReset);
    }

    void cleanup()
    {
        // Taken down from the outside in: the dialog, then the spy before the window whose list it
        // watches, and App last, since both windows work on it. existing() gives null where there
        // is none, and unlike instance() it does not make one just to delete it.
        if (wPrefs *d = wPrefs::existing()) delete d;
        newTables_.reset();
        delete Window1::existing();
        app_.reset();
    }

    // Checks the dialog's inventory on an untouched first start: size, tabs, each control's place
    // and text, then the alignment of the rows and the colours of the error labels.
    void controlsAsLaidOut()
    {
        wPrefs *d = open();
        QCOMPARE(d->windowTitle(), QStringLiteral("Preferences"));
        QCOMPARE(d->size(), QSize(712, 442));
        auto *tabs = ctl<QTabWidget>(d, "TabPanel1");
        QCOMPARE(tabs->count(), 5);
        QStringList titles;
        for (int i = 0; i < 5; ++i) titles << tabs->tabText(i);
        QCOMPARE(titles, QStringList({"General", "SSH Connection", "MySQL Connection", "MySQL Column Mapping",
                                      "MySQL Queries"}));
        QCOMPARE(tabs->currentIndex(), 0);

        // A null text is not compared, while "" demands an empty one: infoSSHerror must be empty
        // at the start, infoMySQLerror may say something.
        struct Row { const char *name; int tab; const char *text; };
        // tab -1: on the window itself.
        const Row rows[] = {
            {"TabPanel1", -1, nullptr},
            {"btnPrefCancel", -1, "Cancel"},
            {"btnPrefOk", -1, "OK"},
            {"Label26", 0, "Default startup date range"},
            {"prefDateRangePopup", 0, nullptr},
            {"Label27", 0, "CSV-export text qualifier"},
            {"prefTextQualifierPopup", 0, nullptr},
            {"Label28", 1, "Server (IP-address or Domain name)"},
            {"prefSSHserver", 1, ""},
            {"Label29", 1, "Port"},
            {"prefSSHport", 1, ""},
            {"Label30", 1, "Username"},
            {"prefSSHuser", 1, ""},
            {"Label31", 1, "Password"},
            {"prefSSHpass", 1, ""},
            {"prefSSHsavepw", 1, "Save password"},
            {"btnSSHtest", 1, "Test connection"},
            {"infoSSHerror", 1, ""},
            {"prefUseSSH", 2, "Use SSH"},
            {"Label1", 2, "Server (IP-address or Domain name)"},
            {"prefMySQLserver", 2, nullptr},
            {"Label2", 2, "Port"},
            {"prefMySQLport", 2, nullptr},
            {"Label3", 2, "Username"},
            {"prefMySQLuser", 2, nullptr},
            {"Label4", 2, "Password"},
            {"prefMySQLpass", 2, nullptr},
            {"Label5", 2, "Existing database name"},
            {"prefMySQLdb", 2, nullptr},
            {"Label6", 2, "Existing table name"},
            {"prefMySQLtable", 2, nullptr},
            {"btnMySQLtest", 2, "Test connection"},
            {"infoMySQLerror", 2, nullptr},
            {"Label7", 3, "Datelens Pro Columns"},
            {"Label8", 3, "MySQL Columns"},
            {"Separator1", 3, nullptr},
            {"Label9", 3, "Line no."},
            {"prefPopup0", 3, nullptr},
            {"Label11", 3, "Begin"},
            {"prefPopup2", 3, nullptr},
            {"Label13", 3, "End"},
            {"prefPopup4", 3, nullptr},
            {"Label14", 3, "Summary"},
            {"prefPopup5", 3, nullptr},
            {"Label16", 3, "Categories"},
            {"prefPopup6", 3, nullptr},
            {"Label15", 3, "Description"},
            {"prefPopup7", 3, nullptr},
            {"Label17", 3, "Location"},
            {"prefPopup8", 3, nullptr},
            {"Label18", 3, "Attendees"},
            {"prefPopup9", 3, nullptr},
            {"Label19", 3, "Hours"},
            {"prefPopup10", 3, nullptr},
            {"Label20", 3, "Unit"},
            {"prefUnit", 3, nullptr},
            {"prefPopup11", 3, nullptr},
            {"prefCheckID", 3, "Use implicit decimals for Hours (1.50 is stored as 150)"},
            {"Label22", 4, "Datelens Pro Field Description"},
            {"Label21", 4, "MySQL Columns and Queries"},
            {"Separator2", 4, nullptr},
        };
        for (const Row &r : rows) {
            // The three casts below cover the kinds of control that have a text in the table;
            // check boxes count as buttons. A pop-up given a text there would be compared as
            // empty, so pop-ups carry nullptr.
            QWidget *w = ctl<QWidget>(d, r.name);
            if (r.tab >= 0)
                QCOMPARE(tabs->widget(r.tab)->isAncestorOf(w), true);
            else
                QCOMPARE(w->parentWidget(), d);
            if (r.text) {
                QString text;
                if (auto *l = qobject_cast<QLabel *>(w)) text = l->text();
                else if (auto *b = qobject_cast<QAbstractButton *>(w)) text = b->text();
                else if (auto *e = qobject_cast<QLineEdit *>(w)) text = e->text();
                QCOMPARE(text, QString::fromUtf8(r.text));
            }
        }
        // The three extra data rows are numbered from 1, and their second captions continue the
        // label numbers: 22 + 1 gives Label23, up to Label25 for the third row.
        for (int n = 1; n <= 3; ++n) {
            const QByteArray s = QByteArray::number(n);
            for (const char *name : {"prefExtraF", "prefExtraPopup", "prefExtraData", "prefExtraB"})
                QVERIFY(tabs->widget(4)->isAncestorOf(ctl<QWidget>(d, name + s)));
            QCOMPARE(ctl<QPushButton>(d, "prefExtraB" + s)->text(), QStringLiteral("Test"));
            QCOMPARE(ctl<QLabel>(d, "Label" + QByteArray::number(22 + n))->text(),
                     QStringLiteral("Static Data or MySQL query"));
        }
        // Each caption beside its control, the rows top to bottom; the mapping
        // rows in the order of the data columns.
        auto rowsOf = [d](std::initializer_list<std::pair<const char *, const char *>> names) {
            QList<QPair<QWidget *, QWidget *>> out;
            for (const auto &[caption, control] : names)
                out.append(qMakePair(ctl<QWidget>(d, caption), ctl<QWidget>(d, control)));
            return out;
        };
        windowchecks::checkRows(rowsOf({{"Label26", "prefDateRangePopup"}, {"Label27", "prefTextQualifierPopup"}}));
        windowchecks::checkRows(rowsOf({{"Label28", "prefSSHserver"}, {"Label29", "prefSSHport"},
                                        {"Label30", "prefSSHuser"}, {"Label31", "prefSSHpass"}}));
        windowchecks::checkRows(rowsOf({{"Label1", "prefMySQLserver"}, {"Label2", "prefMySQLport"},
                                        {"Label3", "prefMySQLuser"}, {"Label4", "prefMySQLpass"},
                                        {"Label5", "prefMySQLdb"}, {"Label6", "prefMySQLtable"}}));
        // The pop-ups' numbers are those of the mapping entries and rise from top to bottom, 0 to
        // 10. The label numbers do not: Label16 (Categories) stands above Label15 (Description).
        windowchecks::checkRows(rowsOf({{"Label7", "Label8"}, {"Label9", "prefPopup0"}, {"Label11", "prefPopup2"},
                                        {"Label13", "prefPopup4"}, {"Label14", "prefPopup5"}, {"Label16", "prefPopup6"},
                                        {"Label15", "prefPopup7"}, {"Label17", "prefPopup8"}, {"Label18", "prefPopup9"},
                                        {"Label19", "prefPopup10"}, {"Label20", "prefUnit"}}));
        // The unit row holds two controls beside its caption. The call above pairs the caption
        // with the text field; this one pairs the text field with its pop-up.
        windowchecks::checkRows(rowsOf({{"prefUnit", "prefPopup11"}}));
        windowchecks::checkRows(rowsOf({{"Label22", "Label21"}, {"prefExtraF1", "prefExtraPopup1"},
                                        {"Label23", "prefExtraData1"}, {"prefExtraF2", "prefExtraPopup2"},
                                        {"Label24", "prefExtraData2"}, {"prefExtraF3", "prefExtraPopup3"},
                                        {"Label25", "prefExtraData3"}}));
        windowchecks::checkEveryTab(d, tabs);
        // checkEveryTab() must leave the first tab in front, the same as before the call.
        QCOMPARE(tabs->currentIndex(), 0);

        // 76 controls, the tab panel among them, and the two places in which the
        // information labels scroll.
        int named = 0;
        // findChildren() also returns the widgets Qt builds inside pop-ups, tab panels and scroll
        // areas. Only those with a valid layoutRect() are the dialog's own controls.
        for (QWidget *w : d->findChildren<QWidget *>())
            if (d->layoutRect(w).isValid()) ++named;
        // The table above names 61 controls and the three extra data rows have 5 each (field,
        // pop-up, query, button, caption), which makes 76; the two scrolling areas bring it to 78.
        // A control added to the dialog has to be added to the table and to this number.
        QCOMPARE(named, 78);

        // Headers bold, masked passwords, the port hint, OK the default button.
        for (const char *h : {"Label7", "Label8", "Label21", "Label22"})
            QVERIFY(ctl<QLabel>(d, h)->font().bold());
        QVERIFY(!ctl<QLabel>(d, "Label9")->font().bold());
        QCOMPARE(ctl<QLineEdit>(d, "prefSSHpass")->echoMode(), QLineEdit::Password);
        QCOMPARE(ctl<QLineEdit>(d, "prefMySQLpass")->echoMode(), QLineEdit::Password);
        QCOMPARE(ctl<QLineEdit>(d, "prefMySQLport")->placeholderText(), QStringLiteral("3306"));
        QVERIFY(ctl<QPushButton>(d, "btnPrefOk")->isDefault());
        // The errors' reds, darkened where the light background leaves them too faint.
        const QColor background = QApplication::palette().color(QPalette::Window);
        // Two demands that pull against each other: enough contrast on the light window, yet still
        // plainly red. The orange used on dark windows would not pass as red here: for #FF8000
        // twice the green is 256, and the red is only 255.
        for (const char *error : {"infoSSHerror", "infoMySQLerror"}) {
            const QColor shown = ctl<QLabel>(d, error)->palette().color(QPalette::WindowText);
            QVERIFY2(contrastRatio(shown, background) >= kReadableContrast, error);
            QVERIFY2(shown.red() > 2 * shown.green() && shown.green() >= shown.blue() && shown.red() >= 0xC0,
                     qPrintable(QString::fromLatin1(error) + QStringLiteral(" is not red: ") + shown.name()));
        }
    }

    // The palette is changed before open(), because the colours are compared on a dialog that has
    // known only the dark one.
    void darkPaletteColours()
    {
        const QPalette light = QApplication::palette();
        QPalette dark = light;
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        QApplication::setPalette(dark);
        wPrefs *d = open();
        QCOMPARE(ctl<QLabel>(d, "infoSSHerror")->palette().color(QPalette::WindowText), QColor("#FF8000"));
        QCOMPARE(ctl<QLabel>(d, "infoMySQLerror")->palette().color(QPalette::WindowText), QColor("#FF8000"));
        // Headers and labels stay readable on the dark background.
        for (const char *name : {"Label7", "Label23", "Label9"}) {
            const QColor text = ctl<QLabel>(d, name)->palette().color(QPalette::WindowText);
            // Lightness runs from 0 to 255. A text left black would have 0, one that follows the
            // palette's 230 grey passes easily.
            QVERIFY2(text.lightness() > 120, name);
        }
        // The palette belongs to the whole application, and controlsAsLaidOut() measures its
        // contrast against a light one.
        QApplication::setPalette(light);
    }

    // Tab goes round each tab's controls in their order, then Cancel and OK,
    // then the tab panel's captions.
    void tabOrder()
    {
        // Queries in the three extra data fields, so that their Test buttons show.
        QStringList m = SettingsFile::mappingValues(app_->MySQLmatch);
        // Entries 15 to 17 are the three extra data fields: column row, column, field name, query
        // and two more parts, empty here. A Test button shows only for a text that counts as a
        // query, and a hidden button would be missing from the walk.
        for (int n = 15; n <= 17; ++n)
            m[n] = mappingEntry({"1", "text (varchar(200))", "Field", "SELECT id, text FROM t", "", ""});
        app_->MySQLmatch = SettingsFile::columnMapping(m);
        wPrefs *d = open();
        // The walk needs a window that is really on screen, as Tab skips controls that are not
        // visible.
        QVERIFY(QTest::qWaitForWindowExposed(d));
        auto *tabs = ctl<QTabWidget>(d, "TabPanel1");
        const QList<QStringList> orders = {
            {"prefDateRangePopup", "prefTextQualifierPopup"},
            {"prefSSHserver", "prefSSHport", "prefSSHuser", "prefSSHpass", "prefSSHsavepw", "btnSSHtest"},
            {"prefMySQLserver", "prefMySQLport", "prefMySQLuser", "prefMySQLpass", "prefMySQLdb", "prefMySQLtable",
             "btnMySQLtest", "prefUseSSH"},
            {"prefCheckID", "prefPopup0", "prefPopup2", "prefPopup4", "prefPopup5", "prefPopup6", "prefPopup7",
             "prefPopup8", "prefPopup9", "prefPopup10", "prefPopup11", "prefUnit"},
            {"prefExtraF1", "prefExtraData1", "prefExtraF2", "prefExtraData2", "prefExtraF3", "prefExtraData3",
             "prefExtraB1", "prefExtraB2", "prefExtraB3", "prefExtraPopup1", "prefExtraPopup2", "prefExtraPopup3"},
        };
        for (int tab = 0; tab < orders.size(); ++tab) {
            // Only the controls of the tab in front are visible, so each tab gives a round of its
            // own. The first should read "TabPanel1 prefDateRangePopup prefTextQualifierPopup
            // btnPrefCancel btnPrefOk".
            tabs->setCurrentIndex(tab);
            const QStringList expected = QStringList{"TabPanel1"} + orders[tab] + QStringList{"btnPrefCancel", "btnPrefOk"};
            QStringList walk = windowchecks::tabWalk(tabs);
            // The information label's scrolling area is a stop of its own, so
            // that a long message can be scrolled from the keyboard.
            walk.removeIf([](const QString &n) { return n.endsWith(u"errorArea"); });
            // Compared as one string so that a failure prints both orders whole, where two lists
            // would show only the first place they differ.
            QCOMPARE(walk.join(u' '), expected.join(u' '));
        }
    }

    // Gives each kind of stored value once, the odd ones included, and checks what the dialog
    // makes of it. At the end it stores the pop-ups straight away, to show that a field without a
    // matching row does not damage its entry.
    void fillFromSettings()
    {
        app_->dateRange = 3;
        // A single quote is not one of the two choices. The dialog shows the first row and also
        // empties the stored value, which is checked below.
        app_->textQual = QStringLiteral("'");
        app_->MySQL = {"db.example.org", "3307", "anna", "pw", "billing", "hours", "1"};
        app_->SSH = {"gate.example.org", "2222", "tunnel", "sshpw", "1", ""};
        app_->MySQLtable = kTable;
        QStringList m = SettingsFile::mappingValues(app_->MySQLmatch);
        m[0] = "2:beginn (datetime)";
        m[2] = "4:gone";                    // a column the list lacks: no row, kept
        m[4] = "2.7:beginn (datetime)";     // a fraction: cut toward zero
        m[5] = "-1:";                       // no selection stored: row 0
        m[11] = "1:id_kunde (int(11)):";    // no unit text: the first letter of "Hours"
        m[14] = "1";
        // mappingEntry() builds this one because both the field name and the query contain a
        // colon, which is also the sign between the parts of an entry. Joined by hand, "Kunde:
        // Name" would come back cut in two.
        m[15] = mappingEntry({"3", "text (varchar(200))", "Kunde: Name", "SELECT concat(a,':',b) from t", "", ""});
        m[16] = "0:::";
        m[17] = "1:id_kunde (int(11)):D:select"; // begins with "select" but without the blank
        app_->MySQLmatch = SettingsFile::columnMapping(m);
        wPrefs *d = open();

        QCOMPARE(ctl<QComboBox>(d, "prefDateRangePopup")->count(), 5);
        QCOMPARE(ctl<QComboBox>(d, "prefDateRangePopup")->currentText(), QStringLiteral("Begin in ICS-file up to today"));
        auto *qual = ctl<QComboBox>(d, "prefTextQualifierPopup");
        QCOMPARE(qual->count(), 2);
        QCOMPARE(qual->currentIndex(), 0);
        QCOMPARE(qual->itemText(1), QStringLiteral("\""));
        QCOMPARE(app_->textQual, QString()); // anything but one double quote is none

        QCOMPARE(ctl<QLineEdit>(d, "prefSSHserver")->text(), QStringLiteral("gate.example.org"));
        QCOMPARE(ctl<QLineEdit>(d, "prefSSHport")->text(), QStringLiteral("2222"));
        QCOMPARE(ctl<QLineEdit>(d, "prefSSHpass")->text(), QStringLiteral("sshpw"));
        QVERIFY(ctl<QCheckBox>(d, "prefSSHsavepw")->isChecked());

        QVERIFY(ctl<QCheckBox>(d, "prefUseSSH")->isChecked());
        QCOMPARE(ctl<QLineEdit>(d, "prefMySQLserver")->text(), QStringLiteral("127.0.0.1"));
        QVERIFY(!ctl<QLineEdit>(d, "prefMySQLserver")->isEnabled());
        QCOMPARE(app_->MySQL.server, QStringLiteral("db.example.org")); // filling is no click
        QCOMPARE(ctl<QLineEdit>(d, "prefMySQLport")->text(), QStringLiteral("3307"));
        QCOMPARE(ctl<QLineEdit>(d, "prefMySQLtable")->text(), QStringLiteral("hours"));

        // The empty row stands first, so a column's number in a stored entry, counted from 1, is
        // also its row in the pop-up.
        const QStringList rows = QStringList{QString()} + kTable;
        // Row by row from the entries above: "2:beginn" gives 2; "4:gone" finds neither name nor
        // row among three columns and gives -1; "2.7" is cut to 2; "-1:" gives the empty row 0, as
        // does an entry that was never set.
        const QMap<QString, int> selected = {{"prefPopup0", 2}, {"prefPopup2", -1}, {"prefPopup4", 2},
                                             {"prefPopup5", 0}, {"prefPopup6", 0}, {"prefPopup10", 0},
                                             {"prefPopup11", 1}, {"prefExtraPopup1", 3}, {"prefExtraPopup2", 0},
                                             {"prefExtraPopup3", 1}};
        for (auto it = selected.begin(); it != selected.end(); ++it) {
            // The temporary byte array lives until the end of the whole statement, so the pointer
            // from constData() is valid for the length of the ctl() call.
            auto *p = ctl<QComboBox>(d, it.key().toLatin1().constData());
            QCOMPARE(windowchecks::itemsOf(p), rows);
            QCOMPARE(p->currentIndex(), it.value());
        }
        QCOMPARE(ctl<QLineEdit>(d, "prefUnit")->text(), QStringLiteral("h"));
        QVERIFY(ctl<QCheckBox>(d, "prefCheckID")->isChecked());
        QCOMPARE(ctl<QLineEdit>(d, "prefExtraF1")->text(), QStringLiteral("Kunde: Name"));
        QCOMPARE(ctl<QPlainTextEdit>(d, "prefExtraData1")->toPlainText(), QStringLiteral("SELECT concat(a,':',b) from t"));
        QVERIFY(ctl<QPushButton>(d, "prefExtraB1")->isEnabled());
        // isHidden() asks for the control's own flag. isVisible() would be false for the shown
        // button too, because the queries tab is not the one in front.
        QVERIFY(!ctl<QPushButton>(d, "prefExtraB1")->isHidden());
        QVERIFY(ctl<QPushButton>(d, "prefExtraB2")->isHidden());
        QVERIFY(!ctl<QPushButton>(d, "prefExtraB2")->isEnabled());
        QVERIFY(ctl<QPushButton>(d, "prefExtraB3")->isHidden());
        // 1 means the filling is over and the controls may store what the user does. While it is
        // 0, leaving an SSH field stores nothing, as sshTabStoresOnRealFocusLoss() shows.
        QCOMPARE(d->changeEventAllowed, 1);
        // The whole dialog opens on the General tab, and storing it at once
        // writes no "-1:" anywhere.
        d->setgetMySQL(QStringLiteral("S"));
        // prefPopup2 stands at row -1 now, and writing that row number down would destroy the
        // entry. Storing has to leave such an entry as it was, so entry 2 is still "4:gone".
        for (const QString &e : SettingsFile::mappingValues(app_->MySQLmatch))
            QVERIFY2(!e.startsWith(u"-1"), qPrintable(e));
        QCOMPARE(entryText(app_->MySQLmatch, 2), QStringLiteral("4:gone"));
        QCOMPARE(entryText(app_->MySQLmatch, 0), QStringLiteral("2:beginn (datetime)"));
    }

    // An SSH failure met during the MySQL check belongs to the SSH tab's label and gets the prefix
    // "SSH: "; a MySQL failure goes to the MySQL label unchanged. Success leaves both empty.
    void openingCheckGoesToOneLabel_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("viaSsh");
        QTest::addColumn<QString>("sshLabel");
        QTest::addColumn<QString>("mysqlLabel");
        QTest::newRow("success") << "" << false << "" << "";
        QTest::newRow("mysql") << "Please enter a MySQL server IP or domain name." << false << ""
                               << "Please enter a MySQL server IP or domain name.";
        QTest::newRow("ssh") << "Authentication failed!" << true << "SSH: Authentication failed!" << "";
    }

    void openingCheckGoesToOneLabel()
    {
        QFETCH(QString, result);
        QFETCH(bool, viaSsh);
        app_->MySQLtable = {QStringLiteral("old (int)")};
        // Set before open(), as this check runs while the dialog opens. The values are captured by
        // copy, so the function does not depend on this slot's variables.
        server_->mysql = [result, viaSsh](const AppState &) {
            CheckResult r = checkResult(result, viaSsh);
            if (result.isEmpty()) r.columns = kTable; // a successful check reads the columns
            return r;
        };
        wPrefs *d = open();
        QFETCH(QString, sshLabel);
        QFETCH(QString, mysqlLabel);
        QCOMPARE(ctl<QLabel>(d, "infoSSHerror")->text(), sshLabel);
        QCOMPARE(ctl<QLabel>(d, "infoMySQLerror")->text(), mysqlLabel);
        // The pop-ups list what the check left.
        QCOMPARE(ctl<QComboBox>(d, "prefPopup0")->count(), result.isEmpty() ? 4 : 2);
        // A failure that the check reports goes to a label only. A message window is for a check
        // that throws, as in the next test.
        QVERIFY(messages_.isEmpty());
    }

    // A check that fails with an error while the dialog opens is reported; the
    // dialog still opens whole, and OK keeps the mapping and the SSH fields.
    void openingCheckThatThrowsLosesNothing()
    {
        // The mapping and the SSH server are set so that there is something to lose: had the error
        // stopped the filling half way, OK would store empty fields over both.
        app_->MySQLtable = {QStringLiteral("a (int)"), QStringLiteral("b (text)")};
        setEntry(app_->MySQLmatch, 5, QStringLiteral("2:b (text)"));
        app_->SSH.server = QStringLiteral("gate");
        server_->mysql = [](const AppState &) -> CheckResult { throw std::runtime_error("lost"); };
        QPointer<wPrefs> d = open();
        // Exactly one message: the error is reported once and does not leave open() as an
        // exception.
        QCOMPARE(messages_.size(), 1);
        QVERIFY(messages_.first().contains(u"lost"));
        QCOMPARE(ctl<QComboBox>(d, "prefPopup5")->currentText(), QStringLiteral("b (text)"));
        ctl<QPushButton>(d, "btnPrefOk")->click();
        QCOMPARE(entryText(app_->MySQLmatch, 5), QStringLiteral("2:b (text)"));
        QCOMPARE(app_->SSH.server, QStringLiteral("gate"));
    }

    void okStoresSavesClosesAndRebuilds()
    {
        // A mode and a start date that differ from what the dialog will set, so that the checks
        // below can tell a range worked out anew from one left alone.
        app_->dateRange = 2;
        app_->dateFrom = QDateTime(QDate(2001, 1, 1), QTime(0, 0));
        // A column whose type holds a colon and quotes. It has to pass through the pop-up, the
        // mapping entry and the settings file without being split.
        const QStringList table = kTable + QStringList{QStringLiteral("kind (enum('a:b','c'))")};
        app_->MySQLtable = table;
        QPointer<wPrefs> d = open();
        // The row numbers count the empty row: 3 is text, 4 is the added kind, 2 is beginn and 1
        // is id_kunde. The typed texts have blanks around them to show which fields are trimmed.
        ctl<QComboBox>(d, "prefDateRangePopup")->setCurrentIndex(0);
        ctl<QLineEdit>(d, "prefSSHserver")->setText("  gate  ");
        ctl<QLineEdit>(d, "prefSSHpass")->setText(" secret ");
        ctl<QLineEdit>(d, "prefMySQLserver")->setText(" db ");
        ctl<QLineEdit>(d, "prefMySQLpass")->setText(" my pw ");
        ctl<QComboBox>(d, "prefPopup5")->setCurrentIndex(3);
        ctl<QComboBox>(d, "prefPopup6")->setCurrentIndex(4);
        ctl<QComboBox>(d, "prefPopup11")->setCurrentIndex(2);
        ctl<QLineEdit>(d, "prefUnit")->setText(" h:m ");
        ctl<QCheckBox>(d, "prefCheckID")->setChecked(true);
        ctl<QComboBox>(d, "prefExtraPopup1")->setCurrentIndex(1);
        ctl<QLineEdit>(d, "prefExtraF1")->setText(" Kunde: ");
        ctl<QPlainTextEdit>(d, "prefExtraData1")->setPlainText("\n select concat(a,':',b) from t \n");
        // Return has to reach OK as the default button; this is the keyboard's way, where other
        // tests click.
        QTest::keyClick(d, Qt::Key_Return);

        // Closing may delete the dialog at once or later, so both a null pointer and a hidden
        // window count as closed.
        QVERIFY(d.isNull() || !d->isVisible());
        QCOMPARE(app_->dateRange, 0);
        QCOMPARE(app_->SSH.server, QStringLiteral("gate"));
        // Server and user lose their blanks, a password keeps them.
        QCOMPARE(app_->SSH.password, QStringLiteral(" secret "));
        QCOMPARE(app_->MySQL.password, QStringLiteral(" my pw "));
        QCOMPARE(app_->SSH.savePassword, QStringLiteral("0"));
        QCOMPARE(app_->MySQL.server, QStringLiteral("db"));
        QCOMPARE(entryText(app_->MySQLmatch, 5), QStringLiteral("3:text (varchar(200))"));
        // Taken apart with mappingFields() instead of compared as text, since the colon inside the
        // type is stored in a form of its own. What matters is that two parts come back and not
        // three.
        QCOMPARE(mappingFields(entryText(app_->MySQLmatch, 6)), QStringList({"4", "kind (enum('a:b','c'))"}));
        // The unit keeps its blanks, as a password does; the extra field's name and query below
        // lose theirs.
        QCOMPARE(mappingFields(entryText(app_->MySQLmatch, 11)), QStringList({"2", "beginn (datetime)", " h:m "}));
        QCOMPARE(entryText(app_->MySQLmatch, 14), QStringLiteral("1"));
        QCOMPARE(mappingFields(entryText(app_->MySQLmatch, 15)),
                 QStringList({"1", "id_kunde (int(11))", "Kunde:", "select concat(a,':',b) from t"}));
        // One OK, one rebuild. A second would mean the list is built twice for one change.
        QCOMPARE(rebuilds(), 1);
        // The range follows the mode again: the current month.
        const QDate today = QDate::currentDate();
        QCOMPARE(app_->dateFrom.date(), QDate(today.year(), today.month(), 1));
        QVERIFY(messages_.isEmpty());

        // Saved: the file holds no password, the store holds the MySQL one, and a
        // new start reads every entry back exactly.
        QFile f(app_->settingsPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        // Looked for in the form in which the file would hold the values. A search for the plain
        // text could miss a password that was written encoded.
        QVERIFY(!file.contains(SettingsFile::encodeValue(" my pw ")));
        QVERIFY(!file.contains(SettingsFile::encodeValue(" secret ")));
        QCOMPARE(secrets_.value(PasswordAccounts::mysql), QStringLiteral(" my pw "));
        QVERIFY(!secrets_.contains(PasswordAccounts::ssh)); // not saved: this run only
        // A copy of the settings, taken now because newApp() destroys this App.
        const AppState before = *app_;
        if (wPrefs *old = wPrefs::existing()) delete old;
        app_->Event_Close(); // quit, then a new start
        newApp();
        // Entries 0 to 14 come back unchanged. Entry 15 is compared apart, because its text grows
        // on the way: four parts after OK, six after the new start, the last two empty.
        QCOMPARE(SettingsFile::mappingValues(app_->MySQLmatch).mid(0, 15), SettingsFile::mappingValues(before.MySQLmatch).mid(0, 15));
        QCOMPARE(mappingFields(entryText(app_->MySQLmatch, 15)),
                 QStringList({"1", "id_kunde (int(11))", "Kunde:", "select concat(a,':',b) from t", "", ""}));
        QCOMPARE(app_->MySQL.password, QStringLiteral(" my pw "));
        // The user did not tick "Save password", so it was in neither the file nor the store and a
        // new start has none.
        QCOMPARE(app_->SSH.password, QString());
        QCOMPARE(app_->MySQLtable, table);
        // The dialog opened again shows every field whole.
        wPrefs *again = open();
        QCOMPARE(ctl<QComboBox>(again, "prefPopup6")->currentText(), QStringLiteral("kind (enum('a:b','c'))"));
        QCOMPARE(ctl<QLineEdit>(again, "prefUnit")->text(), QStringLiteral(" h:m "));
        QCOMPARE(ctl<QLineEdit>(again, "prefExtraF1")->text(), QStringLiteral("Kunde:"));
        QCOMPARE(ctl<QPlainTextEdit>(again, "prefExtraData1")->toPlainText(),
                 QStringLiteral("select concat(a,':',b) from t"));
    }

    // A save that fails must lose nothing: the dialog stays with the typed text, App has the new
    // value in memory, and the main list is not rebuilt.
    void okWithAnUnwritableFileKeepsTheDialogOpen()
    {
        // A file where the settings folder should be: the start could not
        // create the file and said so.
        const QString blocked = dir_.filePath(QStringLiteral("file-not-folder"));
        // A plain file in the folder's place makes the path impossible for any user. A folder
        // without write permission would not stop a test run as root.
        QFile in(blocked);
        QVERIFY(in.open(QIODevice::WriteOnly) && in.write("x") == 1);
        in.close();
        // The result is ignored on purpose, since this start is meant to fail.
        newApp(blocked + QStringLiteral("/dlpro-prefs.ini"));
        // Drops the start's own message, so that the one counted below is the one from OK.
        messages_.clear();
        QPointer<wPrefs> d = open();
        ctl<QLineEdit>(d, "prefMySQLuser")->setText("anna");
        ctl<QPushButton>(d, "btnPrefOk")->click();
        QVERIFY(!d.isNull());
        QVERIFY(d->isVisible());
        QCOMPARE(messages_.size(), 1);
        QVERIFY(messages_.first().contains(u"could not be saved"));
        QCOMPARE(app_->MySQL.user, QStringLiteral("anna"));
        QCOMPARE(rebuilds(), 0);
        QCOMPARE(ctl<QLineEdit>(d, "prefMySQLuser")->text(), QStringLiteral("anna"));
    }

    // Two things are stored before OK: the text qualifier when a row is picked, and the SSH fields
    // when one of them is left. Cancel keeps those and drops the date range and the MySQL fields.
    void cancelKeepsOnlyWhatWasStoredAtOnce()
    {
        app_->MySQL = {"db", "3306", "u", "p", "d", "t", "0"};
        app_->dateRange = 1;
        QPointer<wPrefs> d = open();
        ctl<QComboBox>(d, "prefDateRangePopup")->setCurrentIndex(2);
        ctl<QLineEdit>(d, "prefMySQLuser")->setText("typed");
        ctl<QLineEdit>(d, "prefSSHserver")->setText(" left ");
        leave(ctl<QLineEdit>(d, "prefSSHserver"));
        auto *qual = ctl<QComboBox>(d, "prefTextQualifierPopup");
        // setCurrentIndex() does not send activated(), which QComboBox keeps for a choice by the
        // user. The test sends it by hand to stand for that choice.
        qual->setCurrentIndex(1);
        emit qual->activated(1);
        QCOMPARE(app_->textQual, QStringLiteral("\""));
        // Escape must do the same as the Cancel button.
        QTest::keyClick(d, Qt::Key_Escape);
        QVERIFY(d.isNull() || !d->isVisible());
        QCOMPARE(app_->dateRange, 1);
        QCOMPARE(app_->MySQL.user, QStringLiteral("u"));
        QCOMPARE(app_->SSH.server, QStringLiteral("left"));
        QCOMPARE(app_->textQual, QStringLiteral("\""));
        QCOMPARE(rebuilds(), 0);
    }

    void textQualifierInTwoLanguages_data()
    {
        QTest::addColumn<bool>("german");
        QTest::newRow("English") << false;
        QTest::newRow("German") << true;
    }

    void textQualifierInTwoLanguages()
    {
        QFETCH(bool, german);
        GermanTexts texts;
        // Installed before the dialog is made, so that it is built with the German texts from the
        // start.
        if (german) QCoreApplication::installTranslator(&texts);
        app_->textQual = QStringLiteral("\"");
        wPrefs *d = open();
        auto *qual = ctl<QComboBox>(d, "prefTextQualifierPopup");
        // The first row's text depends on the language, so the choice of "no qualifier" has to be
        // known by its row. Comparing with "None" would fail in German.
        QCOMPARE(qual->itemText(0), german ? QStringLiteral("Keiner") : QStringLiteral("None"));
        QCOMPARE(ctl<QPushButton>(d, "btnPrefCancel")->text(), german ? QStringLiteral("Abbrechen") : QStringLiteral("Cancel"));
        QCOMPARE(ctl<QTabWidget>(d, "TabPanel1")->tabText(0), german ? QStringLiteral("Allgemein") : QStringLiteral("General"));
        // GermanTexts has no entry for OK or the window title, so both keep their own text in
        // either language.
        QCOMPARE(ctl<QPushButton>(d, "btnPrefOk")->text(), QStringLiteral("OK"));
        QCOMPARE(d->windowTitle(), QStringLiteral("Preferences"));
        QCOMPARE(qual->currentIndex(), 1);
        QCOMPARE(app_->textQual, QStringLiteral("\"")); // refilling never flips it
        QTest::keyClick(qual, Qt::Key_Up);                // the user picks the first row
        // Arrow keys on a closed pop-up change the row and send activated() as a pick with the
        // mouse does, so the setting changes at once without OK.
        QCOMPARE(qual->currentIndex(), 0);
        QCOMPARE(app_->textQual, QString());
        QTest::keyClick(qual, Qt::Key_Down);
        QCOMPARE(app_->textQual, QStringLiteral("\""));
        // A successful connection test refills the pop-ups: two rows, textQual kept.
        ctl<QPushButton>(d, "btnMySQLtest")->click();
        QCOMPARE(qual->count(), 2);
        QCOMPARE(app_->textQual, QStringLiteral("\""));
        // The translator lives on this slot's stack. Its destructor takes it out of the
        // application as well, so a check that fails further up does not leave a dangling one
        // installed.
        if (german) QCoreApplication::removeTranslator(&texts);
    }

    // The switch shows the tunnel's end while on and gives the typed server
    // back when off; only OK stores, and Cancel leaves the stored server alone.
    void sshSwitchKeepsTheServer()
    {
        app_->MySQL = {"db.example.org", "3306", "u", "p", "d", "t", "0"};
        QPointer<wPrefs> d = open();
        auto *box = ctl<QCheckBox>(d, "prefUseSSH");
        auto *server = ctl<QLineEdit>(d, "prefMySQLserver");
        QVERIFY(server->isEnabled());
        QCOMPARE(server->text(), QStringLiteral("db.example.org"));
        // Typed but not stored. The dialog has to remember this text itself, because App still
        // holds db.example.org and would give back the wrong server.
        server->setText("typed.example.org");
        box->click();
        QVERIFY(!server->isEnabled());
        QCOMPARE(server->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(app_->MySQL.server, QStringLiteral("db.example.org"));
        box->click();
        QVERIFY(server->isEnabled());
        QCOMPARE(server->text(), QStringLiteral("typed.example.org"));
        // Left switched on, so that Cancel happens while the field shows 127.0.0.1. That address
        // must not reach App.
        box->click();
        ctl<QPushButton>(d, "btnPrefCancel")->click();
        QVERIFY(d.isNull() || !d->isVisible());
        QCOMPARE(app_->MySQL.server, QStringLiteral("db.example.org"));
        QCOMPARE(app_->MySQL.useSsh, QStringLiteral("0"));

        // On, then OK: the tunnel's end is stored, as before; off again in a
        // new dialog shows what was stored.
        d = reopen();
        ctl<QCheckBox>(d, "prefUseSSH")->click();
        ctl<QPushButton>(d, "btnPrefOk")->click();
        QCOMPARE(app_->MySQL.server, QStringLiteral("127.0.0.1"));
        QCOMPARE(app_->MySQL.useSsh, QStringLiteral("1"));
        d = reopen();
        QVERIFY(ctl<QCheckBox>(d, "prefUseSSH")->isChecked());
        ctl<QCheckBox>(d, "prefUseSSH")->click();
        QCOMPARE(ctl<QLineEdit>(d, "prefMySQLserver")->text(), QStringLiteral("127.0.0.1"));
    }

    // A mapping finds its column by name when the table's columns moved; a gone
    // column leaves the pop-up without a row, is named on the MySQL tab, and
    // stays stored through OK.
    void mappingFollowsItsColumn()
    {
        // The table as the settings knew it. The entries below fit it except "2:place", whose name
        // it lacks although a second column exists.
        app_->MySQLtable = {QStringLiteral("title (varchar(80))"), QStringLiteral("hours (decimal(5,2))"),
                            QStringLiteral("notes (text)")};
        QStringList m = SettingsFile::mappingValues(app_->MySQLmatch);
        m[5] = QStringLiteral("1:title (varchar(80))");
        m[10] = QStringLiteral("2:hours (decimal(5,2))");
        m[7] = QStringLiteral("3:notes (text)");
        m[8] = QStringLiteral("2:place (varchar(20))");
        m[15] = mappingEntry({"3", "notes (text)", "Customer", "", "", ""});
        app_->MySQLmatch = SettingsFile::columnMapping(m);
        // A column added in front, a type changed, one column dropped.
        server_->mysql = [](const AppState &) {
            // title moves from row 1 to row 2 and hours from 2 to 3 with another type, notes is
            // gone, and place is as unknown as before. Only the name counts: going by the number,
            // Summary would now point to id_new, and Location's 2 to title.
            CheckResult r;
            r.columns = QStringList{QStringLiteral("id_new (int(11))"), QStringLiteral("title (varchar(80))"),
                                    QStringLiteral("hours (decimal(7,2))"), QStringLiteral("other (int)")};
            return r;
        };
        QPointer<wPrefs> d = open();
        // -1 marks a lost column and differs from row 0, the empty row, which is a choice of
        // "nothing". prefPopup11 stands at 1 because a unit that was never mapped takes the first
        // column.
        const struct { const char *popup; int row; } rows[] = {
            {"prefPopup5", 2}, {"prefPopup10", 3}, {"prefPopup7", -1}, {"prefPopup8", -1}, {"prefExtraPopup1", -1},
            {"prefPopup0", 0}, {"prefPopup11", 1}};
        for (const auto &r : rows)
            QCOMPARE(ctl<QComboBox>(d, r.popup)->currentIndex(), r.row);
        const QString label = ctl<QLabel>(d, "infoMySQLerror")->text();
        for (const char *lost : {"Description (notes)", "Location (place)", "Customer (notes)"})
            QVERIFY2(label.contains(QLatin1String(lost)), qPrintable(label));
        QVERIFY2(!label.contains(u"Summary") && !label.contains(u"Hours"), qPrintable(label));
        ctl<QPushButton>(d, "btnPrefOk")->click();
        m = SettingsFile::mappingValues(app_->MySQLmatch);
        // OK brings the found entries up to date in both number and type: "1:title" becomes
        // "2:title", and hours gets decimal(7,2). The lost ones keep their old text, so they fit
        // again should the column return.
        QCOMPARE(m[5], QStringLiteral("2:title (varchar(80))"));
        QCOMPARE(m[10], QStringLiteral("3:hours (decimal(7,2))"));
        QCOMPARE(m[7], QStringLiteral("3:notes (text)"));
        QCOMPARE(m[8], QStringLiteral("2:place (varchar(20))"));

        // A successful test refills the pop-ups the same way.
        d = reopen();
        // Compared whole, with the names in mapping order and the extra fields last.
        QCOMPARE(ctl<QLabel>(d, "infoMySQLerror")->text(),
                 AppTexts::ltPrefsMappingsLost().arg(QStringLiteral("Description (notes), Location (place), Customer (notes)")));
        // Again another order, now without id_new. The columns of the two found mappings swap
        // places, so their rows must be found by name once more.
        server_->mysql = [](const AppState &) {
            CheckResult r;
            r.columns = QStringList{QStringLiteral("hours (decimal(7,2))"), QStringLiteral("title (varchar(80))")};
            return r;
        };
        ctl<QPushButton>(d, "btnMySQLtest")->click();
        QCOMPARE(ctl<QComboBox>(d, "prefPopup5")->currentText(), QStringLiteral("title (varchar(80))"));
        QCOMPARE(ctl<QComboBox>(d, "prefPopup10")->currentText(), QStringLiteral("hours (decimal(7,2))"));
        // The unit went to the first column when the dialog filled; that one is gone now.
        QCOMPARE(ctl<QLabel>(d, "infoMySQLerror")->text(),
                 QStringLiteral("Connection successful!\n") +
                     AppTexts::ltPrefsMappingsLost().arg(QStringLiteral("Description (notes), Location (place), Unit (id_new), "
                                                                   "Customer (notes)")));
    }

    // Another table tested, then the first one again, then Cancel: a test shows
    // what the tested table offers and never changes what the user mapped, so
    // the file's mapping section is as it was. A mapping the other table lacks
    // shows its stored column greyed and is named on the MySQL tab.
    void testingAnotherTableChangesNoMapping()
    {
        const QStringList ev = {QStringLiteral("title (varchar(80))"), QStringLiteral("hours (decimal(5,2))"),
                                QStringLiteral("unit (char(3))"), QStringLiteral("customer (int)")};
        // Shares no column name with ev, so every mapping set below is without a row while this
        // table is the tested one.
        const QStringList ev2 = {QStringLiteral("x (int)"), QStringLiteral("y (text)")};
        app_->MySQL = {"db", "3306", "u", "p", "d", "ev", "0"};
        app_->MySQLtable = ev;
        QStringList m = SettingsFile::mappingValues(app_->MySQLmatch);
        m[5] = QStringLiteral("1:title (varchar(80))");
        m[10] = QStringLiteral("2:hours (decimal(5,2))");
        m[11] = QStringLiteral("3:unit (char(3)):h");
        m[15] = mappingEntry({"4", "customer (int)", "Customer", "select id from c", "", ""});
        app_->MySQLmatch = SettingsFile::columnMapping(m);
        // Saved first, so that the section read below holds the mapping just set and not that of a
        // first start.
        QVERIFY(app_->Preferences(QStringLiteral("S")));
        // Cuts out the part of the file from the mapping's heading up to the heading of the column
        // list. The list itself is not compared. The file is read anew at each call.
        auto section = [this] {
            QFile f(app_->settingsPath());
            const QByteArray all = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            const qsizetype from = all.indexOf("[mysql-table]\n");
            return all.mid(from, all.indexOf("[mysql-table-cols]\n") - from);
        };
        const QByteArray before = section();
        // Answers by the table name in the state it is given, which during a test holds what the
        // user typed. ev and ev2 are captured by reference and have to live as long as the dialog
        // may ask.
        server_->mysql = [&](const AppState &s) {
            CheckResult r;
            r.columns = s.MySQL.table == u"ev2" ? ev2 : ev;
            return r;
        };

        QPointer<wPrefs> d = open();
        auto *table = ctl<QLineEdit>(d, "prefMySQLtable");
        auto *summary = ctl<QComboBox>(d, "prefPopup5");
        table->setText(QStringLiteral("ev2"));
        ctl<QPushButton>(d, "btnMySQLtest")->click();
        // Without a row the pop-up has no current text, and QComboBox shows the placeholder
        // instead. That is how the stored column stays readable without being one of the choices.
        QCOMPARE(summary->currentText(), QString());
        QCOMPARE(summary->placeholderText(), QStringLiteral("title (varchar(80))"));
        const QString label = ctl<QLabel>(d, "infoMySQLerror")->text();
        for (const char *kept : {"Summary (title)", "Hours (hours)", "Customer (customer)"})
            QVERIFY2(label.contains(QLatin1String(kept)), qPrintable(label));
        table->setText(QStringLiteral("ev"));
        ctl<QPushButton>(d, "btnMySQLtest")->click();
        QCOMPARE(summary->currentText(), QStringLiteral("title (varchar(80))"));
        QCOMPARE(ctl<QComboBox>(d, "prefPopup10")->currentText(), QStringLiteral("hours (decimal(5,2))"));
        QCOMPARE(ctl<QComboBox>(d, "prefExtraPopup1")->currentText(), QStringLiteral("customer (int)"));
        // The success text alone: with the first table back, no mapping is named as lost any more.
        QCOMPARE(ctl<QLabel>(d, "infoMySQLerror")->text(), AppTexts::ltConnSucces());
        ctl<QPushButton>(d, "btnPrefCancel")->click();
        // Quitting saves as well, so this is the last moment at which a changed mapping could
        // still reach the file.
        app_->Event_Close();
        AppState a, b;
        // Six leading lines stand in for the file's beginning, so that read() can take the section
        // by itself. The values are compared before the bytes because a failure there shows which
        // entry differs.
        SettingsFile::read(section().prepend("0\n\n\n\n\n\n"), a);
        SettingsFile::read(QByteArray(before).prepend("0\n\n\n\n\n\n"), b);
        QCOMPARE(SettingsFile::mappingValues(a.MySQLmatch), SettingsFile::mappingValues(b.MySQLmatch));
        QCOMPARE(section(), before);
    }

    // Cancel puts back the mapping the dialog found, also where the tests'
    // pop-ups would store it otherwise: the default unit record, and rows that
    // no longer match the table's order.
    void cancelAfterConnectionTestsLeavesTheMapping()
    {
        const QStringList ev = {QStringLiteral("customer (int)"), QStringLiteral("hours (decimal(5,2))"),
                                QStringLiteral("title (varchar(80))")};
        app_->MySQL = {"db", "3306", "u", "p", "d", "ev", "0"};
        app_->MySQLtable = ev;
        QStringList m = SettingsFile::mappingValues(app_->MySQLmatch);
        // The numbers are wrong on purpose: title is the third column and hours the second. The
        // pop-ups find both by name, and storing them would write "3:title" and "2:hours", so an
        // untouched file proves that Cancel stored neither.
        m[5] = QStringLiteral("1:title (varchar(80))");
        m[10] = QStringLiteral("3:hours (decimal(5,2))");
        m[11] = QString::fromLatin1(UnitTarget::defaultEntry);
        app_->MySQLmatch = SettingsFile::columnMapping(m);
        QVERIFY(app_->Preferences(QStringLiteral("S")));
        QFile file(app_->settingsPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The whole file this time, so the table name typed for the tests must not remain either.
        const QByteArray before = file.readAll();
        // Closed here and opened again at the end, to read what the path holds then, from its
        // beginning.
        file.close();
        server_->mysql = [&](const AppState &s) {
            CheckResult r;
            r.columns = s.MySQL.table == u"ev2" ? QStringList{QStringLiteral("x (int)")} : ev;
            return r;
        };

        QPointer<wPrefs> d = open();
        auto *table = ctl<QLineEdit>(d, "prefMySQLtable");
        table->setText(QStringLiteral("ev2"));
        ctl<QPushButton>(d, "btnMySQLtest")->click();
        table->setText(QStringLiteral("ev"));
        ctl<QPushButton>(d, "btnMySQLtest")->click();
        QCOMPARE(ctl<QComboBox>(d, "prefPopup5")->currentText(), QStringLiteral("title (varchar(80))"));
        ctl<QPushButton>(d, "btnPrefCancel")->click();
        app_->Event_Close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // A table whose columns were never read (server unreachable, a column line
    // of the file unreadable) says nothing of lost columns, and OK leaves every
    // mapping stored; the user's own pick of the empty row does clear one.
    void mappingsOfATableNotReadStay()
    {
        // With only this column known, "1:title" would point to hours by number and must not be
        // taken for it.
        app_->MySQLtable = {QStringLiteral("hours (decimal(5,2))")}; // "title" was not readable
        QStringList m = SettingsFile::mappingValues(app_->MySQLmatch);
        m[5] = QStringLiteral("1:title (varchar(80))");
        m[7] = QStringLiteral("3:notes (text)");
        m[10] = QStringLiteral("2:hours (decimal(5,2))");
        app_->MySQLmatch = SettingsFile::columnMapping(m);
        server_->mysql = [](const AppState &) { return checkResult(QStringLiteral("Can't connect to server")); };
        QPointer<wPrefs> d = open();
        const QString label = ctl<QLabel>(d, "infoMySQLerror")->text();
        // Two different statements: the columns could not be read, against the table having no
        // such column. Only the first may be shown here, because a failed check says nothing about
        // what the table contains.
        QVERIFY2(label.contains(u"could not be read") && label.contains(u"Summary (title)"), qPrintable(label));
        QVERIFY2(!label.contains(u"no column"), qPrintable(label));
        QCOMPARE(ctl<QComboBox>(d, "prefPopup10")->currentText(), QStringLiteral("hours (decimal(5,2))"));
        auto *notes = ctl<QComboBox>(d, "prefPopup7");
        // notes has no row, so the pop-up stands at -1. Moving to row 0 and sending activated() is
        // what a user's pick of the empty row does, and this must be told apart from a pop-up that
        // merely has no match.
        notes->setFocus();
        notes->setCurrentIndex(0);
        emit notes->activated(0);
        ctl<QTabWidget>(d, "TabPanel1")->setCurrentIndex(0);
        ctl<QPushButton>(d, "btnPrefOk")->click();
        m = SettingsFile::mappingValues(app_->MySQLmatch);
        // Three outcomes of one OK: an entry without a row stays, one the user cleared becomes
        // "0:", and a found one gets its present row, 1 instead of 2.
        QCOMPARE(m[5], QStringLiteral("1:title (varchar(80))"));
        QCOMPARE(m[7], QStringLiteral("0:"));
        QCOMPARE(m[10], QStringLiteral("1:hours (decimal(5,2))")); // the row where the column stands now
    }

    // Values have no length limit: 100,000 characters go through OK, the file
    // and a new start whole.
    void longValuesAreNotCut()
    {
        // 100,003 characters. QLineEdit stops at 32,767 unless told otherwise, so a field left at
        // its default would cut this text. The "end" makes a cut at the tail visible.
        const QString longText = QString(100000, u'v') + QStringLiteral("end");
        QPointer<wPrefs> d = open();
        for (const char *name : {"prefMySQLdb", "prefSSHuser", "prefExtraF1", "prefUnit"})
            ctl<QLineEdit>(d, name)->setText(longText);
        QTest::keyClicks(ctl<QLineEdit>(d, "prefMySQLtable"), "t");
        ctl<QLineEdit>(d, "prefMySQLtable")->setText(longText);
        ctl<QPushButton>(d, "btnPrefOk")->click();
        QCOMPARE(app_->MySQL.database, longText);
        // Unlike in okStoresSavesClosesAndRebuilds(), Event_Close() is not called. What the new
        // App reads is therefore what OK itself wrote.
        if (wPrefs *old = wPrefs::existing()) delete old;
        newApp();
        QCOMPARE(app_->MySQL.database, longText);
        QCOMPARE(app_->MySQL.table, longText);
        QCOMPARE(app_->SSH.user, longText);
        // Part 2, counted from 0, is the extra field's name in entry 15 and the unit's text in
        // entry 11.
        QCOMPARE(mappingField(entryText(app_->MySQLmatch, 15), 2), longText);
        QCOMPARE(mappingField(entryText(app_->MySQLmatch, 11), 2), longText);
        d = reopen();
        QCOMPARE(ctl<QLineEdit>(d, "prefMySQLdb")->text(), longText);
        QCOMPARE(ctl<QLineEdit>(d, "prefUnit")->text(), longText);
        QCOMPARE(ctl<QLineEdit>(d, "prefExtraF1")->text(), longText);
    }

    void queryFieldOnLeaving_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("button");
        QTest::newRow("empty") << "" << "" << false;
        // The shortest text that counts as a query has 15 characters: 6 for "select", 2 blanks, 4
        // for "from", 1 blank and 2 for "ab". The next row has one letter less and gets no button.
        QTest::newRow("15 characters") << "select  from ab" << "select  from ab" << true;
        QTest::newRow("14 characters") << "select  from a" << "select  from a" << false;
        QTest::newRow("capitals") << "SELECT ID FROM T" << "SELECT ID FROM T" << true;
        QTest::newRow("trimmed") << " \n\tselect id from t\n " << "select id from t" << true;
        // This and the next text have 16 characters, so their length is not what rules them out.
        // "select" must be followed by a blank, and "from" must have one on both sides.
        QTest::newRow("tab after select") << "select\tid from t" << "select\tid from t" << false;
        QTest::newRow("tab before from") << "select id\tfrom t" << "select id\tfrom t" << false;
        // Trimming comes first and takes away the blank after "from", so the text no longer counts
        // as a query although it was typed with one.
        QTest::newRow("from at the end") << "select id, x from " << "select id, x from" << false;
        QTest::newRow("static data") << "Projekt A" << "Projekt A" << false;
    }

    void queryFieldOnLeaving()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(bool, button);
        wPrefs *d = open();
        auto *area = ctl<QPlainTextEdit>(d, "prefExtraData2");
        auto *b = ctl<QPushButton>(d, "prefExtraB2");
        auto *other = ctl<QPushButton>(d, "prefExtraB1");
        // Both flags are set to the opposite of what is expected. Otherwise a row would pass even
        // if leaving the field did nothing to the button.
        b->setVisible(!button);
        b->setEnabled(!button);
        const bool otherVisible = !other->isHidden();
        area->setPlainText(typed);
        leave(area);
        QCOMPARE(area->toPlainText(), kept);
        QCOMPARE(b->isEnabled(), button);
        QCOMPARE(!b->isHidden(), button);
        QCOMPARE(!other->isHidden(), otherVisible); // only its own button
    }

    void queryTestRunsTheTextAsItStands()
    {
        app_->MySQL = {"stored", "3306", "u", "p", "d", "t", "0"};
        wPrefs *d = open();
        // The query test works with the stored connection, not with the fields of the MySQL tab:
        // the server it sees is "stored".
        ctl<QLineEdit>(d, "prefMySQLserver")->setText("typed-not-stored");
        auto *area = ctl<QPlainTextEdit>(d, "prefExtraData3");
        area->setPlainText("select id from t");
        leave(area);
        // Changed again after the field was left, and with a blank at the end. The button must
        // send the text as it stands now, untrimmed, and not a copy made on leaving.
        area->setPlainText("select id from t2 ");
        server_->queryAnswer = QStringLiteral("Query error (1): no table t2");
        ctl<QPushButton>(d, "prefExtraB3")->click();
        QCOMPARE(server_->queries, QStringList({"select id from t2 "}));
        QCOMPARE(server_->querySeen.first().first(), QStringLiteral("stored"));
        QCOMPARE(messages_, QStringList({"Query error (1): no table t2"}));
        // The answer is a plain message without a question, so its mode is empty.
        QCOMPARE(modes_, QStringList({""}));
    }

    void mysqlTestShowsAndRestores_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("throws");
        QTest::newRow("success") << "" << false;
        QTest::newRow("failure") << "Authentication failed!" << false;
        QTest::newRow("exception") << "" << true;
    }

    // A test lends the typed fields to App, runs the check and puts the old entries back. That has
    // to hold for all three endings: success, a reported failure and an exception.
    void mysqlTestShowsAndRestores()
    {
        QFETCH(QString, result);
        QFETCH(bool, throws);
        app_->MySQL = {"old", "1", "u0", "p0", "d0", "t0", "0"};
        app_->MySQLtable = {QStringLiteral("a (int)")};
        // Column x is not in the table, so at the opening this pop-up has no row. The pick of row
        // 1 below is what makes the entry "1:a (int)".
        setEntry(app_->MySQLmatch, 5, "3:x");
        wPrefs *d = open();
        // Set after open(), so the opening's own check still got the default answer and left the
        // columns alone.
        server_->mysql = [&](const AppState &) -> CheckResult {
            if (throws) throw std::runtime_error("lost");
            CheckResult r = checkResult(result, true);
            r.serverEntry = QStringLiteral("10.0.0.9"); // the check rewrites the server
            if (result.isEmpty()) r.columns = kTable;
            return r;
        };
        ctl<QLineEdit>(d, "prefMySQLserver")->setText(" new ");
        ctl<QLineEdit>(d, "prefMySQLuser")->setText("u1");
        // setChecked() is no click, so the server field keeps " new " and is not switched to
        // 127.0.0.1. The check sees it trimmed as "new".
        ctl<QCheckBox>(d, "prefUseSSH")->setChecked(true);
        ctl<QComboBox>(d, "prefPopup5")->setCurrentIndex(1);
        ctl<QLabel>(d, "infoSSHerror")->setText("ssh label");
        ctl<QPushButton>(d, "btnMySQLtest")->click();

        // The check saw the fields; afterwards entries 0..5 are back.
        QCOMPARE(server_->mysqlSeen.last().mid(0, 3), QStringList({"new", "1", "u1"}));
        QCOMPARE(SettingsFile::mysqlValues(app_->MySQL).mid(0, 6), QStringList({"old", "1", "u0", "p0", "d0", "t0"}));
        // The seventh entry is not put back: the SSH switch stays as the user set it, unlike the
        // six before it.
        QCOMPARE(app_->MySQL.useSsh, QStringLiteral("1"));
        QCOMPARE(entryText(app_->MySQLmatch, 5), QStringLiteral("1:a (int)"));
        QCOMPARE(ctl<QLabel>(d, "infoSSHerror")->text(), QStringLiteral("ssh label"));
        const QString label = ctl<QLabel>(d, "infoMySQLerror")->text();
        if (throws) {
            QCOMPARE(messages_.size(), 1); // reported, and the program goes on
            QVERIFY(messages_.first().contains(u"lost"));
        } else if (result.isEmpty()) {
            // The chosen column is gone from the new table: no row, and the label says so.
            QVERIFY2(label.startsWith(QStringLiteral("Connection successful!\n")), qPrintable(label));
            QVERIFY2(label.contains(QStringLiteral("Summary (a)")), qPrintable(label));
            QCOMPARE(ctl<QComboBox>(d, "prefPopup5")->count(), 4);
            QCOMPARE(ctl<QComboBox>(d, "prefPopup5")->currentIndex(), -1);
            QCOMPARE(ctl<QComboBox>(d, "prefPopup5")->placeholderText(), QStringLiteral("a (int)"));
        } else {
            QCOMPARE(label, QStringLiteral("SSH: ") + result);
            // The empty row and "a (int)": a failed check brings no columns, so the pop-ups keep
            // the old ones.
            QCOMPARE(ctl<QComboBox>(d, "prefPopup5")->count(), 2);
        }
        QCOMPARE(ctl<QLineEdit>(d, "prefMySQLserver")->text(), QStringLiteral(" new "));
    }

    void sshTabStoresOnRealFocusLoss()
    {
        app_->SSH = {"s0", "22", "u0", "p0", "0", "x"};
        wPrefs *d = open();
        auto *server = ctl<QLineEdit>(d, "prefSSHserver");
        server->setText(" s1 ");
        ctl<QCheckBox>(d, "prefSSHsavepw")->setChecked(true);
        // The SSH fields are stored on leaving, but a window or menu that comes in front is no
        // leaving. Were it stored there, half-typed text would get into App.
        leave(server, Qt::ActiveWindowFocusReason); // a message window in front
        leave(server, Qt::PopupFocusReason);        // a pop-up menu opened
        QCOMPARE(app_->SSH.server, QStringLiteral("s0"));
        // Leaving any one of the SSH fields stores them all: the server typed before comes along
        // although it is the password field that is left. The entry's last value "x" is emptied by
        // the same step.
        leave(ctl<QLineEdit>(d, "prefSSHpass"), Qt::MouseFocusReason);
        QCOMPARE(SettingsFile::sshValues(app_->SSH), QStringList({"s1", "22", "u0", "p0", "1", ""}));
        // While the dialog fills itself nothing is stored.
        d->changeEventAllowed = 0;
        // With changeEventAllowed at 0 the same leaving that would store the server does nothing,
        // so "s1" stays.
        server->setText("s2");
        leave(server);
        QCOMPARE(app_->SSH.server, QStringLiteral("s1"));
    }

    void cancelWhileTypingStoresNothing_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("click") << false;
        QTest::newRow("Escape") << true;
    }

    void cancelWhileTypingStoresNothing()
    {
        QFETCH(bool, byKey);
        app_->SSH = {"s0", "22", "u0", "p0", "0", ""};
        QPointer<wPrefs> d = open();
        // These steps need the real focus, which only an active window has, so leave() is not
        // enough here. The SSH tab must be in front as well, or the field could not take the
        // focus.
        d->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d));
        ctl<QTabWidget>(d, "TabPanel1")->setCurrentIndex(1);
        auto *server = ctl<QLineEdit>(d, "prefSSHserver");
        server->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(server->hasFocus());
        QTest::keyClicks(server, "x");
        ctl<QCheckBox>(d, "prefSSHsavepw")->setChecked(true);
        // Both ways out take the focus from the field while the dialog closes. A click on Cancel
        // does it with the mouse, the very reason that stores the fields in the test above, and
        // here it must not.
        if (byKey)
            QTest::keyClick(server, Qt::Key_Escape);
        else
            QTest::mouseClick(ctl<QPushButton>(d, "btnPrefCancel"), Qt::LeftButton);
        QTRY_VERIFY(d.isNull() || !d->isVisible());
        // The ticked check box has to be dropped along with the typed letter.
        QCOMPARE(SettingsFile::sshValues(app_->SSH), QStringList({"s0", "22", "u0", "p0", "0", ""}));
    }

    void sshTestShowsAndRestores()
    {
        app_->SSH = {"s0", "22", "u0", "p0", "0", ""};
        wPrefs *d = open();
        QStringList confirmed;
        // Stands for a server with an unknown key: it must be given a way to ask, and its result
        // depends on the answer. If the dialog passed no question function, the label would read
        // "no confirm" and the comparison below would fail.
        server_->ssh = [&](const AppState &, const HostKeyConfirm &confirm) -> QString {
            if (!confirm) return QStringLiteral("no confirm");
            if (!confirm(QStringLiteral("gate"), 22, QStringLiteral("SHA256:abc")))
                return QStringLiteral("Host key not accepted.");
            return QString();
        };
        ctl<QLineEdit>(d, "prefSSHserver")->setText("gate");
        ctl<QLineEdit>(d, "prefSSHpass")->setText("topsecret");
        ctl<QPushButton>(d, "btnSSHtest")->click();
        QCOMPARE(ctl<QLabel>(d, "infoSSHerror")->text(), QStringLiteral("Connection successful!"));
        // A test that succeeds leaves the typed SSH fields in App, where a MySQL test puts its old
        // entries back. The refused key below leaves "gate", the value of this success.
        QCOMPARE(app_->SSH.server, QStringLiteral("gate"));
        // "C" marks a message that asks for an answer. reader_ gives 1 by default, which accepts
        // the key.
        QCOMPARE(modes_, QStringList({"C"}));
        QVERIFY(messages_.first().contains(u"SHA256:abc"));
        QVERIFY(messages_.first().contains(u"gate"));
        // The question names the server and the fingerprint; the password typed for it must not be
        // shown with them.
        QVERIFY(!messages_.first().contains(u"topsecret"));

        // Refused key: the message shows, the entries go back, the fields keep the text.
        reader_.answer = 0;
        ctl<QLineEdit>(d, "prefSSHserver")->setText("other");
        ctl<QPushButton>(d, "btnSSHtest")->click();
        QCOMPARE(ctl<QLabel>(d, "infoSSHerror")->text(), QStringLiteral("Host key not accepted."));
        QCOMPARE(app_->SSH.server, QStringLiteral("gate"));
        QCOMPARE(ctl<QLineEdit>(d, "prefSSHserver")->text(), QStringLiteral("other"));
        // An SSH test writes to its own tab's label and leaves the MySQL tab's alone.
        QCOMPARE(ctl<QLabel>(d, "infoMySQLerror")->text(), QString());
    }

    // A host key's fingerprint in a check's message stands whole on a line of
    // its own in the red label, fixed-width and selectable, and a long message
    // can be read to its end.
    void fingerprintInTheLabelStandsWhole()
    {
        const QString fingerprint = QStringLiteral("SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8");
        const QString text = QStringLiteral("The host key of the SSH server gate (port 22) has CHANGED; it now shows %1. "
                                            "The connection was refused, as someone may be listening in. If the "
                                            "server's key was replaced on purpose, delete its line from "
                                            "/home/someone/.config/dlpro-known-hosts and test the connection again.")
                                 .arg(fingerprint);
        server_->ssh = [&](const AppState &, const HostKeyConfirm &) { return text; };
        wPrefs *d = open();
        // In front before the test is run, so that the label has its real width when the message
        // is laid out.
        ctl<QTabWidget>(d, "TabPanel1")->setCurrentIndex(1);
        ctl<QPushButton>(d, "btnSSHtest")->click();
        auto *label = ctl<QLabel>(d, "infoSSHerror");
        QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        // Drawn as the user sees it: the fingerprint on one line of its own.
        QTextDocument doc;
        // A document with the label's font and width breaks the lines as the label does, and
        // unlike the label it can be asked for each line.
        doc.setDefaultFont(label->font());
        doc.setHtml(label->text());
        doc.setTextWidth(label->width());
        doc.documentLayout(); // lays out
        bool whole = false;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            QTextLayout *layout = b.layout();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                // textStart() counts from the beginning of the block, so the cut is made in the
                // block's own text.
                const QString lineText = b.text().mid(line.textStart(), line.textLength()).trimmed();
                if (lineText.contains(u"SHA256:")) {
                    // Equal, not just contained: neither the sentence before it nor the full stop
                    // after it may share the line.
                    QCOMPARE(lineText, fingerprint);
                    QVERIFY(line.naturalTextWidth() <= label->width());
                    // A fragment is a run of text in one format, so its font is the one the
                    // fingerprint is drawn in.
                    for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it)
                        if (it.fragment().text().contains(u"SHA256:"))
                            windowchecks::checkEvenWidth(it.fragment().charFormat().font(), fingerprint);
                    whole = true;
                }
            }
        }
        // Without this the loops would pass for a label in which no line has the fingerprint at
        // all.
        QVERIFY2(whole, qPrintable(label->text()));
        QVERIFY(label->text().contains(QStringLiteral("white-space:pre")));
        QVERIFY(label->text().contains(QStringLiteral("/home/someone/.config/dlpro-known-hosts")));
        // The whole message fits the label, which scrolls in its place.
        QTRY_VERIFY(label->heightForWidth(label->width()) <= label->height());
        auto *tabs = ctl<QTabWidget>(d, "TabPanel1");
        tabs->setCurrentIndex(1);
        // Asked relative to the dialog, so the answer does not depend on whether the window itself
        // is on screen.
        QVERIFY(ctl<QScrollArea>(d, "infoSSHerrorArea")->isVisibleTo(d));
        windowchecks::checkControls(d);
        // A plain message stays plain text.
        server_->ssh = [](const AppState &, const HostKeyConfirm &) { return QStringLiteral("Authentication failed!"); };
        // The same label that has just shown markup must go back to the bare message, with nothing
        // of the markup left around it.
        ctl<QPushButton>(d, "btnSSHtest")->click();
        QCOMPARE(label->text(), QStringLiteral("Authentication failed!"));
    }
};

// Makes the QApplication that the widgets need and runs the slots of TestPrefs. The .moc file has
// to be included below, because the class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_MAIN(TestPrefs)
#include "test_wprefs.moc"
