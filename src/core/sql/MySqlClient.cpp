#include "core/sql/MySqlClient.h"

#include "core/sql/SqlText.h"
#include "core/texts/AppTexts.h"

#include <QCryptographicHash>

#include <errmsg.h>
#include <mysql.h>
#include <mysql/plugin_auth.h>
// The library's TLS layer, as its TLS build declares it.
#define HAVE_TLS
#include <ma_pvio.h>
#undef HAVE_TLS

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

QString fromUtf8(const char *data, unsigned long length) { return QString::fromUtf8(data, qsizetype(length)); }

struct StmtCloser {
    void operator()(MYSQL_STMT *stmt) const { mysql_stmt_close(stmt); }
};
struct ResultFreer {
    void operator()(MYSQL_RES *res) const { mysql_free_result(res); }
};
using StmtPtr = std::unique_ptr<MYSQL_STMT, StmtCloser>;
using ResultPtr = std::unique_ptr<MYSQL_RES, ResultFreer>;

// What a login method of ours needs to know about the connection being made,
// and what it found; set for the length of one mysql_real_connect on this thread.
struct LoginContext {
    QByteArray host;
    bool hostVouched = false;
    QByteArray acceptedCertificate;
    // Found:
    QString refusedMethod;
    MySqlClient::IdentityProblem problem = MySqlClient::IdentityProblem::None;
    QByteArray certificate;
};
thread_local LoginContext *login = nullptr;

SSL *tlsOf(MYSQL *db)
{
    // The connection's TLS state is the library's own; its OpenSSL build keeps
    // the SSL object there (the package's ma_pvio.h and ma_tls.h describe it).
    static const bool openSsl = [] {
        const char *library = nullptr;
        return mariadb_get_infov(nullptr, MARIADB_TLS_LIBRARY, &library) == 0 && library
            && std::strncmp(library, "OpenSSL", 7) == 0;
    }();
    if (!openSsl || !db->net.pvio || !db->net.pvio->ctls)
        return nullptr;
    return static_cast<SSL *>(db->net.pvio->ctls->ssl);
}

// TLS will be started by the login's first answer: the library asks for it
// whenever the server offers it (see connect()).
bool tlsComing(MYSQL *db)
{
    return !tlsOf(db) && db->options.use_ssl && (db->server_capabilities & CLIENT_SSL);
}

