// The preferences on the user's road, with nothing put in place that the program
// does not put there itself: the program's start (settings read from the user's
// configuration folder, the main window opened), a real calendar opened as the
// desktop hands it over, Preferences from the menu, OK, the Copy button, quit.
// Every message window that shows is read and answered with OK, as a user would.
#include "gui/App.h"
#include "tests/common/MemoryStore.h"
#include "tests/common/PreferencesRoad.h"
#include "tests/common/MessageReader.h"
#include "tests/common/MappingText.h"
#include "tests/common/WindowChecks.h"
#include "gui/Window1.h"
#include "core/settings/SettingsFile.h"
#include "gui/wPrefs.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSessionManager>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <functional>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

using windowchecks::ctl;

// One event on the 15th of this month and one on the 15th of last month.
QByteArray twoMonths()
{
    const QDate thisMonth(QDate::currentDate().year(), QDate::currentDate().month(), 15);
    const QDate lastMonth = thisMonth.addMonths(-1);
    QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n";
    int uid = 0;
    for (const auto &[day, summary] : {std::pair{thisMonth, "Held this month"}, std::pair{lastMonth, "Held last month"}}) {
        const QByteArray d = day.toString(QStringLiteral("yyyyMMdd")).toLatin1();
        ics += "BEGIN:VEVENT\r\nUID:" + QByteArray::number(++uid) + "@road\r\nDTSTART:" + d + "T090000\r\nDTEND:" + d
            + "T100000\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\n";
    }
    return ics + "END:VCALENDAR\r\n";
}

} // namespace

