// App's connection checks with the real client, against the test servers:
// the known SSH host keys are kept beside the settings file.
#include "gui/App.h"
#include "core/export/Connections.h"
#include "core/sql/MySqlClient.h"
#include "core/ssh/SshTunnel.h"
#include "tests/common/LiveServerEnv.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

class TestAppChecks : public QObject {
    Q_OBJECT

private slots:
    void checksThroughApp()
    {
        if (!live::haveMySql() || !live::haveSsh())
            QSKIP("*** NO TEST MARIADB OR SSH SERVER: DL_TEST_* not set; run scripts/test.sh as root ***");
        const QString table = QStringLiteral("appchk_%1").arg(QRandomGenerator::global()->generate() % 1000000);
        MySqlClient admin;
        QVERIFY2(admin.connect(live::mysqlAdminOnTestDatabase()), qPrintable(admin.errorMessage()));
        QVERIFY(admin.execute(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, note TEXT)").arg(table)));

        QTemporaryDir dir;
        App app({.settingsPath = dir.filePath(QStringLiteral("cfg/dlpro-prefs.ini"))});
        app.MySQL = live::mysqlSettings(table);
        app.SSH = live::sshSettings();
        QCOMPARE(app.chkMySQL(true).text(), QString());
        QCOMPARE(app.MySQLtable, QStringList{QStringLiteral("note (text)")});

        // Through SSH: refused until the key is accepted from the SSH test.
        app.MySQL.useSsh = QStringLiteral("1");
        app.MySQL.server = QStringLiteral("db.example.invalid");
        app.MySQLtable.clear();
        QVERIFY(app.chkMySQL(true).text().startsWith(QStringLiteral("SSH: The SSH server ")));
        const QString knownHosts = dir.filePath(QStringLiteral("cfg/dlpro-known-hosts"));
        QVERIFY(!QFile::exists(knownHosts));
        QCOMPARE(app.chkSSH(nullptr, false, [](const QString &, int, const QString &) { return true; }), QString());
        QVERIFY(QFile::exists(knownHosts));
        QCOMPARE(app.chkMySQL(true).text(), QString());
        QCOMPARE(app.MySQLtable, QStringList{QStringLiteral("note (text)")});
        // With SSH on the server entry is the tunnel's end from now on.
        QCOMPARE(app.MySQL.server, QStringLiteral("127.0.0.1"));

        // What the export and the extra-data window do: open, connect, tear down.
        SshLink link;
        QCOMPARE(app.chkSSH(&link, true), QString());
        QVERIFY(link.tunnel && link.tunnel->isRunning());
        MySqlClient db;
        QVERIFY2(db.connect(mysqlConnectOptions(app, link)), qPrintable(db.errorMessage()));
        QVERIFY(db.execute(QStringLiteral("INSERT INTO %1 VALUES (?, ?)").arg(MySqlClient::quoteIdentifier(table)),
                           {1, QStringLiteral("\U0001F4C5 through the tunnel")}));
        db.close();
        link.stop();
        QVERIFY(!link.session);
        QVERIFY(!link.tunnel->isRunning());
        const auto rows = admin.select(QStringLiteral("SELECT note FROM %1").arg(table));
        QVERIFY(rows && rows->rowCount() == 1);
        QCOMPARE(rows->text(0, QStringLiteral("note")), QStringLiteral("\U0001F4C5 through the tunnel"));
        admin.execute(QStringLiteral("DROP TABLE %1").arg(table));
    }
};

QTEST_MAIN(TestAppChecks)
#include "test_appchecks.moc"