QByteArray derOf(X509 *cert)
{
    const int n = i2d_X509(cert, nullptr);
    if (n <= 0)
        return {};
    QByteArray der(n, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(der.data());
    i2d_X509(cert, &out);
    return der;
}

// Whether a certificate authority of this computer (OpenSSL's default store,
// which SSL_CERT_FILE and SSL_CERT_DIR may point elsewhere) vouches for the
// chain the server showed, for the host's name or address as the user gave it.
bool vouchedFor(SSL *ssl, X509 *cert, const QByteArray &host)
{
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    if (!store || !ctx || X509_STORE_set_default_paths(store.get()) != 1
        || X509_STORE_CTX_init(ctx.get(), store.get(), cert, SSL_get_peer_cert_chain(ssl)) != 1)
        return false;
    X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(ctx.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    const bool address = X509_VERIFY_PARAM_set1_ip_asc(param, host.constData()) == 1;
    if (!address && X509_VERIFY_PARAM_set1_host(param, host.constData(), size_t(host.size())) != 1)
        return false;
    return X509_verify_cert(ctx.get()) == 1;
}

// Whether the other end of this connection is known to be the server the user
// named; notes what was missing (and the certificate shown) in the context.
bool identityEstablished(MYSQL *db, LoginContext &c)
{
    SSL *ssl = tlsOf(db);
    if (!ssl) {
        c.problem = MySqlClient::IdentityProblem::NoTls;
        return false;
    }
    std::unique_ptr<X509, decltype(&X509_free)> cert(SSL_get1_peer_certificate(ssl), X509_free);
    if (!cert) {
        c.problem = MySqlClient::IdentityProblem::NotVouched;
        return false;
    }
    c.certificate = derOf(cert.get());
    if (c.hostVouched)
        return true;
    if (!c.acceptedCertificate.isEmpty()) {
        if (c.certificate == c.acceptedCertificate)
            return true;
        c.problem = MySqlClient::IdentityProblem::Changed;
        return false;
    }
    if (vouchedFor(ssl, cert.get(), c.host))
        return true;
    c.problem = MySqlClient::IdentityProblem::NotVouched;
    return false;
}

bool writePacket(MYSQL_PLUGIN_VIO *vio, const QByteArray &bytes)
{
    return vio->write_packet(vio, reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size())) == 0;
}

// The password, with its closing zero, as the server reads it over TLS.
QByteArray passwordOf(MYSQL *db)
{
    return QByteArray(db->passwd ? db->passwd : "") + '\0';
}

// The password encrypted with the RSA key the server handed over (PEM), mixed
// with the login's nonce first as the server expects; empty when the key is none.
QByteArray rsaEncrypted(MYSQL *db, const unsigned char *pem, int pemLength, const QByteArray &nonce)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem, pemLength), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    if (!key || nonce.isEmpty())
        return {};
    QByteArray plain = passwordOf(db);
    for (qsizetype i = 0; i < plain.size(); ++i)
        plain[i] = char(plain[i] ^ nonce[i % nonce.size()]);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                    EVP_PKEY_CTX_free);
    size_t length = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(plain.constData());
    QByteArray out;
    if (ctx && EVP_PKEY_encrypt_init(ctx.get()) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) == 1
        && EVP_PKEY_encrypt(ctx.get(), nullptr, &length, in, size_t(plain.size())) == 1) {
        out.resize(qsizetype(length));
        if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &length, in, size_t(plain.size())) == 1)
            out.resize(qsizetype(length));
        else
            out.clear();
    }
    plain.fill('\0');
    return out;
}

QByteArray sha256(const QByteArray &bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

int refuse(const char *method)
{
    if (login)
        login->refusedMethod = QString::fromLatin1(method);
    return CR_ERROR;
}

// Hands the server the password itself, over TLS to a server whose identity is
// established, or encrypted with the RSA key it sends when the SSH host key
// vouches for the machine and the connection has no TLS. keyRequest asks the
// server for its key. Anything else sends nothing.
int sendPassword(MYSQL_PLUGIN_VIO *vio, MYSQL *db, const char *method, const QByteArray &nonce, char keyRequest)
{
    if (!login)
        return refuse(method);
    if (tlsOf(db)) {
        if (!identityEstablished(db, *login))
            return refuse(method);
        QByteArray password = passwordOf(db);
        const bool sent = writePacket(vio, password);
        password.fill('\0');
        return sent ? CR_OK : CR_ERROR;
    }
    if (!login->hostVouched || !keyRequest) {
        identityEstablished(db, *login);
        return refuse(method);
    }
    if (!writePacket(vio, QByteArray(1, keyRequest)))
        return CR_ERROR;
    unsigned char *pem = nullptr;
    const int n = vio->read_packet(vio, &pem);
    if (n <= 0)
        return CR_ERROR;
    const QByteArray encrypted = rsaEncrypted(db, pem, n, nonce);
    if (encrypted.isEmpty())
        return CR_ERROR;
    return writePacket(vio, encrypted) ? CR_OK : CR_ERROR;
}

// The nonce of a login: the scramble the server sent, without its closing zero.
std::optional<QByteArray> readNonce(MYSQL_PLUGIN_VIO *vio)
{
    unsigned char *data = nullptr;
    const int n = vio->read_packet(vio, &data);
    if (n < 20)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(data), 20);
}

