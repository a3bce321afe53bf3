#include "core/export/MySqlExport.h"

#include "core/settings/AppState.h"
#include "core/texts/AppTexts.h"
#include "core/export/ExportPlan.h"
#include "core/export/Connections.h"
#include "core/sql/MySqlClient.h"
#include "core/export/ServerChecks.h"
#include "core/sql/SqlText.h"

#include <QLocale>

#include <memory>

namespace {

QString failure(const char *tag, const QString &detail)
{
    return AppTexts::ltExportMySQL1() + QLatin1String(tag) + detail;
}

// A stopped run says how far it got: the rows the server acknowledged, and
// the list row that failed. A row the server answered with an error was
// refused; for a row that got no answer (the connection was lost, the server
// broke it off) nobody here knows whether it is in the table.
QString rowFailure(int written, int total, unsigned errorNumber, const QString &detail)
{
    const QLocale locale;
    const QString text = MySqlClient::outcomeUnknown(errorNumber) ? AppTexts::ltExportMySQLRowUnknown()
                                                                  : AppTexts::ltExportMySQLRows();
    return failure(" (2): ", text.arg(locale.toString(written), locale.toString(total), locale.toString(written + 1))
                       + detail);
}

// Inserts the rows through one prepared statement; "" when every row went in
// (or none was to go), else the message of the first failure.
QString insertRows(MySqlClient &db, const QString &table, const ExportPlan &plan, const ExportRows &rows,
                   const ExportProgress &progress, bool &inserted)
{
    inserted = false;
    if (!plan.mapsRows() || rows.rowCount <= 0)
        return QString();
    const auto statement = db.prepare(insertStatement(table, plan.columns()));
    if (!statement)
        return rowFailure(0, rows.rowCount, 0, db.errorMessage());   // no row was sent
    const auto cellOf = [&](int row) { return [&, row](int column) { return rows.cell(row, column); }; };
    for (int i = 0; i < rows.rowCount; ++i) {
        // Autocommit is on: each acknowledged insert is in the table for good.
        if (!statement->execute(plan.values(cellOf(i)))) {
            inserted = false;
            return rowFailure(i, rows.rowCount, statement->errorNumber(), statement->errorMessage());
        }
        inserted = true;
        if (progress)
            progress(i + 1, rows.rowCount);
    }
    return QString();
}

} // namespace

QString prepareExportSession(MySqlClient &db)
{
    // utf8mb4 the connection has set up itself.
    for (const char *sql : {"SET autocommit = 1",
                            "SET SESSION TRANSACTION READ WRITE",
                            "SET SESSION sql_mode = CONCAT_WS(',', @@SESSION.sql_mode, 'STRICT_ALL_TABLES')"}) {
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
