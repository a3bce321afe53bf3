#include "core/export/MySqlExport.h"

#include "core/settings/AppState.h"
#include "core/texts/AppTexts.h"
#include "core/export/ExportPlan.h"
#include "core/export/Connections.h"
#include "core/sql/MySqlClient.h"
#include "core/export/ServerChecks.h"
#include "core/sql/SqlText.h"

#include <QLocale>

#include <algorithm>
#include <memory>

namespace {

QString failure(const char *tag, const QString &detail)
{
    return AppTexts::ltExportMySQL1() + QLatin1String(tag) + detail;
}

// A stopped run says how far it got: the rows the server acknowledged, and
// the list row that failed. A row the server answered with an error was
// refused; for a row that got no answer (the connection was lost, the server
// broke it off) nobody here knows whether it is in the table, nor for the
// rows sent with it in the same statement (`last`, when there were several).
QString rowFailure(int written, int total, bool unknown, const QString &detail, int last = -1)
{
    const QLocale locale;
    const auto n = [&](int i) { return locale.toString(i); };
    if (!unknown)
        return failure(" (2): ", AppTexts::ltExportMySQLRows().arg(n(written), n(total), n(written + 1)) + detail);
    if (last > written + 1)
        return failure(" (2): ", AppTexts::ltExportMySQLRowsUnknown().arg(n(written), n(total), n(written + 1), n(last)) + detail);
    return failure(" (2): ", AppTexts::ltExportMySQLRowUnknown().arg(n(written), n(total), n(written + 1)) + detail);
}

// Bytes per statement at most. Beyond about a thousand rows or a megabyte a
// statement saves no time worth having over a distant link (the round trip is
// shared by so many rows already) and only makes the server hold more at
// once; see bench/RESULTS.md for the measurements.
constexpr int kBatchRows = kExportBatchRows;
constexpr qint64 kBatchBytes = 1024 * 1024;
// Room left under the server's packet limit for the packet's own head.
constexpr qint64 kPacketHeadroom = 256;

// How a table takes a statement of several rows that fails on one of them.
enum class FailedStatement {
    Unknown,     // rows go one per statement, as nothing else is known to be safe
    RolledBack,  // it keeps none of the statement's rows (a transactional engine)
    KeepsBefore, // it keeps the rows before the failing one (MyISAM, Aria, MEMORY)
};

struct TargetTable {
    FailedStatement failed = FailedStatement::Unknown;
    qint64 maxStatementBytes = kBatchBytes;
};

// What the server says of the target table and the session's packet limit, in
// one round trip. A view, a table the server does not list or an answer that
// does not come leaves the rows one per statement.
TargetTable targetTable(MySqlClient &db, const QString &table)
{
    TargetTable t;
    const QString name = db.quoteString(table);
    const auto r = db.select(QStringLiteral(
        "SELECT @@SESSION.max_allowed_packet AS packet, "
        "(SELECT e.TRANSACTIONS FROM information_schema.TABLES t JOIN information_schema.ENGINES e ON e.ENGINE = t.ENGINE "
        "WHERE t.TABLE_SCHEMA = DATABASE() AND t.TABLE_NAME = %1 AND t.TABLE_TYPE = 'BASE TABLE' "
        "ORDER BY BINARY t.TABLE_NAME = %1 DESC LIMIT 1) AS transactions").arg(name));
    if (!r || r->rowCount() != 1)
        return t;
    bool ok = false;
    const qint64 packet = r->text(0, QStringLiteral("packet")).toLongLong(&ok);
    if (!ok || packet <= kPacketHeadroom)
        return t;
    t.maxStatementBytes = std::min(kBatchBytes, packet - kPacketHeadroom);
    const QString transactions = r->text(0, QStringLiteral("transactions"));
    if (transactions.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0)
        t.failed = FailedStatement::RolledBack;
    else if (transactions.compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0)
        t.failed = FailedStatement::KeepsBefore;
    return t;
}

qint64 utf8Length(const QString &text)
{
    qint64 n = 0;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        n += u < 0x80 ? 1 : u < 0x800 ? 2 : QChar::isSurrogate(u) ? 2 : 3;
    }
    return n;
}

