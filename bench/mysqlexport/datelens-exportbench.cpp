// Seconds and rows per second of the MySQL export over links of several
// delays (a relay on the loopback adding a fixed delay each way; 0 is the
// server directly) and through the SSH tunnel, beside the stock mariadb
// command-line client loading the same rows in multi-row INSERT statements of
// the same size, measured in the same run on the same table; then the export
// to a server of its own that requires TLS beside one without TLS, started
// alike.
//   datelens-exportbench [--rows N,N...] [--delays MS,MS...] [--rounds R]
// Reads where the servers are from DL_TEST_* (scripts/test-servers.sh).
#include "tests/export/ExportLive.h"
#include "tests/common/PrivateMariaDb.h"
#include "tests/common/TestCertificates.h"

#include "core/settings/AppState.h"
#include "core/occurrences/DataColumn.h"
#include "core/texts/AppTexts.h"
#include "bench/common/Median.h"
#include "bench/relay/DelayRelay.h"
#include "core/export/Connections.h"
#include "core/export/ExportPlan.h"
#include "core/sql/MySqlClient.h"
#include "core/export/MySqlExport.h"
#include "core/export/ServerChecks.h"
#include "core/sql/SqlText.h"
#include "core/settings/SettingsFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using bench::median;

namespace {

// The state shared by every timed export. exportToMySql takes its target and column mapping from
// state, and its data from a view of rows. measure and tlsAgainstPlain overwrite both in place, so
// each sets them again before it exports and relies on nothing left by the one before.
struct Bench {
    AppState state;
    exportlive::ListRows rows;
    std::unique_ptr<ServerChecks> checks;
};

// Builds the same n rows on each call, so runs and servers compare like with like. Columns not set
// here stay empty strings.
std::vector<QStringList> makeRows(int n)
{
    std::vector<QStringList> rows;
    rows.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        QStringList r(DataColumnCount);
        // Padded to five digits, so i = 0 gives 00001 and i = 9999 gives 10000; the column holds
        // eight characters.
        r[ColLineNo] = QStringLiteral("%1").arg(i + 1, 5, 10, QLatin1Char('0'));
        // The remainders keep each date valid: days 01 to 28, hours 07 to 16, minutes 00 to 59.
        // For i = 65 that is day 1 + 9, hour 7 + 5 and minute 5: 2024-03-10 12:05.
        r[ColBegin] = QStringLiteral("2024-03-%1 %2:%3").arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                          .arg(7 + i % 10, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
        // The apostrophe and the double quotes make the escaping part of the measured work.
        r[ColSummary] = QStringLiteral("Weekly review %1 — team's \"sync\"").arg(i);
        // Holds line breaks and a character of four UTF-8 bytes, which only a utf8mb4 table and
        // connection carry unchanged.
        r[ColDescription] = QStringLiteral("Agenda\n1. status of item %1\n2. next steps 😀").arg(i);
        r[ColLocation] = QStringLiteral("Room %1").arg(i % 40);
        // Written with a decimal comma: i = 123 gives 6,23.
        r[ColHours] = QStringLiteral("%1,%2").arg(i % 9).arg(i % 100, 2, 10, QLatin1Char('0'));
        rows.push_back(r);
    }
    return rows;
}

// Prints the statement and the server's message when it fails. Callers that empty the table ignore
// the result, because the row count they take afterwards shows any rows left behind.
bool run(MySqlClient &db, const QString &sql)
{
    if (db.execute(sql))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(db.errorMessage()));
    return false;
}

// The same rows as the export writes them, as the stock client loads a dump:
// INSERT statements of up to as many rows and bytes as the export sends in one.
QByteArray stockStatements(const AppState &state, const std::vector<QStringList> &rows)
{
    // Built from the same state and mapping that the export gets, so the client loads the same
    // columns and values.
    const ExportPlan plan(state, DataColumnCount, savedPicks(state.MySQLmatch));
    QStringList names;
    for (const QString &c : plan.columns())
        names << MySqlClient::quoteIdentifier(c);
    const QByteArray head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(MySqlClient::quoteIdentifier(state.MySQL.table), names.join(QStringLiteral(", "))).toUtf8();
    // The file is written as UTF-8, so the connection has to be told before the first INSERT;
    // under another character set the dash and the emoji in the texts would be misread.
    QByteArray out = "SET NAMES utf8mb4;\n";
    QByteArray statement;
    int inStatement = 0;
    for (const QStringList &r : rows) {
        QStringList values;
        // Numbers and dates are quoted like texts; the server converts them to the column's type.
        for (const QString &v : plan.values([&r](int j) { return r[j]; }))
            values << QLatin1Char('\'') + escapeStringContents(v) + QLatin1Char('\'');
        const QByteArray tuple = (QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')')).toUtf8();
        // Checked before the tuple is added, so a statement closes at the row limit or before it
        // would pass 1,048,320 bytes; the separator and the semicolon fit in the 256 bytes held
        // back. Requiring a row in the statement lets a tuple larger than the limit go out alone
        // and prevents an INSERT without values.
        if (inStatement > 0 && (inStatement == kExportBatchRows || statement.size() + tuple.size() > 1024 * 1024 - 256)) {
            out += statement + ";\n";
            inStatement = 0;
        }
        // A count of zero starts again from the head, which is why the closed statement need not
        // be cleared above.
        statement = inStatement == 0 ? head + tuple : statement + ", " + tuple;
        ++inStatement;
    }
    // The last statement is rarely full and is still waiting here. With no rows at all, the result
    // is just the SET NAMES line.
    if (inStatement > 0)
        out += statement + ";\n";
    return out;
}

