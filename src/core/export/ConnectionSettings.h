#pragma once
// Reading the MySQL and SSH settings the same way everywhere a connection is
// made (checks, export, extra-data window), and the one SSH teardown.

#include "core/sql/MySqlClient.h"

#include <QString>
#include <QStringList>

struct AppState;

/// The whole-number part of a port text's numeric value ("3306", "3306.9",
/// "3306abc" give 3306); 0 when that is no port (outside 1..65535, or no number).
int portNumber(const QString &text);
/// The use-SSH flag of the MySQL settings is on, as the preferences show it.
bool mysqlUsesSsh(const AppState &state);
/// Where a MySQL connection of the settings goes: the MySQL server and port,
/// or the local end of the tunnel in state.SSHtunnel when SSH is on; user,
/// password and database from the settings.
MySqlConnectOptions mysqlConnectOptions(const AppState &state);
/// Stops the SSH connection opened by chkSSH(true, true): the tunnel is
/// cancelled (the stopped object stays in SSHtunnel), the session disconnected
/// and SSHsession set to none.
void stopSsh(AppState &state);
