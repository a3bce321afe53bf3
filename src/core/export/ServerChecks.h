#pragma once
// What the program asks of a live MySQL or SSH server, behind one small
// interface: the preferences, the export and the extra-data window ask for a
// check, a login or a tunnel without knowing how the servers are reached;
// LiveServerChecks reaches them.

#include <QString>

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

struct AppState;
struct HeldConnection;
struct SshLink;

/// What a connection check found: nothing wrong, or which part failed and why.
struct CheckResult {
    enum class Failed { Nothing, MySql, Ssh };
    Failed failed = Failed::Nothing;
    /// Why, as the user reads it; empty when nothing failed.
    QString message = {};
    /// What the MySQL server entry reads once the check has begun: with SSH on
    /// the tunnel's end, else empty (the entry keeps what the user typed). The
    /// caller stores it.
    QString serverEntry = {};
    /// With getColumns, after a successful check: the table's columns outside
    /// its primary key, in order, each "name (type)". The caller stores them.
    std::optional<QStringList> columns = {};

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

    /// Checks the MySQL settings and the connection (through an SSH tunnel of
    /// its own when the settings ask for one), with getColumns reading the
    /// target table's columns. Opens and closes everything itself; changes
    /// nothing but the extra-data window's connection, when one is given: once
    /// the settings and the SSH step have passed, that connection is closed and
    /// let go of before the check connects.
    /// A MySQL server that asks for the password itself over TLS with a
    /// certificate nothing vouches for is shown to confirm, which may accept it
    /// (the user's own check in the preferences); without one it gets nothing.
    virtual CheckResult chkMySQL(const AppState &state, bool getColumns, HeldConnection *extraData = nullptr,
                                 const HostKeyConfirm &confirm = {}) = 0;

    /// Logs in to the SSH server of state.SSH. keep none: a login test, nothing
    /// is kept. Otherwise the session goes into *keep, replacing what it held,
    /// and with makeTunnel a tunnel to the MySQL server is started on it and
    /// kept there too; a failure leaves *keep as it was. "" on success, else
    /// the message to show.
    virtual QString chkSSH(const AppState &state, SshLink *keep, bool makeTunnel,
                           const HostKeyConfirm &confirm = {}) = 0;

    /// Tries one statement of an extra data field against the stored MySQL
    /// settings, changing nothing; returns the one message to show.
    virtual QString testQuery(const AppState &state, const QString &statement) = 0;

    /// Where the MySQL servers' accepted TLS certificates are kept; empty when
    /// none are (then only the computer's certificate authorities vouch).
    virtual QString certificateFile() const { return QString(); }
};
