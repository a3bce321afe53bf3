#pragma once
// Where the throwaway MariaDB and OpenSSH servers of scripts/test-servers.sh
// listen, read from its DL_TEST_* variables (tests and the benchmarks), and the
// settings that point at them: read in one place, so that a renamed variable
// or a new setting reaches every program that talks to the servers.

#include "core/ssh/KnownHosts.h"
#include "core/sql/MySqlClient.h"
#include "core/settings/Settings.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>

namespace live {

inline QString env(const char *name) { return qEnvironmentVariable(name); }

inline bool haveMySql() { return qEnvironmentVariableIsSet("DL_TEST_MYSQL_PORT"); }
inline bool haveSsh() { return qEnvironmentVariableIsSet("DL_TEST_SSH_PORT"); }

inline int mysqlPort() { return env("DL_TEST_MYSQL_PORT").toInt(); }
inline int sshPort() { return env("DL_TEST_SSH_PORT").toInt(); }

/// The test user on the test database.
inline MySqlConnectOptions mysqlUser()
{
    MySqlConnectOptions o;
    o.host = env("DL_TEST_MYSQL_HOST");
    o.port = mysqlPort();
    o.user = env("DL_TEST_MYSQL_USER");
    o.password = env("DL_TEST_MYSQL_PASSWORD");
    o.database = env("DL_TEST_MYSQL_DATABASE");
    o.connectTimeout = 10;
    o.readTimeout = 30;
    o.writeTimeout = 30;
    return o;
}

/// A user with every right, for setting up and looking behind the scenes.
inline MySqlConnectOptions mysqlAdmin()
{
    MySqlConnectOptions o = mysqlUser();
    o.user = env("DL_TEST_MYSQL_ADMIN_USER");
    o.password = env("DL_TEST_MYSQL_ADMIN_PASSWORD");
    o.database.clear();
    return o;
}

/// The admin on the test database, for statements that name tables bare.
inline MySqlConnectOptions mysqlAdminOnTestDatabase()
{
    MySqlConnectOptions o = mysqlAdmin();
    o.database = mysqlUser().database;
    return o;
}

/// The test database's name, quoted, with a "." after it: the admin connection
/// has no default database.
inline QString dbPrefix()
{
    return MySqlClient::quoteIdentifier(mysqlUser().database) + QLatin1Char('.');
}

/// The MySQL settings (AppState::MySQL) for `table` on the test server, SSH off,
/// as `user` (the test user unless told).
inline MySqlSettings mysqlSettings(const QString &table, const QString &user, const QString &password)
{
    return {env("DL_TEST_MYSQL_HOST"), QString::number(mysqlPort()), user, password, mysqlUser().database, table,
            QStringLiteral("0")};
}
inline MySqlSettings mysqlSettings(const QString &table)
{
    return mysqlSettings(table, env("DL_TEST_MYSQL_USER"), env("DL_TEST_MYSQL_PASSWORD"));
}

/// The SSH settings (AppState::SSH) of the test sshd that logs in by password.
inline SshSettings sshSettings()
{
    return {env("DL_TEST_SSH_HOST"), QString::number(sshPort()), env("DL_TEST_SSH_USER"), env("DL_TEST_SSH_PASSWORD"),
            QStringLiteral("0"), QString()};
}

/// The test sshd's host key from its .pub file: its type and its bytes (both
/// empty when the file cannot be read). Every test sshd shares this key.
inline std::pair<QString, QByteArray> testHostKey()
{
    QFile f(env("DL_TEST_SSH_HOST_KEY"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> parts = f.readAll().simplified().split(' ');
    if (parts.size() < 2)
        return {};
    return {QString::fromLatin1(parts[0]), QByteArray::fromBase64(parts[1])};
}

/// Records the test sshd's key for `port` in the known-hosts file at `path`, as
/// an accepted first login would, so that roads that never ask can log in.
/// "" when recorded, else why not.
inline QString recordTestHostKey(const QString &path, int port = sshPort())
{
    const auto [type, key] = testHostKey();
    if (key.isEmpty())
        return QStringLiteral("no readable host key in \"%1\"").arg(env("DL_TEST_SSH_HOST_KEY"));
    KnownHosts known(path);
    if (!known.add(env("DL_TEST_SSH_HOST"), port, type, key))
        return known.error();
    return QString();
}

} // namespace live
