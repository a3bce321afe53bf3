#include "core/sql/MySqlClient.h"

#include "core/sql/SqlText.h"
#include "core/texts/AppTexts.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysql/plugin_auth.h>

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

// The login methods that hand the server the password itself: as it is
// (mysql_clear_password, the dialog method's password question), or encrypted
// with a key the server hands over, which whoever answers can read
// (sha256_password, caching_sha2_password).
const char *const kPasswordMethods[] = {"mysql_clear_password", "dialog", "sha256_password", "caching_sha2_password"};

// The method that a stand-in below refused during this thread's connect.
thread_local QString refusedMethod;

// Stands in for a method of kPasswordMethods: notes which one the server
// asked for and ends the login without sending anything.
template <int N>
int refuseLogin(MYSQL_PLUGIN_VIO *, MYSQL *)
{
    refusedMethod = QString::fromLatin1(kPasswordMethods[N]);
    return CR_ERROR;
}

// The library's record of a login method (its client_plugin.h cannot be
// included: it needs headers the package does not install): the common part,
// then the method's one function, then room for what a newer library keeps after it.
struct StandIn {
    st_mysql_client_plugin plugin;
    int (*authenticate_user)(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql);
    void *spare[8];
};
constexpr int kAuthenticationPlugin = 2;            // MYSQL_CLIENT_AUTHENTICATION_PLUGIN
constexpr unsigned kAuthenticationInterface = 0x0100; // its interface version

template <int N>
StandIn standIn()
{
    StandIn s{};
    s.plugin.type = kAuthenticationPlugin;
    s.plugin.interface_version = kAuthenticationInterface;
    s.plugin.name = kPasswordMethods[N];
    s.plugin.author = "Datelens Pro";
    s.plugin.desc = "Refuses to send the password";
    s.plugin.version[0] = 1;
    s.plugin.license = "GPL";
    s.authenticate_user = &refuseLogin<N>;
    return s;
}

// The stand-ins take the place of the library's own modules for these methods
// (loaded only when a server first asks for one), once for the process; the
// names of those that took it.
const QStringList &standInMethods(MYSQL *db)
{
    static StandIn plugins[] = {standIn<0>(), standIn<1>(), standIn<2>(), standIn<3>()};
    static_assert(std::size(plugins) == std::size(kPasswordMethods));
    static const QStringList registered = [db] {
        QStringList names;
        for (StandIn &p : plugins)
            if (mysql_client_register_plugin(db, &p.plugin))
                names << QString::fromLatin1(p.plugin.name);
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
    // The server (or whoever answers at its address) names the login method,
    // in its greeting or later. Only methods that keep the password here are
    // followed; those that would send it go to a stand-in that names them and
    // sends nothing, and the library refuses every other before sending.
    const QStringList methods = allowedLoginMethods();
    const QByteArray allowed = (methods + standInMethods(db)).join(QLatin1Char(',')).toLatin1();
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
    refusedMethod.clear();
    MYSQL *ok = mysql_real_connect(db, host.constData(), user.constData(), password.constData(),
                                   database.isEmpty() ? nullptr : database.constData(),
                                   unsigned(options.port), nullptr, flags);
    password.fill('\0');
    if (!ok) {
        QString method = refusedMethod;
        if (method.isEmpty() && mysql_errno(db) == CR_PLUGIN_NOT_ALLOWED) {
            // A method nobody here knows; the library names it between single quotes.
            const QString text = QString::fromUtf8(mysql_error(db));
            const qsizetype from = text.indexOf(QLatin1Char('\'')) + 1;
            const qsizetype to = from > 0 ? text.indexOf(QLatin1Char('\''), from) : -1;
            method = to > from ? text.mid(from, to - from) : text;
        }
        if (!method.isEmpty()) {
            fail(AppTexts::ltErrorMySQLAuthMethod().arg(method, methods.join(QStringLiteral(", "))),
                 CR_PLUGIN_NOT_ALLOWED);
            mysql_close(db);
            return false;
        }
        fail(QString::fromUtf8(mysql_error(db)), mysql_errno(db));
        mysql_close(db);
        return false;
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
    // A scramble of the password, or a signature made with it: the server
    // learns nothing it could log in with elsewhere. The same on every road:
    // through the SSH tunnel the host key vouches for the machine, not for the
    // program that listens at the MySQL port there.
    return {QStringLiteral("mysql_native_password"), QStringLiteral("client_ed25519")};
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
