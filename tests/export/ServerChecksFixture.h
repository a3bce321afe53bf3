#pragma once
// A fixture for the checks against the real test servers: settings that point
// at them, a known-hosts file of the test's own, an admin connection to look
// behind the scenes, and counters of what the process holds open.

#include "core/settings/AppState.h"
#include "core/export/Connections.h"
#include "core/ssh/KnownHosts.h"
#include "core/export/LiveServerChecks.h"
#include "core/sql/MySqlClient.h"
#include "core/ssh/SshTunnel.h"
#include "tests/common/LiveMySqlUser.h"
#include "tests/common/LiveServers.h"
#include "tests/common/SilentListener.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace checks {

inline QString randomTag()
{
    return QString::number(QRandomGenerator::global()->generate64(), 36).left(8);
}

/// A port on which nothing listens at the moment.
inline int closedPort()
{
    SilentListener l;
    return l.port(); // closed again when l goes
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

class ServerChecksTest : public ::testing::Test {
protected:
    // A MySQL user of this test binary's own, with a name and a password that
    // break careless quoting, so that its connections can be counted on the server.
    static inline std::unique_ptr<live::OwnUser> ownUser;
    static inline QString user;
    static inline QString password;
    static inline QString table;

    static void SetUpTestSuite()
    {
        if (!live::haveMySql())
            return;
        ownUser = std::make_unique<live::OwnUser>(QStringLiteral("dl chk'%1").arg(randomTag()),
                                                  QStringLiteral("p:a'ss\"wo\\rd with blanks"));
        user = ownUser->name;
        password = ownUser->password;
        table = QStringLiteral("chk_%1").arg(randomTag());
        ASSERT_TRUE(ownUser->error.isEmpty()) << qPrintable(ownUser->error);
        MySqlClient admin;
        ASSERT_TRUE(admin.connect(live::mysqlAdmin())) << qPrintable(admin.errorMessage());
        ASSERT_TRUE(admin.execute(QStringLiteral("CREATE TABLE %1%2 (id INT AUTO_INCREMENT PRIMARY KEY, "
                                                 "title VARCHAR(255), hours DECIMAL(5,2)) ENGINE=InnoDB")
                                      .arg(live::dbPrefix(), MySqlClient::quoteIdentifier(table))))
            << qPrintable(admin.errorMessage());
    }
    static void TearDownTestSuite()
    {
        if (!ownUser)
            return;
        ownUser.reset();
        MySqlClient admin;
        if (admin.connect(live::mysqlAdmin()))
            admin.execute(QStringLiteral("DROP TABLE IF EXISTS %1%2").arg(live::dbPrefix(), MySqlClient::quoteIdentifier(table)));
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
        state.MySQL = live::mysqlSettings(table, user, password);
        state.SSH = live::sshSettings();
        state.MySQLtable = {QStringLiteral("old (int)")};
    }

    QString knownHostsFile() const { return dir.filePath(QStringLiteral("dlpro-known-hosts")); }

    /// Records the test sshd's real key for a port, as an accepted test would.
    void trustServer(int port = 0)
    {
        const QString error = live::recordTestHostKey(knownHostsFile(), port ? port : live::sshPort());
        ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    }
    void trustAllServers()
    {
        trustServer(live::sshPort());
        trustServer(live::env("DL_TEST_SSH_PUBKEY_ONLY_PORT").toInt());
        trustServer(live::env("DL_TEST_SSH_NO_FORWARD_PORT").toInt());
    }

    void useSsh(int sshPort = 0)
    {
        state.MySQL.server = QStringLiteral("db.example.invalid");
        state.MySQL.useSsh = QStringLiteral("1");
        if (sshPort)
            state.SSH.port = QString::number(sshPort);
    }

    /// Connections of this test's MySQL user that the server still holds; waits
    /// a little, as the server notices a closed connection a moment later.
    static int serverConnections() { return ownUser ? ownUser->openConnections() : -1; }

    QTemporaryDir dir;
    std::unique_ptr<LiveServerChecks> checks;
    AppState state;
};

} // namespace checks
