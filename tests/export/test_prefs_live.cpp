// The preferences' connection tests on the user's road, against the test
// servers: the program started as main() starts it, Preferences from the menu,
// the fields typed, the Test buttons pressed, the host key question read and
// answered in the message window, OK. Nothing stands in for the checks.
#include "gui/App.h"
#include "core/texts/AppTexts.h"
#include "tests/common/MemoryStore.h"
#include "tests/common/PreferencesRoad.h"
#include "core/export/LiveServerChecks.h"
#include "core/settings/MappingEntry.h"
#include "core/settings/SettingsFile.h"
#include "core/sql/MySqlClient.h"
#include "core/ssh/KnownHosts.h"
#include "gui/wPrefs.h"
#include "gui/Window1.h"
#include "core/export/ServerCertificates.h"
#include "tests/common/FakeMySqlServer.h"
#include "tests/common/LiveMySqlUser.h"
#include "tests/common/TestCertificates.h"
#include "tests/common/MappingText.h"
#include "tests/common/LiveServerEnv.h"
#include "tests/common/MessageReader.h"
#include "tests/common/WindowChecks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QFile>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using windowchecks::ctl;

// Sends key events instead of calling setText(), so the field reacts as it does to a user. The old
// text is selected first and the first key replaces it; an empty text sends no key and leaves the
// field as it was.
void type(QWidget *d, const char *field, const QString &text)
{
    auto *f = ctl<QLineEdit>(d, field);
    f->setFocus();
    f->selectAll();
    QTest::keyClicks(f, text);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, on one object. The recorded
// messages and the settings folder therefore carry over from slot to slot, and a slot that counts
// questions either clears the lists or counts from a remembered size.
class TestPrefsLive : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Must stay above reader_, which is handed both lists when it is constructed; members are
    // built in the order they are declared.
    QStringList messages_, modes_;
    // Answers the message windows while a click is still being handled. The tests set answer to 0
    // for Cancel and 1 for OK; a non-empty keys list is used to answer from the keyboard instead,
    // so it has to be cleared before answer counts again.
    MessageReader reader_{messages_, &modes_};

private slots:
    // Runs before the other slots and sends the settings to a temporary folder, so that no App
    // built later reads or changes the user's own.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8()); }

    // An unknown host key is asked about with its fingerprint; refused, it is not
    // kept and the test says so; accepted, it is kept and not asked about again.
    // The MySQL test through that tunnel then fills the mapping's pop-ups with
    // the table's columns, and a wrong password is named without the password.
    void connectionTestsFromTheDialog()
    {
        if (!live::haveMySql() || !live::haveSsh())
            QSKIP("*** NO TEST MARIADB OR SSH SERVER: DL_TEST_* not set; run scripts/test.sh as root ***");
        // A number from 0 to 999999 in the name keeps apart runs that share the server and tables
        // left by a broken run.
        const QString table = QStringLiteral("prefs_live_%1").arg(QRandomGenerator::global()->generate() % 1000000);
        MySqlClient admin;
        QVERIFY2(admin.connect(live::mysqlAdminOnTestDatabase()), qPrintable(admin.errorMessage()));
        QVERIFY(admin.execute(QStringLiteral("CREATE TABLE %1 (title VARCHAR(80), hours DECIMAL(5,2))")
                                  .arg(MySqlClient::quoteIdentifier(table))));

        // The passwords go to a store in memory, so the test does not touch the password store of
        // the desktop.
        App app({.passwordStore = std::make_unique<MemoryStore>()});
        app.addMenuHandlers();
        app.Event_Open();
        const QString knownHosts = knownHostsFileFor(app.settingsPath());
        // The key is taken from the test environment and not from the dialog, so the fingerprint
        // worked out from it is an independent value to hold the question against.
        const auto [keyType, key] = live::testHostKey();
        QVERIFY(!key.isEmpty());
        const QString fingerprint = KnownHosts::fingerprint(key);
        const SshSettings ssh = live::sshSettings();
        const MySqlSettings mysql = live::mysqlSettings(table);

        // The Qt Test macros return from the function they stand in. In here that is the lambda,
        // so after a failed check the lines behind inPreferences() still run, the dropping of the
        // table among them.
        inPreferences(app, [&](wPrefs *d) {
            ctl<QTabWidget>(d, "TabPanel1")->setCurrentIndex(1);
            type(d, "prefSSHserver", ssh.server);
            type(d, "prefSSHport", ssh.port);
            type(d, "prefSSHuser", ssh.user);
            type(d, "prefSSHpass", ssh.password);
            auto *sshInfo = ctl<QLabel>(d, "infoSSHerror");

            reader_.answer = 0;
            ctl<QPushButton>(d, "btnSSHtest")->click();
            // Compares the whole list, so it also shows that a single question came. This relies
            // on no message having been recorded before.
            QCOMPARE(modes_, QStringList{QStringLiteral("C")});
            QVERIFY2(messages_.value(0).endsWith(u'\n' + fingerprint), qPrintable(messages_.value(0)));
            QVERIFY(!messages_.value(0).contains(ssh.password));
            // The wording of the failure is left open; it is enough that the label says something
            // and that it is not the success text.
            QVERIFY(sshInfo->text() != AppTexts::ltConnSucces() && !sshInfo->text().isEmpty());
            QVERIFY(KnownHosts(knownHosts).check(ssh.server, ssh.port.toInt(), keyType, key) != KnownHosts::Match::Known);

            // Refused from the keyboard: Tab to Cancel and Return, or Escape.
            // The question comes again each time, as no key was kept, and the
            // test did not log in.
            for (const QList<Qt::Key> &keys : {QList<Qt::Key>{Qt::Key_Tab, Qt::Key_Return}, QList<Qt::Key>{Qt::Key_Escape}}) {
                reader_.keys = keys;
                // Counts from the present size, since the lists keep the earlier questions. One
                // more entry means that this click asked once.
                const qsizetype asked = modes_.size();
                ctl<QPushButton>(d, "btnSSHtest")->click();
                QCOMPARE(modes_.size(), asked + 1);
                QVERIFY(sshInfo->text() != AppTexts::ltConnSucces() && !sshInfo->text().isEmpty());
                QVERIFY(KnownHosts(knownHosts).check(ssh.server, ssh.port.toInt(), keyType, key) != KnownHosts::Match::Known);
            }
            // With keys still set, the next question would be refused by Escape again and the
            // answer 1 below would have no effect.
            reader_.keys.clear();

            reader_.answer = 1;
            // Three questions have been asked by now: one refused by the button and two from the
            // keyboard. The accepted one makes four, and the number must then stay there.
            const qsizetype askedBefore = modes_.size();
            ctl<QPushButton>(d, "btnSSHtest")->click();
            QCOMPARE(modes_.size(), askedBefore + 1);
            QCOMPARE(sshInfo->text(), AppTexts::ltConnSucces());
            QCOMPARE(KnownHosts(knownHosts).check(ssh.server, ssh.port.toInt(), keyType, key), KnownHosts::Match::Known);
            ctl<QPushButton>(d, "btnSSHtest")->click();
            QCOMPARE(modes_.size(), askedBefore + 1); // a kept key is not asked about again
            QCOMPARE(sshInfo->text(), AppTexts::ltConnSucces());

            ctl<QTabWidget>(d, "TabPanel1")->setCurrentIndex(2);
            auto *useSsh = ctl<QCheckBox>(d, "prefUseSSH");
            // Ticks the box by a click and only if needed, as a click on a ticked box would turn
            // the tunnel off.
            if (!useSsh->isChecked())
                useSsh->click();
            type(d, "prefMySQLport", mysql.port);
            type(d, "prefMySQLuser", mysql.user);
            // The wrong password comes first. "Access denied" is the MySQL server's own answer, so
            // it also shows that the tunnel reached the server.
            type(d, "prefMySQLpass", QStringLiteral("not the password"));
            type(d, "prefMySQLdb", mysql.database);
            type(d, "prefMySQLtable", table);
            auto *mysqlInfo = ctl<QLabel>(d, "infoMySQLerror");
            ctl<QPushButton>(d, "btnMySQLtest")->click();
            QVERIFY2(mysqlInfo->text().contains(QStringLiteral("Access denied")), qPrintable(mysqlInfo->text()));
            QVERIFY(!mysqlInfo->text().contains(QStringLiteral("not the password")));

            type(d, "prefMySQLpass", mysql.password);
            ctl<QPushButton>(d, "btnMySQLtest")->click();
            QCOMPARE(mysqlInfo->text(), AppTexts::ltConnSucces());
            // The successful test has filled the pop-ups of the mapping with name and type of the
            // columns, in the form the settings keep.
            const QStringList items = windowchecks::itemsOf(ctl<QComboBox>(d, "prefPopup0"));
            QVERIFY2(items.contains(QStringLiteral("title (varchar(80))")) && items.contains(QStringLiteral("hours (decimal(5,2))")),
                     qPrintable(items.join(u'|')));
            // The MySQL tests report in their label and open no message window, so the count is
            // still that of the SSH questions.
            QCOMPARE(messages_.size(), askedBefore + 1);
            ctl<QPushButton>(d, "btnPrefOk")->click();
        });

        // OK has carried the typed values and the columns found by the test into the running
        // program. Without it they would stay in the dialog.
        QCOMPARE(app.SSH.server, ssh.server);
        QCOMPARE(app.MySQL.user, mysql.user);
        QCOMPARE(app.MySQL.useSsh, QStringLiteral("1"));
        QCOMPARE(app.MySQLtable, (QStringList{QStringLiteral("title (varchar(80))"), QStringLiteral("hours (decimal(5,2))")}));
        // The main window is deleted before the closing event, and the program is closed before
        // the table goes.
        delete Window1::existing();
        app.Event_Close();
        admin.execute(QStringLiteral("DROP TABLE %1").arg(MySqlClient::quoteIdentifier(table)));
    }

    // A MySQL 8 server that wants the password itself shows a self-signed
    // certificate: the MySQL test asks about it with its fingerprint, each time
    // until accepted; Cancel (the button, Tab and Return, or Escape) keeps it unaccepted
    // and sends nothing; OK accepts it, keeps it
    // in an owner-only file and is not asked again. A server at another port
    // whose accepted certificate was replaced is refused without a question,
    // the message naming the file and line.
    void certificateQuestionFromTheMySQLTest()
    {
        if (!live::haveMySql())
            QSKIP("*** NO TEST MARIADB: DL_TEST_* not set; run scripts/test.sh as root ***");
        live::TestCertificates certs;
        QVERIFY2(certs.ok(), qPrintable(certs.error()));
        const QString table = QStringLiteral("prefs_cert_%1").arg(QRandomGenerator::global()->generate() % 1000000);
        MySqlClient admin;
        QVERIFY2(admin.connect(live::mysqlAdminOnTestDatabase()), qPrintable(admin.errorMessage()));
        QVERIFY(admin.execute(QStringLiteral("CREATE TABLE %1 (title VARCHAR(80))").arg(MySqlClient::quoteIdentifier(table))));
        const QString password = QStringLiteral("Cert-pw-0815");
        const auto standIn = [&](const char *certificate) {
            live::Mysql8 m;
            m.account = live::Mysql8::Account::NotCached;
            m.password = password.toUtf8();
            m.certificate = certs.certificate(certificate);
            m.key = certs.key(certificate);
            const MySqlConnectOptions real = live::mysqlUser();
            m.relayPort = real.port;
            m.relayUser = real.user.toUtf8();
            m.relayPassword = real.password.toUtf8();
            return std::make_unique<live::FakeMySqlServer>(m);
        };
        // Both run at the same time on ports of their own. An acceptance is kept by address and
        // port, so the two have separate entries although both are 127.0.0.1.
        const auto server = standIn("self");
        const auto replaced = standIn("other");
        QVERIFY(server->port() > 0 && replaced->port() > 0);

        App app({.passwordStore = std::make_unique<MemoryStore>()});
        app.addMenuHandlers();
        app.Event_Open();
        const QString certificates = ServerCertificates::fileBeside(knownHostsFileFor(app.settingsPath()));
        // The settings folder is shared with the other slots. A leftover file could hold an
        // acceptance or shift the line numbers that the end of this test depends on.
        QFile::remove(certificates);
        const QString fingerprint = certs.fingerprint("self");
        // Starts the count at zero, so the totals below can be written as plain numbers: three
        // refusals and one acceptance make 4.
        messages_.clear();
        modes_.clear();
        inPreferences(app, [&](wPrefs *d) {
            ctl<QTabWidget>(d, "TabPanel1")->setCurrentIndex(2);
            auto *useSsh = ctl<QCheckBox>(d, "prefUseSSH");
            // The tunnel must be off. Through it the password may go to a server with a
            // self-signed certificate without an acceptance, and the question under test would not
            // come.
            if (useSsh->isChecked())
                useSsh->click();
            type(d, "prefMySQLserver", QStringLiteral("127.0.0.1"));
            type(d, "prefMySQLport", QString::number(server->port()));
            type(d, "prefMySQLuser", QStringLiteral("kal8"));
            type(d, "prefMySQLpass", password);
            type(d, "prefMySQLdb", live::mysqlUser().database);
            type(d, "prefMySQLtable", table);
            auto *info = ctl<QLabel>(d, "infoMySQLerror");

            // No, from the Cancel button, from Tab to Cancel and Return, and
            // from Escape: each time the question comes again and nothing is sent.
            reader_.answer = 0;
            // The empty list stands for the Cancel button: with no keys to press, the reader falls
            // back to answer, which is 0.
            for (const QList<Qt::Key> &keys : {QList<Qt::Key>{}, QList<Qt::Key>{Qt::Key_Tab, Qt::Key_Return},
                                               QList<Qt::Key>{Qt::Key_Escape}}) {
                reader_.keys = keys;
                const int before = int(modes_.size());
                ctl<QPushButton>(d, "btnMySQLtest")->click();
                // Takes the part of the list added by this click and compares it whole, so neither
                // a missing nor a second question passes.
                QCOMPARE(modes_.mid(before), QStringList{QStringLiteral("C")});
                QVERIFY2(messages_.last().endsWith(u'\n' + fingerprint), qPrintable(messages_.last()));
                QVERIFY2(info->text().contains(QStringLiteral("not accepted")), qPrintable(info->text()));
                QVERIFY(!info->text().contains(password));
                QVERIFY(!QFile::exists(certificates));
                // Checks both sides of the refusal: the server could not read the password, and it
                // opened no session to the real database.
                QVERIFY(!server->readable().contains(password.toUtf8()));
                QCOMPARE(server->relayed(), 0);
            }
            reader_.keys.clear();

            reader_.answer = 1;
            ctl<QPushButton>(d, "btnMySQLtest")->click();
            QCOMPARE(modes_.size(), 4);
            QCOMPARE(info->text(), AppTexts::ltConnSucces());
            // Owner may read and write, group and others neither. The test does not look at the
            // execute bits.
            const QFile::Permissions kept = QFile::permissions(certificates);
            QVERIFY(kept.testFlags(QFile::ReadOwner | QFile::WriteOwner));
            QVERIFY(!(kept & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
            ctl<QPushButton>(d, "btnMySQLtest")->click();
            QCOMPARE(modes_.size(), 4); // an accepted certificate is not asked about again
            QCOMPARE(info->text(), AppTexts::ltConnSucces());
            // One session for the test in which the certificate was accepted and one for the
            // repeat; the three refused ones added none.
            QCOMPARE(server->relayed(), 2);

            // The other server showed "self" when it was accepted; now it shows another.
            QVERIFY(ServerCertificates(certificates).accept(QStringLiteral("127.0.0.1"), replaced->port(),
                                                            ServerCertificates(certificates).accepted(QStringLiteral("127.0.0.1"), server->port())));
            type(d, "prefMySQLport", QString::number(replaced->port()));
            ctl<QPushButton>(d, "btnMySQLtest")->click();
            QCOMPARE(modes_.size(), 4);
            QVERIFY2(info->text().contains(QStringLiteral("CHANGED")) && info->text().contains(certs.fingerprint("other"))
                         && info->text().contains(QDir::toNativeSeparators(certificates))
                         && info->text().contains(QStringLiteral("delete line 2")),
                     qPrintable(info->text()));
            QVERIFY(!replaced->readable().contains(password.toUtf8()));
            QCOMPARE(replaced->relayed(), 0);
            ctl<QPushButton>(d, "btnPrefCancel")->click();
        });
        delete Window1::existing();
        app.Event_Close();
        admin.execute(QStringLiteral("DROP TABLE %1").arg(MySqlClient::quoteIdentifier(table)));
    }

    // The MySQL tab against the real server, as the user goes: another table
    // tested, then the first one again, then Cancel and quit. The file's
    // mapping section is as it was: a test shows what a table offers and never
    // changes what the user mapped.
    void testingAnotherTableLeavesTheMapping()
    {
        if (!live::haveMySql())
            QSKIP("*** NO TEST MARIADB: DL_TEST_* not set; run scripts/test.sh as root ***");
        const QString suffix = QString::number(QRandomGenerator::global()->generate() % 1000000);
        const QString first = QStringLiteral("prefs_ev_") + suffix, other = QStringLiteral("prefs_ev2_") + suffix;
        MySqlClient admin;
        QVERIFY2(admin.connect(live::mysqlAdminOnTestDatabase()), qPrintable(admin.errorMessage()));
        QVERIFY(admin.execute(QStringLiteral("CREATE TABLE %1 (title VARCHAR(80), hours DECIMAL(5,2), customer INT)")
                                  .arg(MySqlClient::quoteIdentifier(first))));
        QVERIFY(admin.execute(QStringLiteral("CREATE TABLE %1 (x INT, y TEXT)").arg(MySqlClient::quoteIdentifier(other))));

        AppState set;
        // Starts from the default settings so that the sections this test does not care about are
        // filled in as well.
        SettingsFile::read(SettingsFile::defaultContent(), set);
        set.MySQL = live::mysqlSettings(first);
        set.MySQLtable = {QStringLiteral("title (varchar(80))"), QStringLiteral("hours (decimal(5,2))"),
                          QStringLiteral("customer (int(11))")};
        // Works on the list of entry texts, as they stand in the file, and turns it back into a
        // mapping at the end. An entry starts with the column's place in MySQLtable, counted from
        // 1: "2:hours (decimal(5,2))" is the second one.
        QStringList m = SettingsFile::mappingValues(set.MySQLmatch);
        m[5] = QStringLiteral("1:title (varchar(80))");
        m[10] = QStringLiteral("2:hours (decimal(5,2))");
        m[11] = QStringLiteral("1:title (varchar(80)):Hrs");
        // An extra-data entry with a title and a query as well, so the comparison covers the
        // longer form of an entry and not just a number with a column.
        m[15] = mappingEntry({"3", "customer (int(11))", "Customer", "select id from customers", "", ""});
        set.MySQLmatch = SettingsFile::columnMapping(m);
        QTemporaryDir config;
        // This test needs a settings file with known content, so it gets a folder of its own. The
        // variable must be set before App is built and is put back at the end.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        const QString path = config.filePath(QStringLiteral("dlpro-prefs.ini"));
        {
            // The block closes the file, which writes out its buffer, before anything reads it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(SettingsFile::write(set));
        }
        // Reads the file anew on every call and cuts out the bytes from the mapping's heading up
        // to the next one. With headings at 100 and 180 it returns 80 bytes.
        auto mappingSection = [&path] {
            QFile f(path);
            const QByteArray all = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            const qsizetype from = all.indexOf("[mysql-table]\n");
            return all.mid(from, all.indexOf("[mysql-table-cols]\n") - from);
        };
        // Read before the program starts, so a change made by merely opening it would show too.
        const QByteArray before = mappingSection();

        // The password goes in through the store, under the account name the program uses for
        // MySQL, and need not be typed in the dialog.
        QMap<QString, QString> secrets{{PasswordAccounts::mysql, set.MySQL.password}};
        App app({.passwordStore = std::make_unique<MemoryStore>(secrets)});
        app.addMenuHandlers();
        app.Event_Open();
        inPreferences(app, [&](wPrefs *d) {
            auto *summary = ctl<QComboBox>(d, "prefPopup5");
            QCOMPARE(summary->currentText(), QStringLiteral("title (varchar(80))"));
            ctl<QTabWidget>(d, "TabPanel1")->setCurrentIndex(2);
            type(d, "prefMySQLtable", other);
            ctl<QPushButton>(d, "btnMySQLtest")->click();
            // The pop-up now offers the other table's columns after an empty first item.
            QCOMPARE(windowchecks::itemsOf(summary), (QStringList{QString(), QStringLiteral("x (int(11))"), QStringLiteral("y (text)")}));
            // The mapped column does not exist in this table, so nothing is selected. That is
            // index -1 and not 0, which would be the empty item, a choice of its own.
            QCOMPARE(summary->currentIndex(), -1);
            type(d, "prefMySQLtable", first);
            ctl<QPushButton>(d, "btnMySQLtest")->click();
            QCOMPARE(ctl<QLabel>(d, "infoMySQLerror")->text(), AppTexts::ltConnSucces());
            // Testing the first table again brings the selection back without a click on the
            // pop-up, so the mapping was kept while the other table's columns were on show.
            QCOMPARE(summary->currentText(), QStringLiteral("title (varchar(80))"));
            QCOMPARE(ctl<QComboBox>(d, "prefExtraPopup1")->currentText(), QStringLiteral("customer (int(11))"));
            ctl<QPushButton>(d, "btnPrefCancel")->click();
        });
        QCOMPARE(mappingSection(), before);
        delete Window1::existing();
        app.Event_Close();
        // Compared a second time because closing the program is another moment at which settings
        // could be written.
        QCOMPARE(mappingSection(), before);
        admin.execute(QStringLiteral("DROP TABLE %1, %2").arg(MySqlClient::quoteIdentifier(first),
                                                             MySqlClient::quoteIdentifier(other)));
        // The temporary folder is deleted when this slot ends, so the variable must not go on
        // pointing at it for the slots that follow.
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
    }

    // The query test of the extra data tab, from its Test button: a query that
    // would write a file on the server (the user may: FILE privilege) is
    // refused before it runs, and no file appears.
    void queryTestThatWouldWriteAFileIsRefused()
    {
        if (!live::haveMySql())
            QSKIP("*** NO TEST MARIADB: DL_TEST_* not set; run scripts/test.sh ***");
        // An account made for this test, so the FILE privilege granted below does not go to the
        // user the other tests share.
        live::OwnUser user;
        QCOMPARE(user.error, QString());
        MySqlClient admin;
        QVERIFY2(admin.connect(live::mysqlAdminOnTestDatabase()), qPrintable(admin.errorMessage()));
        QVERIFY(admin.execute(QStringLiteral("GRANT FILE ON *.* TO %1@'127.0.0.1'").arg(admin.quoteString(user.name))));
        QVERIFY(admin.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS prefs_live_q (title VARCHAR(80))")));
        // Finds a folder the server may write to. NULLIF turns an empty secure_file_priv, which
        // sets no limit, into NULL, and COALESCE then takes tmpdir; a folder named there is used
        // as it is. A wrong folder would let the test pass for the wrong reason.
        const auto where = admin.select(QStringLiteral("SELECT COALESCE(NULLIF(@@secure_file_priv, ''), @@tmpdir) AS d"));
        QVERIFY(where && where->rowCount() == 1);
        const QString path = QDir(where->text(0, QStringLiteral("d")))
                                 .filePath(QStringLiteral("dl-querytest-%1.txt").arg(QCoreApplication::applicationPid()));
        // SELECT ... INTO OUTFILE does not overwrite, and a file left from before would be taken
        // for one written by this test.
        QFile::remove(path);

        App app({.passwordStore = std::make_unique<MemoryStore>()});
        app.addMenuHandlers();
        app.Event_Open();
        // Set after Event_Open(), so that the settings it loads do not replace them, and before
        // the dialog is opened on them.
        app.MySQL = live::mysqlSettings(QStringLiteral("prefs_live_q"), user.name, user.password);
        // The parts are place, column, title and query. The query begins with select, so a look at
        // its first word would not be enough to refuse it.
        setEntry(app.MySQLmatch, 15, QStringLiteral("1:title (varchar(80)):Title:select title into outfile '%1' from prefs_live_q").arg(path));
        messages_.clear();
        inPreferences(app, [&](wPrefs *d) {
            ctl<QTabWidget>(d, "TabPanel1")->setCurrentIndex(4);
            auto *test = ctl<QPushButton>(d, "prefExtraB1");
            QVERIFY(test->isVisible() && test->isEnabled());
            test->click();
            ctl<QPushButton>(d, "btnPrefCancel")->click();
        });
        // remove() returns true if there was a file and it is now gone, so one call both answers
        // the question and cleans up before a failed check leaves the slot.
        const bool written = QFile::remove(path);
        QVERIFY2(!written, qPrintable(path));
        // value() gives an empty text for an index outside the list. If no message came, the index
        // is -1 and the comparison fails with a readable report, where last() must not be called
        // on an empty list.
        QCOMPARE(messages_.value(messages_.size() - 1),
                 QStringLiteral("Query error (1): This query returns no rows; a look-up may only read, so it was not run."));
        delete Window1::existing();
        admin.execute(QStringLiteral("DROP TABLE prefs_live_q"));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the code moc
// generates for it has to be included below, after the class.
QTEST_MAIN(TestPrefsLive)
#include "test_prefs_live.moc"
