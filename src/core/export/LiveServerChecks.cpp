/*
 * Tries the SSH and MySQL settings against the real servers and reports the message to show, an
 * empty one meaning success. The SSH work sits in openSsh(), which checks the server's host key
 * against the known-hosts file before it logs in and, if asked, starts a tunnel. chkSSH() wraps it
 * and either drops the session or moves it into the caller's link. chkMySQL() and testQuery() open
 * such a link of their own when SSH is on, connect through it with connectMySql(), and stop it
 * again when done.
 */
#include "core/export/LiveServerChecks.h"

#include "core/settings/AppState.h"
#include "core/texts/AppTexts.h"
#include "core/export/Connections.h"
#include "core/export/ServerCertificates.h"
#include "core/ssh/KnownHosts.h"
#include "core/sql/MySqlClient.h"
#include "core/ssh/SshSession.h"
#include "core/ssh/SshTunnel.h"

#include <libssh2.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <exception>
#include <netdb.h>
#include <sys/socket.h>

namespace {

const char *const knownHostsName = "dlpro-known-hosts";

QString hostKeyUnknownText(const QString &host, int port, const QString &fingerprint)
{
    return AppTexts::ltErrorSSHHostKeyUnknown()
        .arg(host)
        .arg(port)
        .arg(fingerprint);
}

QString hostKeyDeclinedText(const QString &host, int port, const QString &fingerprint)
{
    return AppTexts::ltErrorSSHHostKeyDeclined()
        .arg(host)
        .arg(port)
        .arg(fingerprint);
}

// Names the line to delete by its number and its beginning, so that the user
// removes the record of this server and port and no other.
QString hostKeyChangedText(const QString &host, int port, const QString &fingerprint, const QString &file)
{
    // The multi-argument arg() fills all places in one pass, so a "%1" inside a file path is not
    // taken for a place to fill. The record's line number is looked up in the file at this moment.
    return AppTexts::ltErrorSSHHostKeyChanged().arg(host, QString::number(port), fingerprint,
                                                    QDir::toNativeSeparators(file),
                                                    QString::number(KnownHosts(file).recordLine(host, port)),
                                                    KnownHosts::hostPattern(host, port));
}

QString knownHostsFileText(const QString &file, const QString &why)
{
    return AppTexts::ltErrorSSHHostKeyFile()
        .arg(QDir::toNativeSeparators(file), why);
}

QString tunnelText(const QString &why)
{
    return AppTexts::ltErrorSSHTunnel().arg(why);
}

QString mysqlHostText(const QString &host)
{
    return AppTexts::ltErrorMySQLHost().arg(host);
}

QString unexpectedText(const char *what)
{
    return AppTexts::ltErrorUnexpected().arg(QString::fromLocal8Bit(what));
}

// The number shown is the libssh2 error code of the session.
QString handshakeText(int error)
{
    return AppTexts::ltErrorSSH6() + QStringLiteral(" (") + QString::number(error) + QLatin1Char(')');
}

// Only asks the system's resolver, for IPv4 and IPv6 alike, and connects to nothing. The call
// blocks until the resolver answers.
bool resolves(const QString &host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const int rc = ::getaddrinfo(host.trimmed().toUtf8().constData(), nullptr, &hints, &list);
    if (list)
        ::freeaddrinfo(list);
    return rc == 0;
}

// The host-key algorithms to offer so that the server shows the key type on record.
QString hostKeyMethodsFor(const QString &recordedType)
{
    // One RSA key can sign under all three names, and the key type on record is "ssh-rsa" for each
    // of them. Offering that name alone would shut out servers that sign only with SHA-2.
    if (recordedType == u"ssh-rsa")
        return QStringLiteral("rsa-sha2-512,rsa-sha2-256,ssh-rsa");
    return recordedType;
}

} // namespace

QString knownHostsFileFor(const QString &settingsFile)
{
    // Settings in /home/u/conf/a.ini give /home/u/conf/dlpro-known-hosts.
    return QFileInfo(settingsFile).absoluteDir().filePath(QString::fromLatin1(knownHostsName));
}

LiveServerChecks::LiveServerChecks(ServerCheckOptions options) : m_options(std::move(options)) {}

QString LiveServerChecks::knownHostsFile() const
{
    // The callback is asked on each call, so a file that changes place between two checks is
    // followed.
    if (m_options.knownHostsFile)
        return m_options.knownHostsFile();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QString::fromLatin1(knownHostsName));
}

