#pragma once
// The MySQL connection as every operation makes it (checks, export, the
// extra-data window): reading the MySQL and SSH settings the same way
// everywhere, the live connections an operation holds with the one SSH
// teardown, the extra-data window's connection, and what its fields' queries
// and rows give.

#include "core/sql/MySqlClient.h"
#include "core/sql/SqlText.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct AppState;
class ServerChecks;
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
/// Connects db with options (made by mysqlConnectOptions) as every operation
/// does: a direct connection goes to a server that shows the certificate the
/// user accepted for it in certificateFile, if any; a server that asks for the
/// password over TLS with a certificate nothing vouches for is shown to
/// confirm, if given, and what it accepts is recorded there. "" on success,
/// else the message to show.
QString connectMySql(MySqlClient &db, MySqlConnectOptions options, const SshLink &link,
                     const QString &certificateFile, const std::function<bool(const QString &, int, const QString &)> &confirm = {});

// The extra-data window's connection, held by the window while it is open.

/// Opens the SSH tunnel when the settings ask for one, then connects; both are
/// kept in `into`. "" on success, else the message to show (after a failed
/// connect `into` holds no connection, but the tunnel stays until closed).
QString openExtraDataConnection(const AppState &state, ServerChecks &checks, HeldConnection &into);

/// Closes the connection and stops the SSH link; touches only what is there.
void closeExtraDataConnection(HeldConnection &connection);

// The extra data fields of the MySQL export: what their data text is and how a
// value is picked from it.

/// The shown text of a query row: id, " - " and text. Popup 1 always shows the
/// separator; popups 2 and 3 show the id alone when the text is empty.
QString queryRowText(int popup, const QString &id, const QString &text);

/// The id of a static row: its text before the first " - ", trimmed.
QString idOfStaticRow(const QString &rowText);

/// The chosen id of a query row: the id as read, without white space at either end.
QString idOfQueryRow(const QString &id);

/// Runs the query of an extra data field on the window's connection: the ids go
/// into its placeholders as the session reads quotes at this moment (its
/// sql_mode), and the query runs read-only, so that opening the window never
/// changes the database. nullopt on failure, the reason in db.errorMessage().
std::optional<MySqlResult> runExtraDataQuery(MySqlClient &db, const QString &query, const QList<Placeholder> &ids);