// Seconds the stock client takes for the statements, or a negative number.
double stockClient(const QString &file, const QString &host, int port, const AppState &state)
{
    QProcess p;
    // setProcessEnvironment replaces the whole environment, so the password is added to a copy of
    // the current one.
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("MYSQL_PWD"), state.MySQL.password);   // kept off the command line
    p.setProcessEnvironment(e);
    p.setStandardInputFile(file);
    QElapsedTimer clock;
    // Started before the process, so the time covers launching the client, connecting and loading.
    clock.start();
    // --no-defaults keeps the machine's option files from changing the result, and must come
    // first. --protocol=TCP matters when the host is localhost: the client would otherwise use the
    // Unix socket and bypass the port of the relay or tunnel.
    p.start(QStringLiteral("mariadb"), {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=TCP"),
                                         QStringLiteral("--host=") + host, QStringLiteral("--port=%1").arg(port),
                                         QStringLiteral("--user=") + state.MySQL.user, state.MySQL.database});
    // Waits up to ten minutes. A client that could not be started also ends up here, since
    // waitForFinished then returns false.
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "mariadb failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return clock.nsecsElapsed() / 1e9;
}

// Returns -1 when the query fails, which equals no real row count, so callers need just one
// comparison to catch both a failed query and missing rows.
int rowCount(MySqlClient &db, const QString &table)
{
    const auto r = db.select(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(MySqlClient::quoteIdentifier(table)));
    return r ? r->text(0, QStringLiteral("n")).toInt() : -1;
}

// Drops a table left by an earlier run first, and creates nothing if that fails. The names, types
// and order of the columns after id are repeated in the mapping that main builds, so change both
// together.
bool createTable(MySqlClient &db)
{
    return run(db, QStringLiteral("DROP TABLE IF EXISTS bench_rows"))
        && run(db, QStringLiteral("CREATE TABLE bench_rows (id INT AUTO_INCREMENT PRIMARY KEY, line VARCHAR(8), "
                                  "`begin` DATETIME, summary VARCHAR(200), description TEXT, location VARCHAR(100), "
                                  "hours DECIMAL(8,2), unit VARCHAR(8)) ENGINE=MyISAM DEFAULT CHARSET=utf8mb4"));
}

// Seconds of one export of the rows into the table (emptied first), or a negative number.
double timedExport(Bench &b, MySqlClient &admin, int n)
{
    // Outside the clock, over a connection separate from the export's settings. If this fails, old
    // rows stay and the count below comes out too high.
    run(admin, QStringLiteral("TRUNCATE TABLE bench_rows"));
    QElapsedTimer clock;
    clock.start();
    const QString message = exportToMySql(b.state, *b.checks, b.rows.view(), savedPicks(b.state.MySQLmatch));
    const double seconds = clock.nsecsElapsed() / 1e9;
    // The export reports success through its message text, so that is compared; the count then
    // confirms that all n rows arrived.
    if (message != AppTexts::ltExportMySQL3() || rowCount(admin, QStringLiteral("bench_rows")) != n) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(message));
        return -1;
    }
    return seconds;
}