// An empty result means the key may be used. It needs a session whose handshake is done, as the
// key and its type come from there.
QString LiveServerChecks::checkHostKey(SshSession &session, const QString &host, int port, const HostKeyConfirm &confirm)
{
    const QString file = knownHostsFile();
    KnownHosts known(file);
    const QString fingerprint = KnownHosts::fingerprint(session.hostKey());
    switch (known.check(host, port, session.hostKeyType(), session.hostKey())) {
    case KnownHosts::Match::Known:
        return QString();
    case KnownHosts::Match::Changed:
        // Never accepted from here, not even with the user's say-so.
        return hostKeyChangedText(host, port, fingerprint, file);
    case KnownHosts::Match::Unreadable:
        return knownHostsFileText(file, AppTexts::ltErrorSSHHostKeyFileUnreadable());
    case KnownHosts::Match::Revoked:
        return AppTexts::ltErrorSSHHostKeyRevoked().arg(host).arg(port).arg(QDir::toNativeSeparators(file), fingerprint);
    case KnownHosts::Match::Unknown:
        break;
    }
    // Without a way to ask, an unknown key ends the attempt and nothing is recorded.
    if (!confirm)
        return hostKeyUnknownText(host, port, fingerprint);
    if (!confirm(host, port, fingerprint))
        return hostKeyDeclinedText(host, port, fingerprint);
    // The user's yes is not enough: if the key cannot be recorded, the connection is given up with
    // the reason.
    if (!known.add(host, port, session.hostKeyType(), session.hostKey()))
        return knownHostsFileText(file, known.error());
    return QString();
}

// Fills link only after the last step that can fail, so a failed call leaves it as it was.
QString LiveServerChecks::openSsh(const AppState &state, bool makeTunnel, const HostKeyConfirm &confirm, SshLink &link)
{
    const QString host = state.SSH.server.trimmed();
    if (host.isEmpty())
        return AppTexts::ltErrorSSH1();
    const int port = portNumber(state.SSH.port);
    if (!port)
        return AppTexts::ltErrorSSH2();

    // Every exit below closes the session by letting go of it.
    auto session = std::make_shared<SshSession>();
    if (session->connect(host, port, m_options.sshTimeoutMs) != SshSession::ConnectResult::Connected)
        return AppTexts::ltErrorSSH5();
    // Read before the handshake, because the algorithms offered there decide which of its keys the
    // server shows. A server with several keys could otherwise show one of another type than the
    // recorded one.
    const QString recordedType = KnownHosts(knownHostsFile()).recordedType(host, port);
    if (!session->handshake(hostKeyMethodsFor(recordedType))) {
        // A server that no longer offers the key type on record has changed its
        // key: say so, with the key it shows now.
        if (!recordedType.isEmpty() && session->lastError() == LIBSSH2_ERROR_KEX_FAILURE) {
            // A second connection with no restriction on key types, made just to read the key the
            // server shows now; it never logs in. If it fails as well, the first session's
            // handshake error is reported.
            SshSession probe;
            if (probe.connect(host, port, m_options.sshTimeoutMs) == SshSession::ConnectResult::Connected
                && probe.handshake())
                return hostKeyChangedText(host, port, KnownHosts::fingerprint(probe.hostKey()), knownHostsFile());
        }
        return handshakeText(session->lastError());
    }

    const QString user = state.SSH.user;
    const QString password = state.SSH.password;
    if (user.isEmpty())
        return AppTexts::ltErrorSSH3();
    if (password.isEmpty())
        return AppTexts::ltErrorSSH4();

    // The key is checked before the user name or the password leaves this computer.
    const QString keyProblem = checkHostKey(*session, host, port, confirm);
    if (!keyProblem.isEmpty())
        return keyProblem;

    // This request already carries the user name, which is why the host key had to be accepted
    // first.
    const std::optional<QString> methods = session->authMethods(user);
    if (!methods)
        return session->lastErrorMessage().isEmpty() ? handshakeText(session->lastError())
                                                     : session->lastErrorMessage();
    // A server may let the user in on the methods request itself; then the password is not sent at
    // all.
    if (!session->authenticated()) {
        // The list is split so that whole names are compared: "publickey,password" passes, while
        // "publickey,keyboard-interactive" ends here.
        if (!methods->split(QLatin1Char(',')).contains(QStringLiteral("password"), Qt::CaseInsensitive))
            return AppTexts::ltErrorSSH8();
        // Whatever ended the login (a refused password, a server that went
        // away or did not answer), it is the login that failed.
        if (!session->loginPassword(user, password))
            return AppTexts::ltErrorSSH7();
    }

    if (makeTunnel) {
        // The MySQL server runs on the SSH host, reached there at its loopback
        // address, as the server setting reads while SSH is on.
        const QString remoteHost = QStringLiteral("127.0.0.1");
        // This is the port on the SSH host's side; the local end listens according to
        // m_options.tunnelPort.
        const int remotePort = portNumber(state.MySQL.port);
        if (!remotePort)
            return AppTexts::ltErrorMySQL2();
        auto tunnel = std::make_shared<SshTunnel>(session);
        if (!tunnel->start(m_options.tunnelPort, remoteHost, remotePort))
            return tunnelText(tunnel->errorMessage());
        link.tunnel = std::move(tunnel);
    }
    link.session = std::move(session);
    return QString();
}

