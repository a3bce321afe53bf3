/*
 * Opens and closes the MySQL connections described by the settings, directly or through an SSH
 * tunnel, and prepares the rows and queries of extra data. The order matters: the SSH link is
 * filled first, mysqlConnectOptions then takes the tunnel's local port from it, and connectMySql
 * makes the attempt. Both connectMySql and openExtraDataConnection return an empty string on
 * success and the error text otherwise. Closing runs the other way round, connection before
 * tunnel.
 */
#include "core/export/Connections.h"

#include "core/export/ServerCertificates.h"
#include "core/export/ServerChecks.h"
#include "core/settings/AppState.h"
#include "core/settings/LeadingNumber.h"
#include "core/ssh/SshSession.h"
#include "core/ssh/SshTunnel.h"
#include "core/texts/AppTexts.h"

#include <QDir>

#include <algorithm>
#include <cmath>

int portNumber(const QString &text)
{
    // White space before it, a sign and an exponent: " 3.3e3" is port 3300.
    const double v = std::trunc(leadingValue(text, {.blanks = NumberForm::Blanks::AsciiWhiteSpace, .sign = true, .exponent = true}));
    // The range is tested before the cast, since converting a double too large for int is
    // undefined; "0.9" truncates to 0 and is refused.
    return v >= 1 && v <= 65535 ? int(v) : 0;
}

bool mysqlUsesSsh(const AppState &state) { return state.MySQL.usesSsh(); }

MySqlConnectOptions mysqlConnectOptions(const AppState &state, const SshLink &link)
{
    MySqlConnectOptions o;
    o.host = state.MySQL.server;
    o.port = portNumber(state.MySQL.port);
    if (mysqlUsesSsh(state)) {
        o.host = SshTunnel::localAddress();
        // The tunnel must already be running when the options are built; without one the port is
        // 0, not the MySQL port of the settings.
        o.port = link.tunnel ? link.tunnel->localPort() : 0;
    }
    // connectMySql takes this flag as "not direct" and then neither looks up an accepted
    // certificate nor asks the user.
    o.hostVouched = mysqlUsesSsh(state);
    o.user = state.MySQL.user;
    o.password = state.MySQL.password;
    o.database = state.MySQL.database;
    return o;
}

void SshLink::stop()
{
    // The tunnel is cancelled while its session still exists. Its pointer is kept, so
    // connectFailureText can still read its error afterwards.
    if (tunnel)
        tunnel->cancel();
    if (session)
        session->disconnect();
    session.reset();
}

QString connectFailureText(const MySqlClient &db, const SshLink &link)
{
    // A forward the SSH server refused reaches the client only as a lost
    // connection; the tunnel knows the reason.
    if (link.tunnel && !link.tunnel->errorMessage().isEmpty())
        return link.tunnel->errorMessage();
    return db.errorMessage();
}

