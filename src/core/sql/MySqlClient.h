#pragma once
// Our own small MySQL client over MariaDB Connector/C: one connection, closed
// on every way out. Always TCP to the given host and port, TLS whenever the
// server offers it, utf8mb4, no LOCAL INFILE, one statement per call; values
// are bound, never pasted into SQL.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

struct st_mysql;
struct st_mysql_stmt;
class MySqlStatement;

/// Where and as whom to connect, and how long to wait for each step.
struct MySqlConnectOptions {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString database;
    /// Seconds for the TCP connection and the server's greeting.
    int connectTimeout = 30;
    /// Seconds a single read or write may wait for the server (a query's answer).
    int readTimeout = 60;
    int writeTimeout = 60;
    /// Something else vouches for the machine at host and port (the SSH host
    /// key, when the connection goes through the tunnel to the server's own
    /// loopback address): no certificate needs to.
    bool hostVouched = false;
    /// The server's TLS certificate (DER) as the user accepted it for this host
    /// and port; empty when none was. With one, the server must show it.
    QByteArray acceptedCertificate;
};

/// The rows of a SELECT, read whole. A NULL cell stays apart from "".
class MySqlResult {
public:
    const QStringList &columns() const { return m_columns; }
    int rowCount() const { return int(m_rows.size()); }
    /// Position of a column by name (case-insensitive, as the server treats
    /// names); -1 when there is none.
    int columnIndex(const QString &name) const;
    /// The cell, or nullopt for NULL (and for an unknown column).
    std::optional<QString> value(int row, const QString &column) const;
    std::optional<QString> value(int row, int column) const;
    /// The cell as text; NULL reads as "".
    QString text(int row, const QString &column) const { return value(row, column).value_or(QString()); }
    bool isNull(int row, const QString &column) const { return !value(row, column).has_value(); }

private:
    friend class MySqlClient;
    QStringList m_columns;
    QList<QList<std::optional<QString>>> m_rows;
};

class MySqlClient {
public:
    MySqlClient();
    ~MySqlClient();
    MySqlClient(const MySqlClient &) = delete;
    MySqlClient &operator=(const MySqlClient &) = delete;

    /// Connects (closing any earlier connection first). False with the reason
    /// in errorMessage(). The password goes to the server and nowhere else.
    bool connect(const MySqlConnectOptions &options);
    bool isOpen() const { return m_db != nullptr; }
    /// Ends the connection; harmless when none is open.
    void close();

    /// Runs one statement that returns no rows (a result, if any, is read and
    /// dropped). Values, if given, are bound to its "?" markers: a null
    /// QVariant is NULL, integers and doubles go as numbers, the rest as text.
    bool execute(const QString &sql, const QList<QVariant> &values = {});
    /// Runs one query and reads its rows; nullopt on failure (errorMessage()).
    std::optional<MySqlResult> select(const QString &sql, const QList<QVariant> &values = {});
    /// Runs one query of someone else's making (a settings file's) in a
    /// read-only transaction that is rolled back at its end, so that nothing it
    /// calls (a stored function, a trigger) can change the database; a write is
    /// refused by the server and comes back as the failure. A statement that
    /// returns no rows (INTO OUTFILE, INTO DUMPFILE, INTO a variable, anything
    /// but a query) is refused before it runs: the server tells that when it
    /// prepares the statement. nullopt on failure.
    std::optional<MySqlResult> selectReadOnly(const QString &sql);
    /// Prepares one statement to be run many times with new values (one insert
    /// per row without parsing it again); nullptr on failure (errorMessage()).
    /// The statement must not outlive the connection.
    std::unique_ptr<MySqlStatement> prepare(const QString &sql);
    /// Rows changed by the last execute().
    quint64 affectedRows() const { return m_affectedRows; }
    /// The server's version as a number (10.11.6 is 101106); 0 when not connected.
    unsigned long serverVersion() const;

    /// The login methods a connection follows. Those that prove the password
    /// without sending it always; those that hand it over only on a connection
    /// whose other end is known to be the server (see connect()). A server that
    /// asks for another one, in its greeting or later, gets no password, and
    /// the failure names the method.
    static QStringList allowedLoginMethods();

    /// Why the last connect() did not send the password, or refused the server:
    /// what the server's identity lacked.
    enum class IdentityProblem {
        None,
        /// The password was asked for on a connection without TLS.
        NoTls,
        /// Its certificate is vouched for by no certificate authority of this
        /// computer for the host's name or address, nor was it accepted.
        NotVouched,
        /// It showed a certificate other than the one accepted for it.
        Changed,
        /// A certificate was accepted for it, but it offers no TLS.
        TlsGone
    };
    IdentityProblem identityProblem() const { return m_identityProblem; }
    /// The certificate (DER) the server showed in the last connect(); empty
    /// without TLS.
    QByteArray serverCertificate() const { return m_serverCertificate; }
    /// Whether the open connection is encrypted with TLS.
    bool usesTls() const;
    /// A certificate's SHA-256 fingerprint as OpenSSL shows it: hex pairs
    /// joined by colons.
    static QString certificateFingerprint(const QByteArray &der);
    /// Whether a failure with this number means that no answer came for a
    /// statement that may have reached the server (the connection was lost,
    /// or the server broke the statement off): whether it took effect is not known.
    static bool outcomeUnknown(unsigned errorNumber);

    /// The last failure: the server's or the client's text, and its number;
    /// empty and 0 after a success.
    QString errorMessage() const { return m_errorMessage; }
    unsigned errorNumber() const { return m_errorNumber; }
    bool error() const { return m_errorNumber != 0 || !m_errorMessage.isEmpty(); }

    /// A name as a quoted identifier: in backquotes, a backquote inside doubled.
    static QString quoteIdentifier(const QString &name);
    /// A text as a single-quoted string literal, escaped as the client library
    /// escapes it for the connection's session (escapeStringContents).
    QString quoteString(const QString &text) const;

private:
    bool fail(const QString &message, unsigned number);
    bool takeError();
    void clearError();
    std::optional<MySqlResult> runPrepared(const QString &sql, const QList<QVariant> &values, bool wantRows);

    st_mysql *m_db = nullptr;
    IdentityProblem m_identityProblem = IdentityProblem::None;
    QByteArray m_serverCertificate;
    QString m_errorMessage;
    unsigned m_errorNumber = 0;
    quint64 m_affectedRows = 0;
};

/// A prepared statement of a MySqlClient, run again and again with texts bound
/// to its "?" markers (a null QString is NULL).
class MySqlStatement {
public:
    ~MySqlStatement();
    MySqlStatement(const MySqlStatement &) = delete;
    MySqlStatement &operator=(const MySqlStatement &) = delete;

    /// Runs it once with these values, one per marker; false with errorMessage().
    bool execute(const QStringList &values);
    QString errorMessage() const { return m_errorMessage; }
    unsigned errorNumber() const { return m_errorNumber; }

private:
    friend class MySqlClient;
    explicit MySqlStatement(st_mysql_stmt *stmt) : m_stmt(stmt) {}
    /// Binds the values (a null QVariant is NULL, integers and doubles go as
    /// numbers, the rest as text) and runs the statement once.
    bool run(const QList<QVariant> &values);
    bool fail();
    st_mysql_stmt *m_stmt;
    QString m_errorMessage;
    unsigned m_errorNumber = 0;
};