// The export to a private server that requires TLS and to one without TLS,
// rounds taken in turn; 0 when both ran.
int tlsAgainstPlain(Bench &b, int n, int rounds)
{
    // Declared before the servers and therefore destroyed after them, as the TLS server is started
    // with its files.
    live::TestCertificates certs;
    if (!certs.ok()) {
        std::fprintf(stderr, "certificates: %s\n", qPrintable(certs.error()));
        return 1;
    }
    live::PrivateMariaDb plain;
    live::PrivateMariaDb tls({QStringLiteral("--ssl-cert=") + certs.certificate("signed"),
                              QStringLiteral("--ssl-key=") + certs.key("signed"),
                              QStringLiteral("--require-secure-transport=ON")});
    // Index 0 is the plain server and 1 the TLS one, here and in admins and times.
    live::PrivateMariaDb *servers[] = {&plain, &tls};
    MySqlClient admins[2];
    for (int i = 0; i < 2; ++i) {
        // The server's own error is tested first, so no connection is tried to one that did not
        // start. Each server gets its own bench_rows.
        if (!servers[i]->error().isEmpty() || !admins[i].connect(servers[i]->user()) || !createTable(admins[i])) {
            std::fprintf(stderr, "private server: %s %s\n", qPrintable(servers[i]->error()),
                         qPrintable(admins[i].errorMessage()));
            return 1;
        }
    }
    // Confirms on the admin connections that one server speaks TLS and the other does not;
    // otherwise the ratio would compare two equal setups.
    if (admins[0].usesTls() || !admins[1].usesTls()) {
        std::fprintf(stderr, "TLS not as expected\n");
        return 1;
    }
    std::vector<double> times[2];
    for (int round = 0; round < rounds; ++round) {
        // Taking turns within a round spreads a slow spell of the machine over both servers.
        for (int i = 0; i < 2; ++i) {
            const MySqlConnectOptions o = servers[i]->user();
            // The export finds its server through state, so the settings are replaced before each
            // turn, in the order of the struct's fields.
            b.state.MySQL = {o.host, QString::number(o.port), o.user, o.password, o.database,
                             QStringLiteral("bench_rows"), QStringLiteral("0")};
            const double t = timedExport(b, admins[i], n);
            if (t < 0)
                return 1;
            times[i].push_back(t);
        }
    }
    // The ratio is the rate with TLS over the rate without. With 10000 rows, 0.5 s with TLS and
    // 0.4 s without give 20000 and 25000 rows/s, and 0.80.
    const double p = median(times[0]), t = median(times[1]);
    std::printf("%-18s  with TLS %8.0f rows/s   without %8.0f rows/s   ratio %.2f\n", "TLS (own servers)", n / t,
                n / p, p / t);
    return 0;
}

} // namespace