// MySQL 8's default login. Its usual path proves the password with a SHA-256
// scramble, no more than the native method gives away; only when the server
// has not cached the account does it ask for the password itself.
int cachingSha2Login(MYSQL_PLUGIN_VIO *vio, MYSQL *db)
{
    const std::optional<QByteArray> nonce = readNonce(vio);
    if (!nonce)
        return CR_ERROR;
    const QByteArray password(db->passwd ? db->passwd : "");
    if (password.isEmpty())
        return writePacket(vio, QByteArray()) ? CR_OK : CR_ERROR;
    // SHA256(password) XOR SHA256(SHA256(SHA256(password)) + nonce)
    const QByteArray once = sha256(password);
    QByteArray scramble = sha256(sha256(once) + *nonce);
    for (qsizetype i = 0; i < scramble.size(); ++i)
        scramble[i] = char(scramble[i] ^ once[i]);
    if (!writePacket(vio, scramble))
        return CR_ERROR;
    unsigned char *reply = nullptr;
    const int n = vio->read_packet(vio, &reply);
    if (n < 0)
        return CR_ERROR;
    constexpr unsigned char fastAuthSuccess = 3, fullAuthentication = 4;
    if (n == 1 && reply[0] == fastAuthSuccess)
        return CR_OK;
    if (n == 1 && reply[0] == fullAuthentication)
        return sendPassword(vio, db, "caching_sha2_password", *nonce, 2);
    return CR_ERROR;
}

// MySQL's older SHA-256 login, which always wants the password itself.
int sha256Login(MYSQL_PLUGIN_VIO *vio, MYSQL *db)
{
    const std::optional<QByteArray> nonce = readNonce(vio);
    if (!nonce)
        return CR_ERROR;
    // Named in the greeting, its answer goes out with the TLS handshake, before
    // the certificate can be looked at.
    if (tlsComing(db) && !(login && login->hostVouched))
        return refuse("sha256_password");
    return sendPassword(vio, db, "sha256_password", *nonce, 1);
}

// The password as it is: only inside TLS to a server whose identity is established.
int clearLogin(MYSQL_PLUGIN_VIO *vio, MYSQL *db)
{
    if (tlsComing(db) && !(login && login->hostVouched))
        return refuse("mysql_clear_password");
    return sendPassword(vio, db, "mysql_clear_password", QByteArray(), 0);
}

// The dialog method asks questions of its own; it is never answered.
int dialogLogin(MYSQL_PLUGIN_VIO *, MYSQL *) { return refuse("dialog"); }

// The library's record of a login method (its client_plugin.h cannot be
// included: it needs headers the package does not install): the common part,
// then the method's one function, then room for what a newer library keeps after it.
struct LoginMethod {
    st_mysql_client_plugin plugin;
    int (*authenticate_user)(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql);
    void *spare[8];
};
constexpr int kAuthenticationPlugin = 2;            // MYSQL_CLIENT_AUTHENTICATION_PLUGIN
constexpr unsigned kAuthenticationInterface = 0x0100; // its interface version

LoginMethod loginMethod(const char *name, int (*authenticate)(MYSQL_PLUGIN_VIO *, MYSQL *))
{
    LoginMethod m{};
    m.plugin.type = kAuthenticationPlugin;
    m.plugin.interface_version = kAuthenticationInterface;
    m.plugin.name = name;
    m.plugin.author = "Datelens Pro";
    m.plugin.desc = "Sends the password only to a server whose identity is established";
    m.plugin.version[0] = 1;
    m.plugin.license = "GPL";
    m.authenticate_user = authenticate;
    return m;
}

// Ours take the place of the library's own modules for these methods (loaded
// only when a server first asks for one; the library's would send the password
// in clear or to an unchecked key in some settings), once for the process; the
// names of those that took it.
const QStringList &ownLoginMethods(MYSQL *db)
{
    static LoginMethod methods[] = {loginMethod("caching_sha2_password", &cachingSha2Login),
                                    loginMethod("sha256_password", &sha256Login),
                                    loginMethod("mysql_clear_password", &clearLogin),
                                    loginMethod("dialog", &dialogLogin)};
    static const QStringList registered = [db] {
        QStringList names;
        for (LoginMethod &m : methods)
            if (mysql_client_register_plugin(db, &m.plugin))
                names << QString::fromLatin1(m.plugin.name);
        return names;
    }();
    return registered;
}

} // namespace

int MySqlResult::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

std::optional<QString> MySqlResult::value(int row, const QString &column) const
{
    return value(row, columnIndex(column));
}

