#pragma once
// What the program asks of a live MySQL or SSH server, behind one small
// interface: the real one talks to the servers, and the windows' tests put a
// stand-in in its place so that their own logic runs without a network.

#include <QString>

#include <functional>
#include <memory>

struct AppState;

/// What a connection check found: nothing wrong, or which part failed and why.
struct CheckResult {
    enum class Failed { Nothing, MySql, Ssh };
    Failed failed = Failed::Nothing;
    /// Why, as the user reads it; empty when nothing failed.
    QString message = {};

    bool ok() const { return failed == Failed::Nothing; }
    /// The text shown for the result: an SSH failure says that it is one.
    QString text() const { return failed == Failed::Ssh ? QStringLiteral("SSH: ") + message : message; }
};

/// Asked when an SSH server shows a host key that is not yet known: host, port
/// and the key's SHA-256 fingerprint; true accepts the key and remembers it. An
/// empty function never accepts (the export and query paths).
using HostKeyConfirm = std::function<bool(const QString &host, int port, const QString &fingerprint)>;

class ServerChecks {
public:
    virtual ~ServerChecks() = default;

    /// Checks the MySQL settings and the connection (through the SSH tunnel when
    /// the settings ask for one). With getColumns the target table's columns
    /// replace state.MySQLtable.
    virtual CheckResult chkMySQL(AppState &state, bool getColumns) = 0;

    /// Logs in to the SSH server of state.SSH. keepSession false: a login test,
    /// nothing is kept. keepSession true: the session is kept, and with
    /// makeTunnel a tunnel to the MySQL server is started. "" on success, else
    /// the message to show.
    virtual QString chkSSH(AppState &state, bool keepSession, bool makeTunnel,
                           const HostKeyConfirm &confirm = {}) = 0;

    /// Tries one statement of an extra data field against the stored MySQL
    /// settings, changing nothing; returns the one message to show.
    virtual QString testQuery(const AppState &state, const QString &statement) = 0;
};