// Empty parts are skipped, so "10,,50" gives two numbers; a part that is not a number becomes 0.
QList<int> numbers(const QString &list)
{
    QList<int> out;
    for (const QString &n : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << n.toInt();
    return out;
}

// Runs the direct and relayed measurements, then the tunnel, then the TLS comparison, and stops at
// the first that fails. Exits with 2 when there is no test server, 1 on a failure and 0 otherwise.
int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    QList<int> rowCounts = {2000, 10000};
    QList<int> delays = {0, 10, 50};
    int rounds = 3;
    const QStringList args = qapp.arguments();
    // Reads name and value in pairs: an unknown name is passed over with its value, and a last
    // name without a value is ignored. Rounds are raised to at least 1 so that the medians have a
    // time to work on.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--rows"))
            rowCounts = numbers(args[i + 1]);
        else if (args[i] == QLatin1String("--delays"))
            delays = numbers(args[i + 1]);
        else if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[i + 1].toInt());
    }
    if (!live::haveMySql()) {
        std::fprintf(stderr, "no test MariaDB: run through scripts/test-servers.sh\n");
        return 2;
    }
    const bool haveSsh = live::haveSsh();

    QTemporaryDir dir;
    Bench b;
    // The export's SSH road never asks about a host key: record the test server's.
    const QString knownHosts = dir.filePath(QStringLiteral("known_hosts"));
    if (haveSsh) {
        const QString error = exportlive::recordTestHostKey(knownHosts);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "host key: %s\n", qPrintable(error));
            return 1;
        }
    }
    b.checks = exportlive::checksWithKnownHosts(knownHosts);
    AppState &s = b.state;
    s.MySQL = live::mysqlSettings(QStringLiteral("bench_rows"));
    s.SSH = live::sshSettings();
    s.colStatus = QVector<qint64>(DataColumnCount, 1);
    // Entries left at "0:" have no column in bench_rows. The numbers 1 to 7 follow the order of
    // the columns after id in createTable.
    QStringList match(21, QStringLiteral("0:"));
    match[ColLineNo] = QStringLiteral("1:line (varchar(8))");
    match[ColBegin] = QStringLiteral("2:begin (datetime)");
    match[ColSummary] = QStringLiteral("3:summary (varchar(200))");
    match[ColDescription] = QStringLiteral("4:description (text)");
    match[ColLocation] = QStringLiteral("5:location (varchar(100))");
    match[ColHours] = QStringLiteral("6:hours (decimal(8,2))");
    match[11] = QStringLiteral("7:unit (varchar(8)):Hrs");
    for (int e = 15; e <= 17; ++e)
        match[e] = QStringLiteral("0:::");
    s.MySQLmatch = SettingsFile::columnMapping(match);

    MySqlClient admin;
    // Connects with an empty SshLink while the port is still the server's own, so emptying and
    // counting go directly even when the export runs through the relay or tunnel.
    if (!admin.connect(mysqlConnectOptions(s, SshLink()))) {
        std::fprintf(stderr, "connect: %s\n", qPrintable(admin.errorMessage()));
        return 1;
    }
    if (!createTable(admin))
        return 1;

    // A table without a log flush per commit: both sides pay for the round trips
    // and the statements, not for the disk.
    std::printf("datelens-exportbench: into a MyISAM table, median of %d rounds; the stock client loads "
                "statements of up to %d rows\n", rounds, kExportBatchRows);
    // Kept because measure puts the relay's port into the settings.
    const int serverPort = s.MySQL.port.toInt();
    // One measurement: the export and the stock client, in turns, `rounds` times.
    const auto measure = [&](const char *road, int delay, int n, bool ssh) -> bool {
        // The export reads these rows through the view and the statement file is made from them,
        // so both sides load the same data.
        b.rows.rows = makeRows(n);
        const QString sqlFile = dir.filePath(QStringLiteral("inserts.sql"));
        {
            // The inner block closes the file, and so flushes it, before the client reads it.
            QFile f(sqlFile);
            if (!f.open(QIODevice::WriteOnly) || f.write(stockStatements(s, b.rows.rows)) < 0)
                return false;
        }
        std::unique_ptr<DelayRelay> relay;
        // An earlier call may have left the port of a relay that has since been destroyed.
        s.MySQL.port = QString::number(serverPort);
        // The relay lives until this call returns. A delay of 10 adds 20 ms to a round trip; with
        // 0 there is no relay in the path.
        if (delay > 0) {
            relay = std::make_unique<DelayRelay>(serverPort, delay);
            if (!relay->start())
                return false;
            s.MySQL.port = QString::number(relay->port());
        }
        std::vector<double> ours, stock;
        for (int round = 0; round < rounds; ++round) {
            run(admin, QStringLiteral("TRUNCATE TABLE bench_rows"));
            s.MySQL.useSsh = ssh ? QStringLiteral("1") : QStringLiteral("0");
            QElapsedTimer clock;
            clock.start();
            // The clock covers this whole call, including any connecting it does.
            const QString message = exportToMySql(s, *b.checks, b.rows.view(), savedPicks(s.MySQLmatch));
            ours.push_back(clock.nsecsElapsed() / 1e9);
            if (message != AppTexts::ltExportMySQL3() || rowCount(admin, QStringLiteral("bench_rows")) != n) {
                std::fprintf(stderr, "export failed: %s\n", qPrintable(message));
                return false;
            }

            run(admin, QStringLiteral("TRUNCATE TABLE bench_rows"));
            // The stock client goes through a tunnel of ours too, opened beforehand.
            QString host = s.MySQL.server;
            int port = s.MySQL.port.toInt();
            SshLink link;
            if (ssh) {
                // Opened before stockClient starts its clock, so the client's time does not
                // include setting up the tunnel. The client then connects to the port that
                // mysqlConnectOptions gives for this link.
                const QString error = b.checks->chkSSH(s, &link, true);
                if (!error.isEmpty()) {
                    std::fprintf(stderr, "tunnel: %s\n", qPrintable(error));
                    return false;
                }
                port = mysqlConnectOptions(s, link).port;
            }
            const double t = stockClient(sqlFile, host, port, s);
            link.stop();
            if (t < 0 || rowCount(admin, QStringLiteral("bench_rows")) != n)
                return false;
            stock.push_back(t);
        }
        // A ratio below 1 means the export was faster: 0.5 s against 0.4 s prints 1.25.
        const double a = median(ours), c = median(stock);
        std::printf("%-18s %3d ms each way %6d rows: datelens %7.3f s (%8.0f rows/s)   mariadb client %7.3f s   "
                    "datelens/client time %.2f\n", road, delay, n, a, n / a, c, a / c);
        std::fflush(stdout);
        return true;
    };
    for (const int delay : delays)
        for (const int n : rowCounts)
            if (!measure(delay > 0 ? "through the relay" : "direct", delay, n, false))
                return 1;
    // Measured with just the last row count, or 10000 when the list is empty.
    if (haveSsh) {
        if (!measure("through the tunnel", 0, rowCounts.isEmpty() ? 10000 : rowCounts.back(), true))
            return 1;
    } else {
        std::printf("through the tunnel: skipped (no test SSH server; needs root)\n");
    }
    s.MySQL.port = QString::number(serverPort);
    run(admin, QStringLiteral("DROP TABLE IF EXISTS bench_rows"));
    const int tlsRows = rowCounts.isEmpty() ? 10000 : rowCounts.back();
    // timedExport sends whatever b.rows holds and expects n rows, so the rows are made for the
    // same number that is passed on.
    b.rows.rows = makeRows(tlsRows);
    return tlsAgainstPlain(b, tlsRows, rounds);
}
