// The SSH login, the host-key record and the tunnel against the test sshd
// and the test MariaDB behind it.

#include "tests/common/MappingText.h"
#include "ServerChecksFixture.h"

#include "core/texts/AppTexts.h"
#include "core/export/Connections.h"
#include "core/ssh/SshSession.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <optional>

#include <sys/resource.h>

using checks::ServerChecksTest;

namespace {

QString sshLog()
{
    QFile f(live::env("DL_TEST_SSH_LOG"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST_F(ServerChecksTest, SshLoginResults)
{
    DL_REQUIRE_SSH();
    trustAllServers();
    struct Case {
        const char *name;
        int entry;
        QString value;
        QString expected;
    };
    const QList<Case> cases = {
        {"login works", 0, live::env("DL_TEST_SSH_HOST"), QString()},
        {"wrong password", 3, QStringLiteral("wrong password"), AppTexts::ltErrorSSH7()},
        {"unknown user", 2, QStringLiteral("nobody-") + checks::randomTag(), AppTexts::ltErrorSSH7()},
        {"user name empty", 2, QString(), AppTexts::ltErrorSSH3()},
        {"password empty", 3, QString(), AppTexts::ltErrorSSH4()},
        {"public-key login only", 1, live::env("DL_TEST_SSH_PUBKEY_ONLY_PORT"), AppTexts::ltErrorSSH8()},
        {"nothing listens", 1, QString::number(checks::closedPort()), AppTexts::ltErrorSSH5()},
        {"name does not resolve", 0, QStringLiteral("no-such-host.invalid"), AppTexts::ltErrorSSH5()},
    };
    const int fds = checks::openFds();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        setValue(state.SSH, c.entry, c.value);
        // Kept or not, a failed login leaves the holder's link as it was.
        SshLink kept;
        EXPECT_EQ(checks->chkSSH(state, nullptr, false), c.expected);
        EXPECT_EQ(checks->chkSSH(state, &kept, false), c.expected);
        EXPECT_EQ(kept.isOpen(), c.expected.isEmpty());
        EXPECT_FALSE(kept.tunnel);
        kept.stop();
        EXPECT_EQ(checks::openFds(), fds); // the session's socket is closed on every way out
    }
}

// A server that hangs up on a refused password instead of answering it: the
// login failed all the same, and says so.
TEST_F(ServerChecksTest, ALoginEndedByTheServerIsAFailedLogin)
{
    DL_REQUIRE_SSH();
    const QString port = live::env("DL_TEST_SSH_ONE_TRY_PORT");
    if (port.isEmpty())
        GTEST_SKIP() << "no SSH server that allows one password try";
    trustServer(port.toInt());
    state.SSH.port = port;
    EXPECT_EQ(checks->chkSSH(state, nullptr, false), QString());   // the right password still logs in
    state.SSH.password = QStringLiteral("wrong password");
    SshLink kept;
    EXPECT_EQ(checks->chkSSH(state, &kept, false), AppTexts::ltErrorSSH7());
    EXPECT_FALSE(kept.isOpen());
}

TEST_F(ServerChecksTest, SilentServerTimesOut)
{
    DL_REQUIRE_SSH();
    SilentListener silent;
    ASSERT_TRUE(silent.ok());
    state.SSH.port = QString::number(silent.port());
    EXPECT_EQ(checks->chkSSH(state, nullptr, false), AppTexts::ltErrorSSH6() + QStringLiteral(" (-9)"));
    state.MySQL.useSsh = QStringLiteral("1");
    EXPECT_EQ(checks->chkMySQL(state, true).text(), QStringLiteral("SSH: ") + AppTexts::ltErrorSSH6() + QStringLiteral(" (-9)"));
}

TEST_F(ServerChecksTest, UnknownHostKeyIsAcceptedOnlyWhenConfirmed)
{
    DL_REQUIRE_SSH();
    const auto [type, key] = live::testHostKey();
    const QString fingerprint = KnownHosts::fingerprint(key);
    const QString host = live::env("DL_TEST_SSH_HOST");
    const int port = live::sshPort();
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^SHA256:[A-Za-z0-9+/]{43}$")).match(fingerprint).hasMatch());

    const QString unknown = QStringLiteral("The SSH server %1 (port %2) is not known yet; its host key fingerprint is %3. "
                                           "Use \"Test connection\" on the SSH tab to check the fingerprint and accept it.")
                                .arg(host)
                                .arg(port)
                                .arg(fingerprint);
    // The export and query paths never ask.
    SshLink kept;
    EXPECT_EQ(checks->chkSSH(state, &kept, true), unknown);
    EXPECT_FALSE(kept.isOpen());
    EXPECT_EQ(checks->chkMySQL(state, true).text(), QString()); // SSH off: not concerned
    state.MySQL.useSsh = QStringLiteral("1");
    EXPECT_EQ(checks->chkMySQL(state, true).text(), QStringLiteral("SSH: ") + unknown);
    EXPECT_EQ(checks->testQuery(state, QStringLiteral("select 1 from dual")), unknown);

    int asked = 0;
    auto answer = [&](bool yes) {
        return [&, yes](const QString &h, int p, const QString &fp) {
            ++asked;
            EXPECT_EQ(h, host);
            EXPECT_EQ(p, port);
            EXPECT_EQ(fp, fingerprint);
            return yes;
        };
    };
    EXPECT_EQ(checks->chkSSH(state, nullptr, false, answer(false)),
              QStringLiteral("The host key of the SSH server %1 (port %2) was not accepted (%3).").arg(host).arg(port).arg(fingerprint));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(KnownHosts(knownHostsFile()).check(host, port, type, key), KnownHosts::Match::Unknown);

    EXPECT_EQ(checks->chkSSH(state, nullptr, false, answer(true)), QString());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(KnownHosts(knownHostsFile()).check(host, port, type, key), KnownHosts::Match::Known);
    EXPECT_EQ(QFile(knownHostsFile()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    // Known now: no more questions, and the other paths pass.
    EXPECT_EQ(checks->chkSSH(state, nullptr, false, answer(false)), QString());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(checks->chkMySQL(state, true).text(), QString());
    // The record is per port: the same host on another port is another server.
    state.SSH.port = live::env("DL_TEST_SSH_PUBKEY_ONLY_PORT");
    EXPECT_TRUE(checks->chkSSH(state, nullptr, false).startsWith(QStringLiteral("The SSH server ")));
}

TEST_F(ServerChecksTest, ChangedHostKeyIsRefusedBeforeTheUserNameIsSent)
{
    DL_REQUIRE_SSH();
    const auto [type, key] = live::testHostKey();
    const QString host = live::env("DL_TEST_SSH_HOST");
    const int port = live::sshPort();
    // On record: another key of the same type (one byte differs at the end).
    QByteArray other = key;
    other[other.size() - 1] = char(other[other.size() - 1] ^ 0x5a);
    ASSERT_TRUE(KnownHosts(knownHostsFile()).add(host, port + 1, type, key));
    ASSERT_TRUE(KnownHosts(knownHostsFile()).add(host, port, type, other));

    const QString probeUser = QStringLiteral("dlprobe") + checks::randomTag();
    state.SSH.user = probeUser;
    int asked = 0;
    const QString expected =
        QStringLiteral("The host key of the SSH server %1 (port %2) has CHANGED; it now shows %3. "
                       "The connection was refused, as someone may be listening in. If the server's key "
                       "was replaced on purpose, delete line 2 of %4, the line that begins with [%1]:%2, "
                       "and test the connection again.")
            .arg(host)
            .arg(port)
            .arg(KnownHosts::fingerprint(key), QDir::toNativeSeparators(knownHostsFile()));
    EXPECT_EQ(checks->chkSSH(state, nullptr, false, [&](const QString &, int, const QString &) { return ++asked, true; }), expected);
    EXPECT_EQ(asked, 0); // never offered for acceptance
    state.MySQL.useSsh = QStringLiteral("1");
    EXPECT_EQ(checks->chkMySQL(state, true).text(), QStringLiteral("SSH: ") + expected);
    EXPECT_EQ(KnownHosts(knownHostsFile()).check(host, port, type, key), KnownHosts::Match::Changed);
    // A key of another type on record: the server offers none of that type.
    ASSERT_TRUE(QFile::remove(knownHostsFile()));
    ASSERT_TRUE(KnownHosts(knownHostsFile()).add(host, port + 1, type, key));
    ASSERT_TRUE(KnownHosts(knownHostsFile()).add(host, port, QStringLiteral("ssh-rsa"), QByteArray(279, 'k')));
    EXPECT_EQ(checks->chkSSH(state, nullptr, false, [&](const QString &, int, const QString &) { return ++asked, true; }),
              expected);
    EXPECT_EQ(asked, 0);

    // The server never heard the user name. The same probe with the right key
    // on record shows that the log would have told.
    QThread::msleep(300);
    EXPECT_FALSE(sshLog().contains(probeUser));
    SetUp();
    ASSERT_TRUE(QFile::remove(knownHostsFile()));
    trustServer();
    state.SSH.user = probeUser;
    EXPECT_EQ(checks->chkSSH(state, nullptr, false), AppTexts::ltErrorSSH7());
    bool logged = false;
    for (int i = 0; i < 40 && !logged; ++i, QThread::msleep(50))
        logged = sshLog().contains(probeUser);
    EXPECT_TRUE(logged);
}

TEST_F(ServerChecksTest, KeptSessionAndTunnel)
{
    DL_REQUIRE_SSH();
    trustServer();
    // A kept session without a tunnel.
    SshLink link;
    EXPECT_EQ(checks->chkSSH(state, &link, false), QString());
    ASSERT_TRUE(link.session);
    EXPECT_TRUE(link.session->isConnected());
    EXPECT_FALSE(link.tunnel);

    // A tunnel listens on 127.0.0.1 only, whatever the server setting says, and
    // it is listening when the check returns.
    state.MySQL.server = QStringLiteral("127.0.0.1");
    EXPECT_EQ(checks->chkSSH(state, &link, true), QString());
    ASSERT_TRUE(link.tunnel);
    const int port = link.tunnel->localPort();
    EXPECT_TRUE(link.tunnel->isRunning());
    EXPECT_TRUE(checks::accepts("127.0.0.1", port));
    EXPECT_FALSE(checks::accepts("127.0.0.2", port));
    MySqlClient db;
    MySqlConnectOptions o = live::mysqlUser();
    o.port = port;
    ASSERT_TRUE(db.connect(o)) << qPrintable(db.errorMessage());
    const QString emoji = QStringLiteral("\U0001F680 \u00fc");
    const auto r = db.select(QStringLiteral("SELECT ? AS v, @@port AS p"), {emoji});
    ASSERT_TRUE(r.has_value()) << qPrintable(db.errorMessage());
    EXPECT_EQ(r->text(0, "v"), emoji);
    EXPECT_EQ(r->text(0, "p").toInt(), live::mysqlPort());
    // Several connections at once, and cells larger than the SSH window both
    // ways, arrive whole.
    MySqlClient second;
    ASSERT_TRUE(second.connect(o)) << qPrintable(second.errorMessage());
    QString big;
    for (int i = 0; big.size() < 3 * 1024 * 1024; ++i)
        big += QString::number(i) + QStringLiteral(" é😀 ");
    const auto echoed = db.select(QStringLiteral("SELECT ? AS v, CONNECTION_ID() AS c"), {big});
    const auto other = second.select(QStringLiteral("SELECT CONNECTION_ID() AS c"));
    ASSERT_TRUE(echoed.has_value()) << qPrintable(db.errorMessage());
    ASSERT_TRUE(other.has_value()) << qPrintable(second.errorMessage());
    EXPECT_TRUE(echoed->text(0, "v") == big);
    EXPECT_NE(echoed->text(0, "c"), other->text(0, "c"));
    EXPECT_GE(link.tunnel->connectionsAccepted(), 2);
    db.close();
    second.close();

    auto tunnel = link.tunnel;
    link.stop();
    EXPECT_FALSE(link.session);
    EXPECT_EQ(link.tunnel, tunnel); // kept, stopped
    EXPECT_FALSE(tunnel->isRunning());
    EXPECT_FALSE(checks::accepts("127.0.0.1", port));
}

TEST_F(ServerChecksTest, CheckThroughTheTunnelLeavesNothingBehind)
{
    DL_REQUIRE_SSH();
    trustAllServers();
    useSsh();
    EXPECT_EQ(checks->chkMySQL(state, true).text(), QString()); // warms up what the libraries keep for good
    const int fds = checks::openFds();
    const int threads = checks::threads();

    // The server setting names no reachable host: the columns came through the tunnel.
    const CheckResult passed = checks->chkMySQL(state, true);
    EXPECT_EQ(passed.text(), QString());
    EXPECT_EQ(passed.columns, QStringList({QStringLiteral("title (varchar(255))"), QStringLiteral("hours (decimal(5,2))")}));
    EXPECT_EQ(passed.serverEntry, QStringLiteral("127.0.0.1"));
    // The check's own tunnel is gone: no listener, no relay thread, no session socket.
    EXPECT_EQ(checks::openFds(), fds);
    EXPECT_EQ(checks::threads(), threads);
    EXPECT_EQ(serverConnections(), 0);

    // Every way out after the tunnel was made tears it down the same way.
    struct Case {
        const char *name;
        std::function<void()> change;
        QString expectedStart;
    };
    const QString account = QStringLiteral("'%1'@'127.0.0.1'").arg(user);
    const QList<Case> cases = {
        {"wrong MySQL password", [&] { state.MySQL.password += QStringLiteral("x"); },
         QStringLiteral("Access denied for user %1 (using password: YES)").arg(account)},
        {"missing table", [&] { state.MySQL.table = QStringLiteral("no_such_table"); },
         QStringLiteral("Table '%1.no_such_table' doesn't exist").arg(live::mysqlUser().database)},
        {"forwarding refused", [&] { state.SSH.port = live::env("DL_TEST_SSH_NO_FORWARD_PORT"); },
         QStringLiteral("SSH: The SSH server refused to forward the connection to 127.0.0.1 port %1 (").arg(live::mysqlPort())},
        {"SSH password wrong", [&] { state.SSH.password += QStringLiteral("x"); }, QStringLiteral("SSH: ") + AppTexts::ltErrorSSH7()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        useSsh();
        c.change();
        auto held = std::make_shared<MySqlClient>();
        HeldConnection extraData;
        extraData.db = held;
        const CheckResult checked = checks->chkMySQL(state, true, &extraData);
        const QString result = checked.text();
        EXPECT_TRUE(result.startsWith(c.expectedStart)) << qPrintable(result);
        EXPECT_FALSE(checked.columns);
        if (result.startsWith(QStringLiteral("SSH: ") + AppTexts::ltErrorSSH7())) {
            EXPECT_EQ(extraData.db, held); // the SSH step failed: untouched
        } else {
            EXPECT_FALSE(extraData.db);
        }
        EXPECT_EQ(checks::openFds(), fds);
        EXPECT_EQ(checks::threads(), threads);
        EXPECT_EQ(serverConnections(), 0);
    }
}

TEST_F(ServerChecksTest, AnotherProgramOnTheUsualPortReceivesNothing)
{
    DL_REQUIRE_SSH();
    trustServer();
    // Hold 33070 ourselves. The tunnels of the tests running beside this one
    // take it for a moment when it is free, so wait for it; a program that keeps
    // it all along holds it through this test too, and the tunnel must still not
    // use it.
    std::optional<SilentListener> squatter;
    QElapsedTimer waited;
    waited.start();
    for (squatter.emplace(33070); !squatter->ok() && waited.elapsed() < 30000; squatter.emplace(33070))
        QThread::msleep(50);
    if (!squatter->ok())
        std::fprintf(stderr, "note: port 33070 is held by another program already\n");
    useSsh();
    SshLink link;
    EXPECT_EQ(checks->chkSSH(state, &link, true), QString());
    ASSERT_TRUE(link.tunnel);
    EXPECT_NE(link.tunnel->localPort(), 33070);
    EXPECT_EQ(checks->chkMySQL(state, true).text(), QString());
    EXPECT_EQ(checks->testQuery(state, QStringLiteral("select title from %1").arg(MySqlClient::quoteIdentifier(table))),
              AppTexts::ltPanelTab4Msg2());
    if (squatter->ok()) {
        EXPECT_EQ(squatter->pending(), 0);
    }
    link.stop();
}

TEST_F(ServerChecksTest, QueryTestThroughTheTunnel)
{
    DL_REQUIRE_SSH();
    trustAllServers();
    useSsh();
    const int fds = checks::openFds();
    EXPECT_EQ(checks->testQuery(state, QStringLiteral("select title from %1").arg(MySqlClient::quoteIdentifier(table))),
              AppTexts::ltPanelTab4Msg2());
    // A statement that returns no rows is no look-up: refused before it runs.
    EXPECT_EQ(checks->testQuery(state, QStringLiteral("delete from %1").arg(MySqlClient::quoteIdentifier(table))),
              AppTexts::ltPanelTab4Msg1() + QStringLiteral(" (1): ") + AppTexts::ltErrorLookupWrites());
    state.SSH.password = QStringLiteral("wrong");
    EXPECT_EQ(checks->testQuery(state, QStringLiteral("select 1 from dual")), AppTexts::ltErrorSSH7());
    SetUp();
    useSsh(live::env("DL_TEST_SSH_NO_FORWARD_PORT").toInt());
    EXPECT_TRUE(checks->testQuery(state, QStringLiteral("select 1 from dual"))
                    .startsWith(AppTexts::ltPanelTab4Msg3() + QStringLiteral(" (1): The SSH server refused to forward")));
    EXPECT_EQ(checks::openFds(), fds);
    EXPECT_EQ(serverConnections(), 0);
}

// A tunnel that forwards nothing waits for its next connection without taking
// a processor, also once the server has closed the connection under it.
TEST_F(ServerChecksTest, IdleTunnelWaitsWithoutSpinning)
{
    DL_REQUIRE_SSH();
    const int port = live::env("DL_TEST_SSH_IDLE_CLOSE_PORT").toInt();
    if (port == 0)
        GTEST_SKIP() << "no SSH server that closes idle connections";
    trustServer(port);
    state.SSH.port = QString::number(port);
    state.MySQL.server = QStringLiteral("127.0.0.1");
    SshLink link;
    ASSERT_EQ(checks->chkSSH(state, &link, true), QString());
    ASSERT_TRUE(link.tunnel);
    // The server closes the connection a second after it was opened.
    QThread::msleep(2000);
    auto cpuSeconds = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
            + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    const double before = cpuSeconds();
    QThread::msleep(1500);
    // A relay that spins takes the whole 1.5 s.
    EXPECT_LT(cpuSeconds() - before, 0.5);
    // It has stopped, so that nothing connects to a tunnel that forwards nowhere.
    EXPECT_FALSE(link.tunnel->isRunning());
    link.stop();
}