std::optional<QString> MySqlResult::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return std::nullopt;
    return m_rows[row][column];
}

MySqlClient::MySqlClient() = default;

MySqlClient::~MySqlClient() { close(); }

void MySqlClient::close()
{
    if (m_db) {
        mysql_close(m_db);
        m_db = nullptr;
    }
}

void MySqlClient::clearError()
{
    m_errorMessage.clear();
    m_errorNumber = 0;
}

bool MySqlClient::fail(const QString &message, unsigned number)
{
    m_errorMessage = message;
    m_errorNumber = number ? number : CR_UNKNOWN_ERROR;
    return false;
}

// Takes the connection's last error; false when there was one.
bool MySqlClient::takeError()
{
    if (!m_db)
        return fail(QStringLiteral("Not connected to a MySQL server."), CR_SERVER_GONE_ERROR);
    const unsigned number = mysql_errno(m_db);
    if (number == 0) {
        clearError();
        return true;
    }
    return fail(QString::fromUtf8(mysql_error(m_db)), number);
}

bool MySqlClient::connect(const MySqlConnectOptions &options)
{
    close();
    clearError();
    m_affectedRows = 0;
    m_identityProblem = IdentityProblem::None;
    m_serverCertificate.clear();
    // An empty host would quietly mean "localhost" to the library.
    if (options.host.trimmed().isEmpty())
        return fail(QStringLiteral("No MySQL server given."), CR_UNKNOWN_HOST);
    if (options.port < 1 || options.port > 65535)
        return fail(QStringLiteral("The MySQL port must be a number from 1 to 65535."), CR_CONN_HOST_ERROR);

    MYSQL *db = mysql_init(nullptr);
    if (!db)
        return fail(QStringLiteral("Out of memory for a MySQL connection."), CR_OUT_OF_MEMORY);

    // TCP even for "localhost": a local socket could be another server.
    unsigned protocol = MYSQL_PROTOCOL_TCP;
    unsigned connectTimeout = unsigned(qMax(1, options.connectTimeout));
    unsigned readTimeout = unsigned(qMax(1, options.readTimeout));
    unsigned writeTimeout = unsigned(qMax(1, options.writeTimeout));
    unsigned localInfile = 0;
    my_bool reconnect = 0;
    mysql_optionsv(db, MYSQL_OPT_PROTOCOL, &protocol);
    mysql_optionsv(db, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_optionsv(db, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    mysql_optionsv(db, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
    mysql_optionsv(db, MYSQL_OPT_LOCAL_INFILE, &localInfile);
    mysql_optionsv(db, MYSQL_OPT_RECONNECT, &reconnect);
    // utf8mb4 so that 4-byte characters (emoji) arrive whole.
    mysql_optionsv(db, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // TLS whenever the server offers it, and only then: the library checks no
    // certificate (no authority is given to it); whether the other end is the
    // server is settled here, where it matters (identityEstablished).
    db->options.use_ssl = 1;
    // The server (or whoever answers at its address) names the login method,
    // in its greeting or later. Those that prove the password without sending
    // it are the library's; those that send it are ours, and send it only to a
    // server whose identity is established; the library refuses every other
    // before sending anything.
    const QStringList methods = allowedLoginMethods();
    const QByteArray allowed = (methods.first(2) + ownLoginMethods(db)).join(QLatin1Char(',')).toLatin1();
    if (mysql_optionsv(db, MARIADB_OPT_RESTRICTED_AUTH, allowed.constData()) != 0) {
        mysql_close(db);
        return fail(QStringLiteral("The MySQL client library cannot limit the login methods."), CR_UNKNOWN_ERROR);
    }

    const QByteArray host = options.host.trimmed().toUtf8();
    const QByteArray user = options.user.toUtf8();
    QByteArray password = options.password.toUtf8();
    const QByteArray database = options.database.toUtf8();
    // No CLIENT_MULTI_STATEMENTS and no CLIENT_LOCAL_FILES: one statement per call.
    const unsigned long flags = 0;
    LoginContext context;
    context.host = host;
    context.hostVouched = options.hostVouched;
    context.acceptedCertificate = options.acceptedCertificate;
    login = &context;
    MYSQL *ok = mysql_real_connect(db, host.constData(), user.constData(), password.constData(),
                                   database.isEmpty() ? nullptr : database.constData(),
                                   unsigned(options.port), nullptr, flags);
    login = nullptr;
    password.fill('\0');
    const auto refused = [&](const QString &message, unsigned number) {
        fail(message, number);
        mysql_close(db);
        return false;
    };
    if (ok && !options.hostVouched && !options.acceptedCertificate.isEmpty()) {
        // A server whose certificate was accepted must show it, whatever the
        // login: the rows are no less secret than the password.
        if (!tlsOf(db))
            context.problem = IdentityProblem::TlsGone;
        else
            identityEstablished(db, context);
        if (context.problem != IdentityProblem::None) {
            m_identityProblem = context.problem;
            m_serverCertificate = context.certificate;
            return refused(QStringLiteral("The MySQL server's identity changed."), CR_SSL_CONNECTION_ERROR);
        }
    }
    if (!ok) {
        m_identityProblem = context.problem;
        m_serverCertificate = context.certificate;
        QString method = context.refusedMethod;
        if (method.isEmpty() && mysql_errno(db) == CR_PLUGIN_NOT_ALLOWED) {
            // A method nobody here knows; the library names it between single quotes.
            const QString text = QString::fromUtf8(mysql_error(db));
            const qsizetype from = text.indexOf(QLatin1Char('\'')) + 1;
            const qsizetype to = from > 0 ? text.indexOf(QLatin1Char('\''), from) : -1;
            method = to > from ? text.mid(from, to - from) : text;
        }
        const QString server = options.host.trimmed();
        const QString port = QString::number(options.port);
        switch (context.problem) {
        case IdentityProblem::NoTls:
            if (options.hostVouched)
                return refused(AppTexts::ltErrorMySQLTunnelNoTls().arg(server, method), CR_PLUGIN_NOT_ALLOWED);
            return refused(AppTexts::ltErrorMySQLNoIdentity().arg(server, port, method, AppTexts::ltMySQLNoTls()),
                           CR_PLUGIN_NOT_ALLOWED);
        case IdentityProblem::NotVouched:
            return refused(AppTexts::ltErrorMySQLNoIdentity().arg(
                               server, port, method,
                               AppTexts::ltMySQLTlsNotVouched().arg(certificateFingerprint(context.certificate))),
                           CR_PLUGIN_NOT_ALLOWED);
        case IdentityProblem::Changed:
        case IdentityProblem::TlsGone:
            return refused(QStringLiteral("The MySQL server's identity changed."), CR_SSL_CONNECTION_ERROR);
        case IdentityProblem::None:
            break;
        }
        if (!method.isEmpty())
            return refused(AppTexts::ltErrorMySQLAuthMethod().arg(method, methods.join(QStringLiteral(", "))),
                           CR_PLUGIN_NOT_ALLOWED);
        if (mysql_errno(db) == CR_SSL_CONNECTION_ERROR)
            return refused(AppTexts::ltErrorMySQLTls().arg(server, port, QString::fromUtf8(mysql_error(db))),
                           CR_SSL_CONNECTION_ERROR);
        return refused(QString::fromUtf8(mysql_error(db)), mysql_errno(db));
    }
    m_db = db;
    // Make sure the session really speaks utf8mb4, with the collation every
    // comparison of this program expects; a server that refuses it would
    // otherwise mangle 4-byte characters. This is the one place that sets it.
    static const char setNames[] = "SET NAMES 'utf8mb4' COLLATE 'utf8mb4_general_ci'";
    if (mysql_real_query(m_db, setNames, sizeof setNames - 1) != 0) {
        takeError();
        close();
        return false;
    }
    return true;
}

QStringList MySqlClient::allowedLoginMethods()
{
    // The library's own first: a scramble of the password, or a signature made
    // with it; the server learns nothing it could log in with elsewhere. caching_sha2_password's
    // usual path is such a scramble too; it and sha256_password hand over the
    // password itself only to a server whose identity is established, over
    // TLS or (through the SSH tunnel, whose host key vouches for the machine)
    // encrypted with the server's RSA key; mysql_clear_password only inside
    // TLS to such a server.
    return {QStringLiteral("mysql_native_password"), QStringLiteral("client_ed25519"),
            QStringLiteral("caching_sha2_password"), QStringLiteral("sha256_password"),
            QStringLiteral("mysql_clear_password")};
}

bool MySqlClient::usesTls() const { return m_db && tlsOf(m_db); }

QString MySqlClient::certificateFingerprint(const QByteArray &der)
{
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex(':').toUpper());
}

bool MySqlClient::outcomeUnknown(unsigned errorNumber)
{
    switch (errorNumber) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case CR_ERR_NET_READ:
    case CR_ERR_NET_WRITE:
    case 1053: // ER_SERVER_SHUTDOWN: the server went down in the middle of the statement
    case 1317: // ER_QUERY_INTERRUPTED
    case 1927: // ER_CONNECTION_KILLED
        return true;
    default:
        return false;
    }
}

unsigned long MySqlClient::serverVersion() const
{
    return m_db ? mysql_get_server_version(m_db) : 0;
}

QString MySqlClient::quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + quoted + QLatin1Char('`');
}

QString MySqlClient::quoteString(const QString &text) const
{
    // The server tells the client in every reply whether the session reads a
    // backslash as a plain character; that is all of sql_mode that matters
    // inside single quotes.
    SqlMode mode;
    mode.noBackslashEscapes = m_db && (m_db->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
    return QLatin1Char('\'') + escapeStringContents(text, QLatin1Char('\''), mode) + QLatin1Char('\'');
}

bool MySqlClient::execute(const QString &sql, const QList<QVariant> &values)
{
    m_affectedRows = 0;
    if (!m_db)
        return takeError();
    if (!values.isEmpty())
        return runPrepared(sql, values, false).has_value();
    const QByteArray q = sql.toUtf8();
    if (mysql_real_query(m_db, q.constData(), (unsigned long)q.size()) != 0)
        return takeError();
    bool ok = true;
    for (;;) {
        if (mysql_field_count(m_db) > 0) {
            // Rows nobody asked for are read and dropped so the connection stays usable.
            ResultPtr res(mysql_use_result(m_db));
            if (res)
                while (mysql_fetch_row(res.get())) {
                }
            if (mysql_errno(m_db))
                ok = false;
        } else {
            m_affectedRows = mysql_affected_rows(m_db);
        }
        if (!ok || mysql_next_result(m_db) != 0)
            break;
    }
    return takeError() && ok;
}

std::optional<MySqlResult> MySqlClient::select(const QString &sql, const QList<QVariant> &values)
{
    m_affectedRows = 0;
    if (!m_db) {
        takeError();
        return std::nullopt;
    }
    if (!values.isEmpty())
        return runPrepared(sql, values, true);
    const QByteArray q = sql.toUtf8();
    if (mysql_real_query(m_db, q.constData(), (unsigned long)q.size()) != 0) {
        takeError();
        return std::nullopt;
    }
    MySqlResult result;
    ResultPtr res(mysql_store_result(m_db));
    if (!res) {
        if (mysql_field_count(m_db) > 0) {
            takeError();
            return std::nullopt;
        }
    } else {
        const unsigned n = mysql_num_fields(res.get());
        const MYSQL_FIELD *fields = mysql_fetch_fields(res.get());
        for (unsigned i = 0; i < n; ++i)
            result.m_columns << fromUtf8(fields[i].name, fields[i].name_length);
        result.m_rows.reserve(qsizetype(mysql_num_rows(res.get())));
        while (MYSQL_ROW row = mysql_fetch_row(res.get())) {
            const unsigned long *lengths = mysql_fetch_lengths(res.get());
            QList<std::optional<QString>> cells;
            cells.reserve(n);
            for (unsigned i = 0; i < n; ++i) {
                if (row[i])
                    cells << fromUtf8(row[i], lengths[i]);
                else
                    cells << std::nullopt;
            }
            result.m_rows << std::move(cells);
        }
    }
    // Further results (a procedure's status) are drained so the next call works.
    while (mysql_more_results(m_db) && mysql_next_result(m_db) == 0) {
        ResultPtr extra(mysql_store_result(m_db));
    }
    if (!takeError())
        return std::nullopt;
    return result;
}

std::optional<MySqlResult> MySqlClient::selectReadOnly(const QString &sql)
{
    // Whether a statement returns rows, the server tells when it prepares it,
    // without running it. One that returns none is no look-up, and may write
    // where no transaction reaches (a file, with INTO OUTFILE or INTO DUMPFILE).
    {
        const std::unique_ptr<MySqlStatement> probe = prepare(sql);
        if (!probe)
            return std::nullopt;
        if (mysql_stmt_field_count(probe->m_stmt) == 0) {
            fail(AppTexts::ltErrorLookupWrites(), CR_UNKNOWN_ERROR);
            return std::nullopt;
        }
    }
    // The session's default as well as this transaction: a statement that
    // ends the transaction early still finds the session read-only.
    if (!execute(QStringLiteral("SET SESSION TRANSACTION READ ONLY"))
        || !execute(QStringLiteral("START TRANSACTION READ ONLY")))
        return std::nullopt;
    std::optional<MySqlResult> result = select(sql);
    const QString message = m_errorMessage;
    const unsigned number = m_errorNumber;
    execute(QStringLiteral("ROLLBACK"));
    if (!result) {
        fail(message, number);
        return std::nullopt;
    }
    return result;
}

std::optional<MySqlResult> MySqlClient::runPrepared(const QString &sql, const QList<QVariant> &values, bool wantRows)
{
    const std::unique_ptr<MySqlStatement> statement = prepare(sql);
    if (!statement)
        return std::nullopt;
    MYSQL_STMT *stmt = statement->m_stmt;
    auto stmtError = [&]() -> std::optional<MySqlResult> {
        fail(QString::fromUtf8(mysql_stmt_error(stmt)), mysql_stmt_errno(stmt));
        return std::nullopt;
    };
    if (!statement->run(values)) {
        fail(statement->errorMessage(), statement->errorNumber());
        return std::nullopt;
    }

    MySqlResult result;
    ResultPtr meta(mysql_stmt_result_metadata(stmt));
    if (!meta) {
        m_affectedRows = mysql_stmt_affected_rows(stmt);
        clearError();
        return result;
    }
    const unsigned n = mysql_num_fields(meta.get());
    const MYSQL_FIELD *fields = mysql_fetch_fields(meta.get());
    for (unsigned i = 0; i < n; ++i)
        result.m_columns << fromUtf8(fields[i].name, fields[i].name_length);

    // Every column is read as text; a cell longer than its buffer is fetched again whole.
    std::vector<MYSQL_BIND> out(n);
    std::vector<QByteArray> buffers(n, QByteArray(64, Qt::Uninitialized));
    std::vector<unsigned long> lengths(n);
    std::vector<my_bool> nulls(n), errors(n);
    for (unsigned i = 0; i < n; ++i) {
        MYSQL_BIND &b = out[i];
        std::memset(&b, 0, sizeof b);
        b.buffer_type = MYSQL_TYPE_STRING;
        b.buffer = buffers[i].data();
        b.buffer_length = (unsigned long)buffers[i].size();
        b.length = &lengths[i];
        b.is_null = &nulls[i];
        b.error = &errors[i];
    }
    if (mysql_stmt_bind_result(stmt, out.data()) != 0)
        return stmtError();
    if (mysql_stmt_store_result(stmt) != 0)
        return stmtError();
    for (;;) {
        const int rc = mysql_stmt_fetch(stmt);
        if (rc == MYSQL_NO_DATA)
            break;
        if (rc == 1)
            return stmtError();
        QList<std::optional<QString>> cells;
        cells.reserve(n);
        for (unsigned i = 0; i < n; ++i) {
            if (nulls[i]) {
                cells << std::nullopt;
                continue;
            }
            if (lengths[i] > (unsigned long)buffers[i].size()) {
                QByteArray whole(qsizetype(lengths[i]), Qt::Uninitialized);
                MYSQL_BIND again;
                std::memset(&again, 0, sizeof again);
                unsigned long len = 0;
                again.buffer_type = MYSQL_TYPE_STRING;
                again.buffer = whole.data();
                again.buffer_length = (unsigned long)whole.size();
                again.length = &len;
                if (mysql_stmt_fetch_column(stmt, &again, i, 0) != 0)
                    return stmtError();
                cells << fromUtf8(whole.constData(), qMin(len, (unsigned long)whole.size()));
            } else {
                cells << fromUtf8(buffers[i].constData(), lengths[i]);
            }
        }
        result.m_rows << std::move(cells);
    }
    if (!wantRows)
        result = MySqlResult();
    clearError();
    return result;
}

std::unique_ptr<MySqlStatement> MySqlClient::prepare(const QString &sql)
{
    if (!m_db) {
        takeError();
        return nullptr;
    }
    StmtPtr stmt(mysql_stmt_init(m_db));
    if (!stmt) {
        takeError();
        return nullptr;
    }
    const QByteArray q = sql.toUtf8();
    if (mysql_stmt_prepare(stmt.get(), q.constData(), (unsigned long)q.size()) != 0) {
        fail(QString::fromUtf8(mysql_stmt_error(stmt.get())), mysql_stmt_errno(stmt.get()));
        return nullptr;
    }
    clearError();
    return std::unique_ptr<MySqlStatement>(new MySqlStatement(stmt.release()));
}

MySqlStatement::~MySqlStatement() { mysql_stmt_close(m_stmt); }

bool MySqlStatement::fail()
{
    m_errorMessage = QString::fromUtf8(mysql_stmt_error(m_stmt));
    m_errorNumber = mysql_stmt_errno(m_stmt);
    if (!m_errorNumber)
        m_errorNumber = CR_UNKNOWN_ERROR;
    return false;
}

bool MySqlStatement::execute(const QStringList &values)
{
    QList<QVariant> bound;
    bound.reserve(values.size());
    for (const QString &v : values)
        bound << (v.isNull() ? QVariant() : QVariant(v));
    return run(bound);
}

bool MySqlStatement::run(const QList<QVariant> &values)
{
    m_errorMessage.clear();
    m_errorNumber = 0;
    const unsigned long markers = mysql_stmt_param_count(m_stmt);
    if (markers != (unsigned long)values.size()) {
        m_errorMessage = QStringLiteral("The statement has %1 value markers but %2 values were given.")
                            .arg(markers).arg(values.size());
        m_errorNumber = CR_PARAMS_NOT_BOUND;
        return false;
    }

    // Storage that must outlive mysql_stmt_execute.
    const size_t count = size_t(values.size());
    std::vector<MYSQL_BIND> binds(count);
    std::vector<QByteArray> texts(count);
    std::vector<long long> ints(count);
    std::vector<double> reals(count);
    for (size_t i = 0; i < count; ++i) {
        const QVariant &v = values[qsizetype(i)];
        MYSQL_BIND &b = binds[i];
        std::memset(&b, 0, sizeof b);
        switch (v.isNull() ? QMetaType::UnknownType : v.typeId()) {
        case QMetaType::UnknownType:
            b.buffer_type = MYSQL_TYPE_NULL;
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
            ints[i] = v.toLongLong();
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &ints[i];
            break;
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
            ints[i] = (long long)v.toULongLong();
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.is_unsigned = 1;
            b.buffer = &ints[i];
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            reals[i] = v.toDouble();
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &reals[i];
            break;
        default:
            texts[i] = v.toString().toUtf8();
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = texts[i].data();
            b.buffer_length = (unsigned long)texts[i].size();
            break;
        }
    }
    if (count && mysql_stmt_bind_param(m_stmt, binds.data()) != 0)
        return fail();
    if (mysql_stmt_execute(m_stmt) != 0)
        return fail();
    return true;
}
