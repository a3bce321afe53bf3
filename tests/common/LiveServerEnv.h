#pragma once
// Where the throwaway MariaDB and OpenSSH servers of scripts/test-servers.sh
// listen, read from its DL_TEST_* variables (tests and the benchmark).

#include "export/MySqlClient.h"

#include <QString>
#include <QtGlobal>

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

} // namespace live