QString LiveServerChecks::chkSSH(const AppState &state, SshLink *keep, bool makeTunnel, const HostKeyConfirm &confirm)
{
    try {
        SshLink opened;
        // A tunnel is made only if there is a link to keep it in; without keep the call is a plain
        // login test, whatever makeTunnel says.
        const QString r = openSsh(state, keep && makeTunnel, confirm, opened);
        if (!r.isEmpty())
            return r;
        if (!keep) {
            opened.session->disconnect();
            return QString();
        }
        keep->session = std::move(opened.session);
        // When no tunnel was asked for, one already in keep stays in place.
        if (opened.tunnel)
            keep->tunnel = std::move(opened.tunnel);
        return QString();
    } catch (const std::exception &e) {
        return unexpectedText(e.what());
    }
}

QString LiveServerChecks::certificateFile() const { return ServerCertificates::fileBeside(knownHostsFile()); }

CheckResult LiveServerChecks::chkMySQL(const AppState &state, bool getColumns, HeldConnection *extraData,
                                       const HostKeyConfirm &confirm)
{
    CheckResult result;
    // Notes the failure in result and also returns a copy. The early tests return that copy at
    // once; inside the try block it is ignored, so that the code runs on to the teardown at the
    // end.
    const auto failed = [&result](CheckResult::Failed part, const QString &why) {
        result.failed = part;
        result.message = why;
        return result;
    };
    const auto mysqlFailed = [&failed](const QString &why) { return failed(CheckResult::Failed::MySql, why); };
    const bool ssh = mysqlUsesSsh(state);
    // The server entry keeps what the user typed; only with SSH is it the tunnel's end.
    if (ssh) {
        // Set before the tests below, so failed results carry the tunnel's address as well.
        result.serverEntry = SshTunnel::localAddress();
    } else if (state.MySQL.server.trimmed().isEmpty()) {
        return mysqlFailed(AppTexts::ltErrorMySQL1());
    }
    if (!portNumber(state.MySQL.port))
        return mysqlFailed(AppTexts::ltErrorMySQL2());
    if (state.MySQL.user.isEmpty())
        return mysqlFailed(AppTexts::ltErrorMySQL3());
    if (state.MySQL.password.isEmpty())
        return mysqlFailed(AppTexts::ltErrorMySQL4());
    const QString database = state.MySQL.database;
    if (database.isEmpty())
        return mysqlFailed(AppTexts::ltErrorMySQL5());
    const QString table = state.MySQL.table;
    if (table.isEmpty())
        return mysqlFailed(AppTexts::ltErrorMySQL6());
    // Skipped with SSH, where the connection goes to the tunnel's local end and not to the server
    // named in the settings. It follows the tests that need no network.
    if (!ssh && !resolves(state.MySQL.server))
        return mysqlFailed(mysqlHostText(state.MySQL.server.trimmed()));

    // The check's own tunnel, torn down before it returns.
    SshLink link;
    if (ssh) {
        // The caller's confirm is not handed on here; it serves the MySQL certificate question in
        // connectMySql().
        const QString r = chkSSH(state, &link, true);
        if (!r.isEmpty())
            return failed(CheckResult::Failed::Ssh, r);
    }

    try {
        // The extra-data window's connection is given up before the check makes its own, and stays
        // closed whatever the outcome; its SSH link is left alone. A check that ended earlier has
        // not touched it.
        if (extraData && extraData->db) {
            extraData->db->close();
            extraData->db.reset();
        }
        MySqlClient db;
        MySqlConnectOptions o = mysqlConnectOptions(state, link);
        o.connectTimeout = m_options.mysqlConnectTimeout;
        o.readTimeout = o.writeTimeout = m_options.mysqlReadTimeout;
        const QString connectError = connectMySql(db, o, link, certificateFile(), confirm);
        if (!connectError.isEmpty()) {
            // Through the tunnel the real cause is often the SSH server's refusal.
            const bool refusedForward = ssh && link.tunnel && !link.tunnel->errorMessage().isEmpty();
            failed(refusedForward ? CheckResult::Failed::Ssh : CheckResult::Failed::MySql, connectError);
        } else if (!db.select(QStringLiteral("SELECT COUNT(*) FROM ") + MySqlClient::quoteIdentifier(table))) {
            // Counting the rows shows that the table exists and that this user may read it. The
            // table name is quoted into the text because a "?" can stand for a value but not for
            // an identifier.
            mysqlFailed(db.errorMessage());
        } else if (getColumns) {
            // Primary key columns are left out of the offer. The aliases fix the labels by which
            // the rows are read below, as servers may otherwise return these column names in
            // capitals.
            const auto columns = db.select(
                QStringLiteral("SELECT column_name AS name, column_type AS type FROM information_schema.columns "
                               "WHERE table_schema = ? AND table_name = ? AND column_key <> 'PRI' "
                               "ORDER BY ordinal_position"),
                {database, table});
            if (!columns) {
                mysqlFailed(AppTexts::ltErrorMySQL7() + QStringLiteral(": ") + db.errorMessage());
            } else {
                QStringList items;
                // Builds the "name (type)" items that targetColumnName() takes apart again, such
                // as "amount (decimal(5,2))".
                for (int i = 0; i < columns->rowCount(); ++i)
                    items << columns->text(i, QStringLiteral("name")) + QStringLiteral(" (")
                            + columns->text(i, QStringLiteral("type")) + QLatin1Char(')');
                result.columns = items;
            }
        }
        db.close();
    } catch (const std::exception &e) {
        mysqlFailed(unexpectedText(e.what()));
    }
    // Reached after success, failure and exception alike. The client is local to the try block and
    // is gone by now, so the tunnel ends after the connection that used it.
    link.stop();
    return result;
}

