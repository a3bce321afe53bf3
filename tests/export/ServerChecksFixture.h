#pragma once
// A fixture for the checks against the real test servers: settings that point
// at them, a known-hosts file of the test's own, an admin connection to look
// behind the scenes, and counters of what the process holds open.

#include "app/AppState.h"
#include "export/KnownHosts.h"
#include "export/LiveServerChecks.h"
#include "export/MySqlClient.h"
#include "export/SshTunnel.h"
#include "tests/common/LiveServers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace checks {

inline QString randomTag()
{
    return QString::number(QRandomGenerator::global()->generate64(), 36).left(8);
}

/// A socket listening on 127.0.0.1 (port 0: any free one) that never accepts
/// or answers; the kernel still completes TCP handshakes into its backlog.
struct Listener {
    int fd = -1;
    int port = 0;
    explicit Listener(int wanted = 0, in_addr_t address = htonl(INADDR_LOOPBACK))
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = address;
        a.sin_port = htons(quint16(wanted));
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
            ::close(fd);
            fd = -1;
            return;
        }
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool ok() const { return fd >= 0; }
    /// Connections waiting in the backlog (accepted here, then closed).
    int pending() const
    {
        int n = 0;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0)
                return n;
            const int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                return n;
            ::close(c);
            ++n;
        }
    }
};

/// A port on which nothing listens at the moment.
inline int closedPort()
{
    Listener l;
    return l.port; // closed again when l goes
}

/// True when something accepts TCP connections at address:port.
inline bool accepts(const char *address, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    ::inet_pton(AF_INET, address, &a.sin_addr);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

inline int countEntries(const char *dir) { return int(QDir(QString::fromLatin1(dir)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size()); }
/// Open descriptors (sockets included) and threads of this process.
inline int openFds() { return countEntries("/proc/self/fd"); }
inline int threads() { return countEntries("/proc/self/task"); }

/// The test sshd's host key as "type base64" from its .pub file.
inline std::pair<QString, QByteArray> serverHostKey()
{
    QFile f(live::env("DL_TEST_SSH_HOST_KEY"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> parts = f.readAll().simplified().split(' ');
    if (parts.size() < 2)
        return {};
    return {QString::fromLatin1(parts[0]), QByteArray::fromBase64(parts[1])};
}

class ServerChecksTest : public ::testing::Test {
protected:
    // A MySQL user of this test binary's own, with a password that breaks
    // careless quoting, so that its connections can be counted on the server.
    static inline QString user;
    static inline QString password;
    static inline QString table;

    static void SetUpTestSuite()
    {
        if (!live::haveMySql())
            return;
        user = QStringLiteral("dl chk'%1").arg(randomTag());
        password = QStringLiteral("p:a'ss\"wo\\rd with blanks");
        table = QStringLiteral("chk_%1").arg(randomTag());
        MySqlClient admin;
        ASSERT_TRUE(admin.connect(live::mysqlAdmin())) << qPrintable(admin.errorMessage());
        const QString account = admin.quoteString(user) + QStringLiteral("@'127.0.0.1'");
        ASSERT_TRUE(admin.execute(QStringLiteral("CREATE USER %1 IDENTIFIED BY %2").arg(account, admin.quoteString(password))))
            << qPrintable(admin.errorMessage());
        ASSERT_TRUE(admin.execute(QStringLiteral("GRANT ALL ON `dltest`.* TO %1").arg(account)));
        ASSERT_TRUE(admin.execute(QStringLiteral("CREATE TABLE dltest.%1 (id INT AUTO_INCREMENT PRIMARY KEY, "
                                                 "title VARCHAR(255), hours DECIMAL(5,2)) ENGINE=InnoDB")
                                      .arg(MySqlClient::quoteIdentifier(table))))
            << qPrintable(admin.errorMessage());
    }
    static void TearDownTestSuite()
    {
        if (!live::haveMySql() || user.isEmpty())
            return;
        MySqlClient admin;
        if (admin.connect(live::mysqlAdmin())) {
            admin.execute(QStringLiteral("DROP USER IF EXISTS %1@'127.0.0.1'").arg(admin.quoteString(user)));
            admin.execute(QStringLiteral("DROP TABLE IF EXISTS dltest.%1").arg(MySqlClient::quoteIdentifier(table)));
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ServerCheckOptions o;
        const QString file = knownHostsFile();
        o.knownHostsFile = [file] { return file; };
        o.sshTimeoutMs = 3000;
        o.mysqlConnectTimeout = 5;
        o.mysqlReadTimeout = 10;
        checks = std::make_unique<LiveServerChecks>(o);
        state.MySQL = {live::env("DL_TEST_MYSQL_HOST"), live::env("DL_TEST_MYSQL_PORT"), user, password,
                       live::env("DL_TEST_MYSQL_DATABASE"), table, QStringLiteral("0")};
        state.SSH = {live::env("DL_TEST_SSH_HOST"), live::env("DL_TEST_SSH_PORT"), live::env("DL_TEST_SSH_USER"),
                     live::env("DL_TEST_SSH_PASSWORD"), QStringLiteral("0"), QString()};
        state.MySQLtable = {QStringLiteral("old (int)")};
    }

    QString knownHostsFile() const { return dir.filePath(QStringLiteral("dlpro-known-hosts")); }

    /// Records the test sshd's real key for a port, as an accepted test would.
    void trustServer(int port = 0)
    {
        const auto [type, key] = serverHostKey();
        ASSERT_FALSE(key.isEmpty());
        KnownHosts k(knownHostsFile());
        ASSERT_TRUE(k.add(live::env("DL_TEST_SSH_HOST"), port ? port : live::sshPort(), type, key));
    }
    void trustAllServers()
    {
        trustServer(live::sshPort());
        trustServer(live::env("DL_TEST_SSH_PUBKEY_ONLY_PORT").toInt());
        trustServer(live::env("DL_TEST_SSH_NO_FORWARD_PORT").toInt());
    }

    void useSsh(int sshPort = 0)
    {
        state.MySQL[0] = QStringLiteral("db.example.invalid");
        state.MySQL[6] = QStringLiteral("1");
        if (sshPort)
            state.SSH[1] = QString::number(sshPort);
    }

    /// Connections of this test's MySQL user that the server still holds; waits
    /// a little, as the server notices a closed connection a moment later.
    static int serverConnections()
    {
        MySqlClient admin;
        if (!admin.connect(live::mysqlAdmin()))
            return -1;
        int n = -1;
        for (int i = 0; i < 40; ++i) {
            const auto r = admin.select(QStringLiteral("SELECT COUNT(*) AS n FROM information_schema.processlist WHERE user = ?"), {user});
            if (!r)
                return -1;
            n = r->text(0, QStringLiteral("n")).toInt();
            if (n == 0)
                break;
            QThread::msleep(50);
        }
        return n;
    }

    QTemporaryDir dir;
    std::unique_ptr<LiveServerChecks> checks;
    AppState state;
};

} // namespace checks