// Inserts the rows, many to a statement; "" when every row went in (or none
// was to go), else the message of the first failure. Each statement is one
// round trip and is committed on its own (autocommit). When one fails, the
// row the server stopped at is read back from the statement's row marker;
// what the table kept of the statement follows from its engine; the rows it
// did not keep are sent again, and the failing row alone, so that its message
// is the server's for that row. No row is ever sent again once the table may
// hold it.
QString insertRows(MySqlClient &db, const QString &table, const ExportPlan &plan, const ExportRows &rows,
                   const ExportProgress &progress, bool &inserted)
{
    inserted = false;
    if (!plan.mapsRows() || rows.rowCount <= 0)
        return QString();
    const TargetTable target = targetTable(db, table);
    const int batchRows = target.failed == FailedStatement::Unknown ? 1 : kBatchRows;
    const QString head = insertRowsHead(table, plan.columns());
    const qint64 headBytes = utf8Length(head);

    // Each statement's markers are its own: a marker left by an earlier
    // statement never passes for one of this statement's rows.
    qint64 statement = 0;
    const auto markerOf = [&](int row) { return (statement << 32) + row + 1; };
    const auto tupleOf = [&](int row) {
        QStringList literals;
        for (const QString &v : plan.values([&](int column) { return rows.cell(row, column); }))
            literals << db.quoteString(v);
        return markedRowTuple(markerOf(row), literals);
    };

    int next = 0;        // the rows before it are in the table
    int aloneFrom = 0;   // rows from here to aloneUntil go one per statement,
    int aloneUntil = 0;  // and no statement before them reaches into them
    while (next < rows.rowCount) {
        ++statement;
        int last = rows.rowCount;
        if (next < aloneFrom)
            last = aloneFrom;
        else if (next < aloneUntil)
            last = next + 1;
        QString sql = head;
        qint64 bytes = headBytes;
        int end = next;
        while (end < last && end - next < batchRows) {
            const QString tuple = tupleOf(end);
            const qint64 more = utf8Length(tuple) + (end > next ? 2 : 0);
            // A row too long for a statement of its own still goes alone: the
            // server's answer then tells the user.
            if (end > next && bytes + more > target.maxStatementBytes)
                break;
            if (end > next)
                sql += QStringLiteral(", ");
            sql += tuple;
            bytes += more;
            ++end;
        }

        if (db.execute(sql)) {
            next = end;
            inserted = true;
            if (progress)
                progress(next, rows.rowCount);
            continue;
        }
        const unsigned number = db.errorNumber();
        const QString detail = db.errorMessage();
        if (MySqlClient::outcomeUnknown(number) || end - next == 1)
            return rowFailure(next, rows.rowCount, MySqlClient::outcomeUnknown(number), detail, end);
        // The server answered: where did it stop? Without an answer to that,
        // nobody knows what the table kept of the statement.
        const auto marker = db.select(rowMarkerQuery());
        if (!marker)
            return rowFailure(next, rows.rowCount, true, db.errorMessage(), end);
        bool ok = false;
        const qint64 at = marker->text(0, QStringLiteral("r")).toLongLong(&ok) - markerOf(0);
        if (!ok || at < next || at >= end) {
            // It stopped before the first row: none of them is in the table.
            aloneFrom = next;
            aloneUntil = end;
            continue;
        }
        if (target.failed == FailedStatement::RolledBack) {
            // None of the statement's rows is in the table: those before the
            // failing one go again, then that one alone.
            aloneFrom = int(at);
            aloneUntil = int(at) + 1;
            continue;
        }
        // The rows before the failing one are in the table for good.
        if (at > next) {
            next = int(at);
            inserted = true;
            if (progress)
                progress(next, rows.rowCount);
        }
        return rowFailure(next, rows.rowCount, false, detail);
    }
    return QString();
}

} // namespace

QString prepareExportSession(MySqlClient &db)
{
    // utf8mb4 the connection has set up itself. Two statements, each one round
    // trip: a link far away makes every one count.
    for (const char *sql : {"SET autocommit = 1, SESSION sql_mode = CONCAT_WS(',', @@SESSION.sql_mode, 'STRICT_ALL_TABLES')",
                            "SET SESSION TRANSACTION READ WRITE"}) {
        if (!db.execute(QString::fromLatin1(sql)))
            return db.errorMessage();
    }
    return QString();
}

QString exportToMySql(const AppState &state, ServerChecks &checks, const ExportRows &rows,
                      const ExtraDataPicks &picks, const std::function<void()> &started,
                      const ExportProgress &progress, HeldConnection *held)
{
    if (ExportPlan::hiddenMappedColumn(state) >= 0)
        return failure(" (0): ", AppTexts::ltExportMySQL2());
    if (started)
        started();
    if (progress)
        progress(0, rows.rowCount);

    // What this run opens, it closes on every way out, also when something
    // is thrown in the middle: the connection first, then the SSH link.
    struct SshTeardown {
        SshLink link;
        ~SshTeardown() { link.stop(); }
    } own;
    const bool heldSsh = held && held->ssh.isOpen();
    if (!heldSsh && mysqlUsesSsh(state)) {
        const QString sshError = checks.chkSSH(state, &own.link, true);
        if (!sshError.isEmpty())
            return sshError;
    }

    std::shared_ptr<MySqlClient> db = held ? held->db : nullptr;
    if (!db) {
        // The run's own connection ends with the run (the client closes itself).
        db = std::make_shared<MySqlClient>();
        const SshLink &link = heldSsh ? held->ssh : own.link;
        const QString connectError = connectMySql(*db, mysqlConnectOptions(state, link), link, checks.certificateFile());
        if (!connectError.isEmpty())
            return failure(" (3): ", connectError);
    }
    const QString setupError = prepareExportSession(*db);
    if (!setupError.isEmpty())
        return failure(" (4): ", setupError);
    const ExportPlan plan(state, rows.columnCount, picks);
    bool inserted = false;
    const QString message = insertRows(*db, state.MySQL.table, plan, rows, progress, inserted);
    if (!message.isEmpty())
        return message;
    return inserted ? AppTexts::ltExportMySQL3() : AppTexts::ltExportMySQL4();
}