QString LiveServerChecks::testQuery(const AppState &state, const QString &statement)
{
    const QString connectError = AppTexts::ltPanelTab4Msg3() + QStringLiteral(" (1): ");
    const QString queryError = AppTexts::ltPanelTab4Msg1() + QStringLiteral(" (1): ");
    const bool ssh = mysqlUsesSsh(state);
    SshLink link;
    QString message;
    try {
        if (ssh) {
            // No question is asked during a query test: the empty confirm turns an unknown host
            // key into an error message. Returning at once is fine, as link is still empty after a
            // failure.
            const QString r = openSsh(state, true, {}, link);
            if (!r.isEmpty())
                return r;
        }
        MySqlConnectOptions o = mysqlConnectOptions(state, link);
        o.connectTimeout = m_options.mysqlConnectTimeout;
        o.readTimeout = o.writeTimeout = m_options.mysqlReadTimeout;
        MySqlClient db;
        // Host and port are taken from the finished options, so with SSH the port tested is the
        // tunnel's local one.
        if (!ssh && o.host.trimmed().isEmpty()) {
            message = connectError + AppTexts::ltErrorMySQL1();
        } else if (!o.port) {
            message = connectError + AppTexts::ltErrorMySQL2();
        } else if (const QString failure = connectMySql(db, o, link, certificateFile()); !failure.isEmpty()) {
            message = connectError + failure;
        } else {
            // The user's own statement, in a read-only transaction that is rolled back.
            message = db.selectReadOnly(statement + QStringLiteral(" limit 1")) ? AppTexts::ltPanelTab4Msg2()
                                                                                : queryError + db.errorMessage();
        }
        db.close();
    } catch (const std::exception &e) {
        // An exception leaves the try block with the tunnel possibly running, so this only sets
        // the message and lets the stop below do its work.
        message = unexpectedText(e.what());
    }
    link.stop();
    return message;
}

std::unique_ptr<ServerChecks> makeServerChecks(ServerCheckOptions options)
{
    return std::make_unique<LiveServerChecks>(std::move(options));
}
