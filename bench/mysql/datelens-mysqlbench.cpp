// Times the MySQL connection check directly and through the SSH tunnel, and
// the rate of rows read through the tunnel against a direct connection. Both
// sides run interleaved in the same run, so the ratios hold on a noisy machine.
//   bash scripts/test-servers.sh build/datelens-mysqlbench [--checks N] [--rows R] [--rounds K]
#include "core/settings/AppState.h"
#include "bench/common/Median.h"
#include "core/export/Connections.h"
#include "core/export/LiveServerChecks.h"
#include "core/sql/MySqlClient.h"
#include "core/ssh/SshTunnel.h"
#include "tests/common/LiveServerEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using bench::median;

namespace {

// Returns the exit code 1, so main can report and leave in one statement.
int fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "datelens-mysqlbench: %s: %s\n", what, qPrintable(detail));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int checkRounds = 10;
    int rows = 100000;
    int rounds = 3;
    // Options are read as name and value pairs; an unknown pair is skipped. atoi gives 0 for text
    // that is no number and max lifts it to 1, so "--rounds x" runs one round and every median has
    // a value to work on.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--checks"))
            checkRounds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--rows"))
            rows = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    // Exit code 2 tells missing servers apart from a failed step, which gives 1.
    if (!live::haveMySql() || !live::haveSsh()) {
        std::fprintf(stderr, "datelens-mysqlbench: needs the test servers; run it as\n"
                             "  bash scripts/test-servers.sh build/datelens-mysqlbench\n");
        return 2;
    }

    // The table the rows are read from.
    const QString table = QStringLiteral("bench_%1").arg(QRandomGenerator::global()->generate() % 1000000);
    MySqlClient setup;
    if (!setup.connect(live::mysqlAdminOnTestDatabase()))
        return fail("connect", setup.errorMessage());
    const QString qt = MySqlClient::quoteIdentifier(table);
    // The server makes the rows itself from a sequence table: with 100000 rows it reads
    // seq_1_to_100000. Each description is 13 characters repeated 8 times, 104 in all, and hours
    // stay between 0.00 and 9.99, so row 1234 gets 2.34.
    if (!setup.execute(QStringLiteral("CREATE TABLE %1 (id INT AUTO_INCREMENT PRIMARY KEY, title VARCHAR(64), "
                                      "description TEXT, hours DECIMAL(5,2)) ENGINE=InnoDB").arg(qt))
        || !setup.execute(QStringLiteral("INSERT INTO %1 (title, description, hours) SELECT CONCAT('Event ', seq), "
                                         "REPEAT('Agenda item. ', 8), MOD(seq, 1000) / 100 FROM seq_1_to_%2")
                              .arg(qt)
                              .arg(rows)))
        return fail("table", setup.errorMessage());

    QTemporaryDir dir;
    const QString knownHosts = dir.filePath(QStringLiteral("dlpro-known-hosts"));
    // The host key has to be on file before the first check through the tunnel; the file goes away
    // with the temporary directory.
    if (const QString error = live::recordTestHostKey(knownHosts); !error.isEmpty())
        return fail("host key", error);
    ServerCheckOptions options;
    options.knownHostsFile = [knownHosts] { return knownHosts; };
    LiveServerChecks checks(options);

    AppState direct;
    direct.MySQL = live::mysqlSettings(table);
    // Copied from the direct settings, so both sides read the same table with the same login and
    // differ only in the SSH part.
    AppState tunnel = direct;
    tunnel.MySQL.useSsh = QStringLiteral("1");
    tunnel.SSH = live::sshSettings();

    // The connection check, the sides taking turns.
    std::vector<double> checkDirect, checkTunnel;
    for (int i = 0; i < checkRounds; ++i) {
        // Both sides run within each round, so a slow spell of the machine tends to hit both and
        // not just one.
        for (AppState *s : {&direct, &tunnel}) {
            QElapsedTimer t;
            t.start();
            const QString r = checks.chkMySQL(*s, true).text();
            const double ms = double(t.nsecsElapsed()) / 1e6;
            // An empty text means the check passed; anything else ends the run, so no failed check
            // enters the median.
            if (!r.isEmpty())
                return fail("check", r);
            (s == &direct ? checkDirect : checkTunnel).push_back(ms);
        }
    }

    // Rows read whole, directly and through a tunnel kept open for the round.
    std::vector<double> rateDirect, rateTunnel;
    const QString query = QStringLiteral("SELECT id, title, description, hours FROM %1").arg(qt);
    for (int i = 0; i < rounds; ++i) {
        for (bool viaTunnel : {false, true}) {
            AppState &s = viaTunnel ? tunnel : direct;
            // A new link for each pass. On the direct pass it is never started, yet it still goes
            // to mysqlConnectOptions, so both sides share the same connect code.
            SshLink link;
            if (viaTunnel) {
                const QString r = checks.chkSSH(s, &link, true);
                if (!r.isEmpty())
                    return fail("tunnel", r);
            }
            MySqlClient db;
            if (!db.connect(mysqlConnectOptions(s, link)))
                return fail("connect", db.errorMessage());
            // Started only after the tunnel and the login are up, so the rate covers the query and
            // its rows alone: 100000 rows in 0.5 s count as 200000 rows/s.
            QElapsedTimer t;
            t.start();
            const auto res = db.select(query);
            const double secs = double(t.nsecsElapsed()) / 1e9;
            // The rate is worked out from the requested row count, so a result of any other size
            // would falsify it.
            if (!res || res->rowCount() != rows)
                return fail("select", db.errorMessage());
            // The database connection closes first because on the tunnel pass it runs over the
            // link.
            db.close();
            link.stop();
            (viaTunnel ? rateTunnel : rateDirect).push_back(rows / secs);
        }
    }
    setup.execute(QStringLiteral("DROP TABLE %1").arg(qt));

    // With the default 10 checks the median is the sixth smallest time, with 3 rounds the second
    // smallest rate.
    const double cd = median(checkDirect), ct = median(checkTunnel);
    const double rd = median(rateDirect), rt = median(rateTunnel);
    // This ratio compares times, so above 1 the tunnel is slower: 10 ms against 25 ms gives 2.50.
    // The next one compares rates and reads the other way: 200000 against 150000 rows/s gives
    // 0.75.
    std::printf("connection check (median of %d):  direct %8.2f ms   through the tunnel %8.2f ms   ratio tunnel/direct %.2f\n",
                checkRounds, cd, ct, ct / cd);
    std::printf("rows read, %d rows (median of %d): direct %10.0f rows/s   through the tunnel %10.0f rows/s   ratio tunnel/direct %.2f\n",
                rows, rounds, rd, rt, rt / rd);
    return 0;
}
