#pragma once
// Reading the MySQL and SSH settings the same way everywhere a connection is
// made (checks, export, extra-data window), the live connections an operation
// holds, and the one SSH teardown.

#include "core/sql/MySqlClient.h"

#include <QString>
#include <QStringList>

#include <memory>

struct AppState;
class SshSession;
class SshTunnel;

/// A logged-in SSH session and the tunnel started on it, belonging to the
/// operation that opened them (a check, an export run, the extra-data window).
struct SshLink {
    std::shared_ptr<SshSession> session;
    /// The last tunnel made on a session of this link; kept, stopped, after stop().
    std::shared_ptr<SshTunnel> tunnel;

    bool isOpen() const { return bool(session); }
    /// Cancels the tunnel, disconnects the session and lets go of it; the
    /// stopped tunnel stays until the next one replaces it. Touches only what
    /// is there.
    void stop();
};

/// A MySQL connection and the SSH link it goes through, held by whoever opened
/// them for as long as they are needed.
struct HeldConnection {
    // In this order, so that the connection goes before its tunnel.
    SshLink ssh;
    std::shared_ptr<MySqlClient> db;
};

/// The whole-number part of a port text's numeric value ("3306", "3306.9",
/// "3306abc" give 3306); 0 when that is no port (outside 1..65535, or no number).
int portNumber(const QString &text);
/// The use-SSH flag of the MySQL settings is on, as the preferences show it.
bool mysqlUsesSsh(const AppState &state);
/// Where a MySQL connection of the settings goes: the MySQL server and port,
/// or the local end of the link's tunnel when SSH is on; user, password and
/// database from the settings.
MySqlConnectOptions mysqlConnectOptions(const AppState &state, const SshLink &link);
/// Why a connection of the settings failed, as the user reads it: the SSH
/// server's refusal to forward it when the tunnel met one, else the client's text.
QString connectFailureText(const MySqlClient &db, const SshLink &link);