QString connectMySql(MySqlClient &db, MySqlConnectOptions options, const SshLink &link, const QString &certificateFile,
                     const std::function<bool(const QString &, int, const QString &)> &confirm)
{
    const bool direct = !options.hostVouched;
    const QString host = options.host.trimmed();
    ServerCertificates accepted(certificateFile);
    if (direct && !certificateFile.isEmpty()) {
        // An unreadable file ends the call before any connection is attempted.
        if (!accepted.readable())
            return AppTexts::ltErrorMySQLCertificateFile().arg(QDir::toNativeSeparators(certificateFile),
                                                               AppTexts::ltErrorSSHHostKeyFileUnreadable());
        // The lookup uses the trimmed host, as do accept and recordLine below, so stray blanks in
        // the settings do not lead to a second record.
        options.acceptedCertificate = accepted.accepted(host, options.port);
    }
    if (db.connect(options))
        return QString();
    const QString port = QString::number(options.port);
    const QString fingerprint = MySqlClient::certificateFingerprint(db.serverCertificate());
    const QString file = QDir::toNativeSeparators(certificateFile);
    const QString line = QString::number(accepted.recordLine(host, options.port));
    const QString pattern = KnownHosts::hostPattern(host, options.port);
    switch (db.identityProblem()) {
    case MySqlClient::IdentityProblem::Changed:
        return AppTexts::ltErrorMySQLCertificateChanged().arg(host, port, fingerprint, file, line, pattern);
    case MySqlClient::IdentityProblem::TlsGone:
        return AppTexts::ltErrorMySQLTlsGone().arg(host, port, file, line, pattern);
    case MySqlClient::IdentityProblem::NotVouched:
        if (direct && confirm && !certificateFile.isEmpty() && !db.serverCertificate().isEmpty()) {
            // Asked after the attempt, which is over: the server would not wait
            // for the user's answer.
            const QByteArray certificate = db.serverCertificate();
            if (!confirm(host, options.port, fingerprint))
                return AppTexts::ltErrorMySQLCertificateDeclined().arg(host, port, fingerprint);
            // The certificate has to be recorded before the retry, which builds its own
            // ServerCertificates from the same file.
            if (!accepted.accept(host, options.port, certificate))
                return AppTexts::ltErrorMySQLCertificateFile().arg(file, accepted.error());
            // confirm is left out here, so a second NotVouched falls through to the plain failure
            // text and the recursion ends after one retry.
            return connectMySql(db, options, link, certificateFile);
        }
        break;
    case MySqlClient::IdentityProblem::NoTls:
    case MySqlClient::IdentityProblem::None:
        break;
    }
    return connectFailureText(db, link);
}

// No confirm is passed to connectMySql, so a certificate not yet accepted ends in an error text
// instead of a question.
QString openExtraDataConnection(const AppState &state, ServerChecks &checks, HeldConnection &into)
{
    if (mysqlUsesSsh(state)) {
        const QString error = checks.chkSSH(state, &into.ssh, true);
        if (!error.isEmpty())
            return error;
    }
    auto db = std::make_shared<MySqlClient>();
    into.db = db;
    // A session that cannot speak utf8mb4 fails to connect.
    const QString failure = connectMySql(*db, mysqlConnectOptions(state, into.ssh), into.ssh, checks.certificateFile());
    if (!failure.isEmpty()) {
        // Only the connection is dropped; the SSH link stays in into until
        // closeExtraDataConnection stops it.
        into.db.reset();
        return AppTexts::ltPanelTab4Msg3() + QStringLiteral(" (2): ") + failure;
    }
    return QString();
}

void closeExtraDataConnection(HeldConnection &connection)
{
    // Also works on a half-opened connection, where db is empty but the SSH link is not.
    if (connection.db) {
        connection.db->close();
        connection.db.reset();
    }
    connection.ssh.stop();
}

QString queryRowText(int popup, const QString &id, const QString &text)
{
    // With popup 1 the separator is kept even for an empty text, so id 7 gives "7 - "; otherwise
    // the row is just "7".
    if (popup != 1 && text.isEmpty())
        return id;
    return id + QStringLiteral(" - ") + text;
}

QString idOfStaticRow(const QString &rowText)
{
    // Cuts at the first separator: "12 - A - B" gives "12", and a row without one is taken whole.
    const qsizetype cut = rowText.indexOf(QLatin1String(" - "));
    return (cut < 0 ? rowText : rowText.left(cut)).trimmed();
}

QString idOfQueryRow(const QString &id)
{
    // The id arrives without its text here, so nothing is cut and an id containing " - " stays
    // complete.
    return id.trimmed();
}

std::optional<MySqlResult> runExtraDataQuery(MySqlClient &db, const QString &query, const QList<Placeholder> &ids)
{
    QString sql = query;
    // If no placeholder has an id, the query goes out unchanged and the server is not asked for
    // its mode.
    const bool anyId = std::any_of(ids.begin(), ids.end(), [](const Placeholder &p) { return p.id.has_value(); });
    if (anyId) {
        // Asked each time: the mode decides what ends a quoted string, and
        // nothing but the server knows it for sure.
        const std::optional<SqlMode> mode = sessionSqlMode(db);
        // Without the mode nothing is substituted and the query is not sent.
        if (!mode)
            return std::nullopt;
        sql = substitutePlaceholders(query, ids, *mode);
    }
    return db.selectReadOnly(sql);
}