class TestPrefsRoad : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Every message window that shows is read and answered with OK.
    QStringList messages_;
    MessageReader reader_{messages_};

    QString settingsFile() const { return dir_.filePath(QStringLiteral("config/dlpro-prefs.ini")); }

    // The program's start as main() runs it, on an App whose passwords stay in memory.
    void start(App &app)
    {
        app.addMenuHandlers();
        app.quitOnTerminationSignal();
        app.Event_Open();
    }

    // Quit as the user does it: the main window closes, then the application's
    // close event.
    void quit(App &app)
    {
        QPointer<Window1> w = Window1::existing();
        QVERIFY(w);
        w->close();
        QTRY_VERIFY(!w);
        app.Event_Close();
    }

    QString copyList()
    {
        QGuiApplication::clipboard()->clear();
        ctl<QPushButton>(Window1::existing(), "btnExportCLIP")->click();
        return QGuiApplication::clipboard()->text();
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
    }

    void init()
    {
        messages_.clear();
        QDir(dir_.filePath(QStringLiteral("config"))).removeRecursively();
    }

    // OK with another date-range mode shows that range's rows in the list.
    void okRebuildsTheListWithTheNewRange()
    {
        const QString calendar = dir_.filePath(QStringLiteral("two-months.ics"));
        QVERIFY(writeFile(calendar, twoMonths()));
        App app({.passwordStore = std::make_unique<MemoryStore>()});
        start(app);
        app.Event_OpenDocument(calendar);
        QString copied = copyList();
        QVERIFY2(copied.contains(u"Held this month"), qPrintable(copied));
        QVERIFY(!copied.contains(u"Held last month"));

        inPreferences(app, [](wPrefs *d) {
            auto *range = ctl<QComboBox>(d, "prefDateRangePopup");
            range->setFocus();
            QTest::keyClick(range, Qt::Key_Down); // "Last month"
            QCOMPARE(range->currentIndex(), 1);
            QTest::mouseClick(ctl<QPushButton>(d, "btnPrefOk"), Qt::LeftButton);
        });

        copied = copyList();
        QVERIFY2(copied.contains(u"Held last month"), qPrintable(copied));
        QVERIFY(!copied.contains(u"Held this month"));
        const QDate first = QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1).addMonths(-1);
        QCOMPARE(app.dateFrom.date(), first);
        quit(app);
        QCOMPARE(readFile(settingsFile()).split('\n').value(3), QByteArray("0.1"));
    }

    // The desktop ends the session with SIGTERM: the settings are saved as at
    // quit, with the column just switched off in the main window.
    void sessionEndSavesAsQuit()
    {
        App app({.passwordStore = std::make_unique<MemoryStore>()});
        start(app);
        auto *toDate = ctl<QCheckBox>(Window1::existing(), "cbDateT");
        QVERIFY(toDate->isChecked());
        QTest::mouseClick(toDate, Qt::LeftButton, {}, QPoint(8, toDate->height() / 2));
        QVERIFY(!toDate->isChecked());
        ::raise(SIGTERM);
        QTRY_COMPARE(readFile(settingsFile()).split('\n').value(1), QByteArray("1.1.1.0.1.1.1.1.1.1.1"));
        QVERIFY(messages_.isEmpty());
        delete Window1::existing();
    }

    // The session manager asks the programs to save before the session ends
    // (Qt passes its request on as commitDataRequest): the settings are saved
    // as at quit, with the column just switched off, and the program goes on.
    void sessionManagerRequestSavesAsQuit()
    {
        App app({.passwordStore = std::make_unique<MemoryStore>()});
        start(app);
        auto *lineNo = ctl<QCheckBox>(Window1::existing(), "cbLineNo");
        QTest::mouseClick(lineNo, Qt::LeftButton, {}, QPoint(8, lineNo->height() / 2));
        QVERIFY(!lineNo->isChecked());
        auto *manager = qApp->findChild<QSessionManager *>();
        QVERIFY(manager);
        emit qApp->commitDataRequest(*manager);
        QCOMPARE(readFile(settingsFile()).split('\n').value(1), QByteArray("0.1.1.1.1.1.1.1.1.1.1"));
        QVERIFY(Window1::existing() && Window1::existing()->isVisible());
        QVERIFY(messages_.isEmpty());
        quit(app);
    }

    // A file cut short before its [ssh] section (a sync tool or a crashed
    // editor left it so): OK in the preferences without touching anything,
    // and quit, keep both saved passwords.
    void fileCutBeforeSshKeepsBothPasswords()
    {
        AppState set;
        SettingsFile::read(SettingsFile::defaultContent(), set);
        set.MySQL = {"db.example.org", "3307", "anna", "", "billing", "hours", "1"};
        set.SSH = {"gate.example.org", "2222", "tunnel", "", "1", ""};
        const QByteArray whole = SettingsFile::write(set);
        QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
        QVERIFY(writeFile(settingsFile(), whole.left(whole.indexOf("[ssh]"))));
        QMap<QString, QString> secrets{{PasswordAccounts::mysql, QStringLiteral("db pw")},
                                       {PasswordAccounts::ssh, QStringLiteral("ssh pw")}};

        App app({.passwordStore = std::make_unique<MemoryStore>(secrets)});
        start(app);
        inPreferences(app, [](wPrefs *d) {
            QTest::mouseClick(ctl<QPushButton>(d, "btnPrefOk"), Qt::LeftButton);
        });
        QCOMPARE(secrets.value(PasswordAccounts::mysql), QStringLiteral("db pw"));
        QCOMPARE(secrets.value(PasswordAccounts::ssh), QStringLiteral("ssh pw"));
        quit(app);
        QCOMPARE(secrets.value(PasswordAccounts::ssh), QStringLiteral("ssh pw"));
        AppState back;
        SettingsFile::read(readFile(settingsFile()), back);
        QCOMPARE(back.SSH.savePassword, QStringLiteral("1"));
    }

    // One line of [mysql-table] that is not hexadecimal: the program starts with
    // every other setting, names the line, and OK and quit keep the original
    // beside the file before writing it; nothing the user set is lost.
    void oneUnreadableLineLosesNothing()
    {
        AppState set;
        SettingsFile::read(SettingsFile::defaultContent(), set);
        set.MySQL = {"db.example.org", "3307", "anna", "", "billing", "hours", "0"};
        setEntry(set.MySQLmatch, 5, QStringLiteral("1:title (varchar(80))"));
        setEntry(set.MySQLmatch, 7, QStringLiteral("2:notes (text)"));
        set.MySQLtable = {QStringLiteral("title (varchar(80))"), QStringLiteral("notes (text)")};
        set.SSH = {"gate.example.org", "2222", "tunnel", "", "0", ""};
        QByteArrayList lines = SettingsFile::write(set).split('\n');
        const int broken = int(lines.indexOf("[mysql-table]")) + 1 + 6; // entry 6
        lines[broken] = "4D446F3Z";
        const QByteArray original = lines.join('\n');
        QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
        QVERIFY(writeFile(settingsFile(), original));

        App app({.passwordStore = std::make_unique<MemoryStore>()});
        start(app);
        QTRY_COMPARE(messages_.size(), 1);
        QVERIFY2(messages_.at(0).contains(QStringLiteral("line %1 (section [mysql-table])").arg(broken + 1)),
                 qPrintable(messages_.at(0)));
        QCOMPARE(SettingsFile::mysqlValues(app.MySQL).mid(0, 3), QStringList({"db.example.org", "3307", "anna"}));

        inPreferences(app, [](wPrefs *d) {
            QCOMPARE(ctl<QLineEdit>(d, "prefMySQLserver")->text(), QStringLiteral("db.example.org"));
            QCOMPARE(ctl<QComboBox>(d, "prefPopup7")->currentText(), QStringLiteral("notes (text)"));
            QTest::mouseClick(ctl<QPushButton>(d, "btnPrefOk"), Qt::LeftButton);
        });
        const QString kept = settingsFile() + QStringLiteral(".unreadable");
        QTRY_COMPARE(messages_.size(), 2);
        QVERIFY2(messages_.at(1).contains(QDir::toNativeSeparators(kept)), qPrintable(messages_.at(1)));
        QCOMPARE(readFile(kept), original);
        quit(app);

        AppState back;
        QVERIFY(SettingsFile::read(readFile(settingsFile()), back).unreadable.isEmpty());
        QCOMPARE(SettingsFile::mysqlValues(back.MySQL).mid(0, 3), SettingsFile::mysqlValues(set.MySQL).mid(0, 3));
        QCOMPARE(SettingsFile::mysqlValues(back.MySQL).mid(4, 3), SettingsFile::mysqlValues(set.MySQL).mid(4, 3));
        QCOMPARE(entryText(back.MySQLmatch, 5), entryText(set.MySQLmatch, 5));
        QCOMPARE(entryText(back.MySQLmatch, 6), QStringLiteral("0:"));
        QCOMPARE(entryText(back.MySQLmatch, 7), entryText(set.MySQLmatch, 7));
        QCOMPARE(back.MySQLtable, set.MySQLtable);
        QCOMPARE(SettingsFile::sshValues(back.SSH).mid(0, 3), SettingsFile::sshValues(set.SSH).mid(0, 3));
        QCOMPARE(readFile(kept), original);
        QCOMPARE(messages_.size(), 2);
    }
};

QTEST_MAIN(TestPrefsRoad)
#include "test_prefs_road.moc"
