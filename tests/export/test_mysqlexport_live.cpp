// The MySQL export against the real test MariaDB, directly and through the
// SSH tunnel of the real test OpenSSH server: what reaches the table, byte for
// byte, how a run stops, its one message, and that it leaves nothing open.
#include "ExportLive.h"
#include "tests/common/MappingText.h"
#include "tests/common/LiveServers.h"

#include "core/texts/AppTexts.h"
#include "core/export/Connections.h"
#include "core/export/ServerChecks.h"
#include "core/sql/SqlText.h"

#include "tests/common/PrivateMariaDb.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace exportlive;

// Texts in failure reports as texts.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QString q(const char *s) { return QString::fromUtf8(s); }

const QString kRefused = q("Export to MySQL error (0): not all columns for export are selected in the data window.");

/// Cells that end a string or the statement if pasted in, in every way the
/// server reads quotes, and a text of 10,000 characters (at 5).
QStringList hostileCells()
{
    return {
        q("it's \"quoted\""), q("back\\slash \\' \\\\"), q("`back`quotes`"), q("one\ntwo\r\nthree <br> as typed"),
        q("emoji 😀👍🏽 and 𝄞"), QString(9994, QLatin1Char('x')) + q("é😀end!"), q("'); drop table t;--"),
        q("NUL? no, %F1% and ? and :x"), q(""), q("'' \\'' \"\" -- # /* */ @datelens_row := 0"),
    };
}

class MySqlExportLive : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam()) {
            DL_REQUIRE_SSH();
        } else {
            DL_REQUIRE_MYSQL();
        }
        user = std::make_unique<OwnUser>();
        ASSERT_EQ(user->error, QString());
        ASSERT_TRUE(dir.isValid());
        const QString known = dir.filePath(QStringLiteral("known_hosts"));
        if (GetParam()) {
            ASSERT_EQ(recordTestHostKey(known), QString());
        }
        checks = checksWithKnownHosts(known);
    }
    void TearDown() override
    {
        if (!user)
            return;
        // Nothing of the run stays: no connection, no session, no listener; what
        // a test held for the runs it has let go of.
        EXPECT_EQ(user->openConnections(), 0);
        EXPECT_FALSE(held.ssh.isOpen());
        EXPECT_FALSE(held.db);
        EXPECT_FALSE(tunnelListening(held.ssh));
        user.reset();
    }

    /// The state for a table, direct or through the tunnel as the test runs.
    AppState &use(const QString &table)
    {
        state = stateFor(*user, table);
        if (GetParam())
            throughTunnel(state);
        return state;
    }
    /// One run as the main window's button starts it: the picks stored with the mapping.
    QString run(const ListRows &rows, bool *started = nullptr, HeldConnection *connection = nullptr)
    {
        return exportToMySql(state, *checks, rows.view(), savedPicks(state.MySQLmatch),
                             [started] { if (started) *started = true; }, {}, connection);
    }
    void createTable(const QString &table, const QString &columns, const QString &engine = q("InnoDB"))
    {
        ASSERT_EQ(adminRun({QStringLiteral("DROP TABLE IF EXISTS %1%2").arg(dbPrefix(), MySqlClient::quoteIdentifier(table)),
                  QStringLiteral("CREATE TABLE %1%2 (id INT AUTO_INCREMENT PRIMARY KEY, %3) "
                                 "ENGINE=%4 DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin")
                      .arg(dbPrefix(), MySqlClient::quoteIdentifier(table), columns, engine)}), QString());
    }
    std::vector<QStringList> rowsOf(const QString &table, const QString &columns)
    {
        return readAll(QStringLiteral("SELECT %1 FROM %2%3 ORDER BY id").arg(columns, dbPrefix(), MySqlClient::quoteIdentifier(table)));
    }
    QString table(const char *base) const { return q(base) + (GetParam() ? q("_ssh") : q("_direct")); }

    QTemporaryDir dir;
    std::unique_ptr<OwnUser> user;
    std::unique_ptr<ServerChecks> checks;
    AppState state;
    /// A connection held open across runs, as the extra-data window holds one.
    HeldConnection held;
};

TEST_P(MySqlExportLive, HostileCellsAndNamesReachTheTableByteForByte)
{
    // A table and a column name that would end the statement if pasted in.
    const QString t = table("mx t`'; drop table x;--");
    createTable(t, q("`plain` LONGTEXT, `we``ird col` TEXT, `start time` DATETIME, `start` DATETIME"));
    AppState &s = use(t);
    setEntry(s.MySQLmatch, ColSummary, q("1:plain (longtext)"));
    setEntry(s.MySQLmatch, ColLocation, q("2:we`ird col (text)"));
    setEntry(s.MySQLmatch, ColBegin, q("3:start time (datetime)"));

    const QStringList cells = hostileCells();
    const QString longText = cells[5];
    ListRows rows;
    for (const QString &c : cells) {
        QStringList &r = rows.add();
        r[ColSummary] = c;
        r[ColLocation] = q("loc ") + c.left(20);
        r[ColBegin] = q("2024-03-01 09:30");
    }
    ASSERT_EQ(run(rows), AppTexts::ltExportMySQL3());

    const auto stored = rowsOf(t, q("`plain`, `we``ird col`, `start time`, `start`"));
    ASSERT_EQ(stored.size(), size_t(cells.size()));
    for (size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i][0], cells[qsizetype(i)]) << i;
        EXPECT_EQ(stored[i][1], q("loc ") + cells[qsizetype(i)].left(20)) << i;
        // The column with a blank in its name, never the one named by its first word.
        EXPECT_EQ(stored[i][2], q("2024-03-01 09:30:00"));
        EXPECT_EQ(stored[i][3], q("\\N"));
    }
    EXPECT_EQ(stored[5][0].size(), longText.size());
}

TEST_P(MySqlExportLive, HoursArriveExactInDecimalColumns)
{
    const QString t = table("mx_hours");
    createTable(t, q("h DECIMAL(14,2), hi BIGINT, line VARCHAR(10)"));
    const struct { const char *cell; const char *plain; const char *hundredths; } cases[] = {
        {"0,29", "0.29", "29"}, {"1,15", "1.15", "115"}, {"12345,67", "12345.67", "1234567"},
        {"-1.25", "-1.25", "-125"}, {"1.50", "1.50", "150"}, {"4,35", "4.35", "435"}, {"8.20", "8.20", "820"},
        {"0,57", "0.57", "57"}, {"2", "2.00", "200"},
    };
    // Without implicit decimals into the DECIMAL column, with them into the integer one.
    for (const bool implicit : {false, true}) {
        ASSERT_EQ(adminRun({QStringLiteral("TRUNCATE TABLE %1%2").arg(dbPrefix(), MySqlClient::quoteIdentifier(t))}), QString());
        AppState &s = use(t);
        setEntry(s.MySQLmatch, ColHours, implicit ? q("2:hi (bigint)") : q("1:h (decimal(14,2))"));
        setEntry(s.MySQLmatch, 14, implicit ? q("1") : q("0:"));
        setEntry(s.MySQLmatch, ColLineNo, q("3:line (varchar(10))"));
        ListRows rows;
        for (const auto &c : cases) {
            QStringList &r = rows.add();
            r[ColHours] = q(c.cell);
            r[ColLineNo] = q(c.cell);
        }
        ASSERT_EQ(run(rows), AppTexts::ltExportMySQL3());
        const auto stored = rowsOf(t, implicit ? q("hi") : q("h"));
        ASSERT_EQ(stored.size(), std::size(cases));
        for (size_t i = 0; i < stored.size(); ++i) {
            EXPECT_EQ(stored[i][0], q(implicit ? cases[i].hundredths : cases[i].plain)) << cases[i].cell;
        }
    }
}

TEST_P(MySqlExportLive, JoinedColumnsUnitAndExtraFields)
{
    const QString t = table("mx_join");
    createTable(t, q("notes TEXT, unit VARCHAR(10), cust INT, region VARCHAR(20)"));
    AppState &s = use(t);
    setEntry(s.MySQLmatch, ColSummary, q("1:notes (text)"));
    setEntry(s.MySQLmatch, ColDescription, q("1:NOTES (text)"));   // one column as the server sees it
    setEntry(s.MySQLmatch, 11, q("2:unit (varchar(10)):Hrs"));
    setEntry(s.MySQLmatch, 15, q("3:cust (int):Customer:select id, text from c:17"));
    setEntry(s.MySQLmatch, 16, q("4:region (varchar(20)):Region:Berlin:Berlin"));
    setEntry(s.MySQLmatch, 17, q("3:cust (int):Other:select id, text from d:42::"));  // the later field wins
    ListRows rows;
    const char *pairs[][2] = {{"A", "B"}, {"", "B"}, {"A", ""}, {"", ""}};
    for (const auto &p : pairs) {
        QStringList &r = rows.add();
        r[ColSummary] = q(p[0]);
        r[ColDescription] = q(p[1]);
    }
    // Progress goes from none to every row; the four rows go in one statement.
    QList<QPair<int, int>> steps;
    ASSERT_EQ(exportToMySql(state, *checks, rows.view(), savedPicks(state.MySQLmatch), {},
                            [&](int done, int total) { steps.append({done, total}); }),
              AppTexts::ltExportMySQL3());
    EXPECT_EQ(steps, (QList<QPair<int, int>>{{0, 4}, {4, 4}}));
    const std::vector<QStringList> expected = {
        {q("A | B"), q("Hrs"), q("42"), q("Berlin")}, {q("B"), q("Hrs"), q("42"), q("Berlin")},
        {q("A"), q("Hrs"), q("42"), q("Berlin")}, {q(""), q("Hrs"), q("42"), q("Berlin")},
    };
    EXPECT_EQ(rowsOf(t, q("notes, unit, cust, region")), expected);
}

// A run writes the values picked for it, not what the mapping kept of an earlier pick.
TEST_P(MySqlExportLive, TheRunWritesThePicksItIsGiven)
{
    const QString t = table("mx_picks");
    createTable(t, q("summary TEXT, cust INT, region VARCHAR(20)"));
    AppState &s = use(t);
    setEntry(s.MySQLmatch, ColSummary, q("1:summary (text)"));
    setEntry(s.MySQLmatch, 15, q("2:cust (int):Customer:select id, text from c:17"));
    setEntry(s.MySQLmatch, 16, q("3:region (varchar(20)):Region:Berlin:Berlin"));
    ListRows rows;
    rows.add()[ColSummary] = q("x");
    EXPECT_EQ(exportToMySql(s, *checks, rows.view(), {q("42"), q(""), q("")}), AppTexts::ltExportMySQL3());
    EXPECT_EQ(rowsOf(t, q("summary, cust, region")), (std::vector<QStringList>{{q("x"), q("42"), q("\\N")}}));
}

// Five rows go in one statement and the server refuses the third. A table
// that rolls the statement back gets rows one and two again, then row three
// alone; one that keeps what came before (MyISAM) gets nothing again. Either
// way the table holds rows one and two once, and four and five never reach
// the server.
TEST_P(MySqlExportLive, TheThirdOfFiveRowsFailing)
{
    const struct { const char *engine; std::vector<const char *> tried; } cases[] = {
        {"InnoDB", {"one", "two", "three", "one", "two", "three"}},
        {"MyISAM", {"one", "two", "three"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.engine);
        const QString t = table("mx_fail") + q(c.engine);
        const QString log = t + q("_tries");
        createTable(t, q("summary VARCHAR(40)"), q(c.engine));
        // The log is not transactional, so it keeps every row the server was sent.
        ASSERT_EQ(adminRun({QStringLiteral("DROP TABLE IF EXISTS %1%2").arg(dbPrefix(), MySqlClient::quoteIdentifier(log)),
                  QStringLiteral("CREATE TABLE %1%2 (n INT AUTO_INCREMENT PRIMARY KEY, summary VARCHAR(40)) ENGINE=MyISAM").arg(dbPrefix(), MySqlClient::quoteIdentifier(log)),
                  QStringLiteral("CREATE TRIGGER %1%2 BEFORE INSERT ON %1%3 FOR EACH ROW BEGIN "
                                 "INSERT INTO %1%4 (summary) VALUES (NEW.summary); "
                                 "IF NEW.summary = 'three' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'row three is refused'; END IF; END")
                      .arg(dbPrefix(), MySqlClient::quoteIdentifier(t + q("_refuse")), MySqlClient::quoteIdentifier(t), MySqlClient::quoteIdentifier(log))}),
                  QString());
        AppState &s = use(t);
        setEntry(s.MySQLmatch, ColSummary, q("1:summary (varchar(40))"));
        ListRows rows;
        for (const char *name : {"one", "two", "three", "four", "five"})
            rows.add()[ColSummary] = q(name);
        EXPECT_EQ(run(rows), AppTexts::ltExportMySQL1() + q(" (2): 2 of 5 rows were written; row 3 was refused: row three is refused"));
        EXPECT_EQ(rowsOf(t, q("summary")), (std::vector<QStringList>{{q("one")}, {q("two")}}));
        std::vector<QStringList> tried;
        for (const char *name : c.tried)
            tried.push_back({q(name)});
        EXPECT_EQ(readAll(QStringLiteral("SELECT summary FROM %1%2 ORDER BY n").arg(dbPrefix(), MySqlClient::quoteIdentifier(log))), tried);
    }
}

// A value the column cannot hold (strict mode), in the second statement of a
// long list: the message names that row and the table holds every row before
// it exactly once, in order, whatever the engine. A table that keeps the rows
// before a failure says where the statement stopped in the server's own
// words; one that rolls back is asked again for that row alone.
TEST_P(MySqlExportLive, AValueTooLongInTheSecondStatement)
{
    const int total = kExportBatchRows + 500;
    const int bad = kExportBatchRows + 200;   // index; row number bad + 1
    const QLocale locale;
    const struct { const char *engine; int atRow; } cases[] = {{"InnoDB", 1}, {"MyISAM", bad - kExportBatchRows + 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.engine);
        const QString t = table("mx_long") + q(c.engine);
        createTable(t, q("summary VARCHAR(8)"), q(c.engine));
        AppState &s = use(t);
        setEntry(s.MySQLmatch, ColSummary, q("1:summary (varchar(8))"));
        ListRows rows;
        for (int i = 0; i < total; ++i)
            rows.add()[ColSummary] = i == bad ? q("nine chars") : QStringLiteral("r%1").arg(i + 1);
        QList<QPair<int, int>> steps;
        const QString message = exportToMySql(state, *checks, rows.view(), savedPicks(state.MySQLmatch), {},
                                              [&](int done, int all) { steps.append({done, all}); });
        EXPECT_EQ(message, AppTexts::ltExportMySQL1()
                               + QStringLiteral(" (2): %1 of %2 rows were written; row %3 was refused: "
                                                "Data too long for column 'summary' at row %4")
                                     .arg(locale.toString(bad), locale.toString(total), locale.toString(bad + 1))
                                     .arg(c.atRow));
        EXPECT_EQ(steps, (QList<QPair<int, int>>{{0, total}, {kExportBatchRows, total}, {bad, total}}));
        const auto stored = rowsOf(t, q("summary"));
        ASSERT_EQ(stored.size(), size_t(bad));
        for (int i = 0; i < bad; ++i)
            ASSERT_EQ(stored[size_t(i)], QStringList{QStringLiteral("r%1").arg(i + 1)}) << i;
    }
}

TEST_P(MySqlExportLive, WaysOutWithTheirOneMessage)
{
    const QString t = table("mx_ways");
    createTable(t, q("summary VARCHAR(5), other TEXT"));
    ListRows rows;
    rows.add()[ColSummary] = q("abc");

    // Nothing shown is mapped: connected and torn down, nothing inserted.
    use(t);
    EXPECT_EQ(run(rows), AppTexts::ltExportMySQL4());

    // A mapped column is hidden: refused before anything is opened.
    setEntry(use(t).MySQLmatch, ColSummary, q("1:summary (varchar(5))"));
    state.colStatus[ColSummary] = 0;
    state.MySQL.port = q("1");
    bool started = false;
    EXPECT_EQ(run(rows, &started), kRefused);
    EXPECT_FALSE(started);

    // A table that does not exist: the server's text after the first insert.
    setEntry(use(q("mx_missing_table")).MySQLmatch, ColSummary, q("1:summary (varchar(5))"));
    EXPECT_EQ(run(rows), AppTexts::ltExportMySQL1() + QStringLiteral(" (2): 0 of 1 rows were written; row 1 was refused: "
                                                                      "Table '%1.mx_missing_table' doesn't exist")
                                                         .arg(live::mysqlUser().database));

    // An extra data field with a pick but no column names a column without a name.
    setEntry(use(t).MySQLmatch, ColSummary, q("1:summary (varchar(5))"));
    setEntry(state.MySQLmatch, 16, q("0::D:x:x"));
    EXPECT_TRUE(run(rows).startsWith(AppTexts::ltExportMySQL1() + q(" (2): ")));

    // A value the column cannot hold is the insert's error, not a cut value.
    setEntry(use(t).MySQLmatch, ColSummary, q("1:summary (varchar(5))"));
    rows.rows[0][ColSummary] = q("far too long");
    EXPECT_EQ(run(rows), AppTexts::ltExportMySQL1() + q(" (2): 0 of 1 rows were written; row 1 was refused: "
                                                          "Data too long for column 'summary' at row 1"));
    EXPECT_TRUE(rowsOf(t, q("summary")).empty());

    // A wrong password: the connection's text.
    setEntry(use(t).MySQLmatch, ColSummary, q("1:summary (varchar(5))"));
    state.MySQL.password = q("wrong");
    const QString denied = run(rows);
    EXPECT_TRUE(denied.startsWith(AppTexts::ltExportMySQL1() + q(" (3): Access denied for user"))) << denied.toStdString();
    EXPECT_FALSE(denied.contains(q("wrong")));
}

// Through the tunnel a wrong SSH password ends the run; directly the SSH
// settings play no part.
TEST_P(MySqlExportLive, AFailedSshLoginEndsTheRunWithItsText)
{
    const QString t = table("mx_sshfail");
    createTable(t, q("summary TEXT"));
    AppState &s = use(t);
    setEntry(s.MySQLmatch, ColSummary, q("1:summary (text)"));
    s.SSH.password = q("not the password");
    ListRows rows;
    rows.add()[ColSummary] = q("x");
    bool started = false;
    const QString message = run(rows, &started);
    EXPECT_TRUE(started);
    if (!GetParam()) {
        EXPECT_EQ(message, AppTexts::ltExportMySQL3());
        EXPECT_EQ(rowsOf(t, q("summary")).size(), 1u);
        return;
    }
    EXPECT_EQ(message, AppTexts::ltErrorSSH7());
    // No MySQL connection was tried, nothing went in.
    EXPECT_EQ(user->connections(), 0);
    EXPECT_TRUE(rowsOf(t, q("summary")).empty());
}

TEST_P(MySqlExportLive, AHeldConnectionIsUsedAndKept)
{
    const QString t = table("mx_held");
    createTable(t, q("summary VARCHAR(5)"));
    AppState &s = use(t);
    setEntry(s.MySQLmatch, ColSummary, q("1:summary (varchar(5))"));
    if (GetParam()) {
        ASSERT_EQ(checks->chkSSH(s, &held.ssh, true), QString());
    }
    auto db = std::make_shared<MySqlClient>();
    ASSERT_TRUE(db->connect(mysqlConnectOptions(s, held.ssh))) << db->errorMessage().toStdString();
    // A session that would lose its rows or cut values unless the export says otherwise.
    ASSERT_TRUE(db->execute(q("SET autocommit = 0")));
    ASSERT_TRUE(db->execute(q("SET SESSION sql_mode = ''")));
    held.db = db;
    const auto sessionBefore = held.ssh.session;

    ListRows rows;
    rows.add()[ColSummary] = q("kept");
    EXPECT_EQ(run(rows, nullptr, &held), AppTexts::ltExportMySQL3());
    rows.rows[0][ColSummary] = q("cut me short");
    EXPECT_EQ(run(rows, nullptr, &held), AppTexts::ltExportMySQL1() + q(" (2): 0 of 1 rows were written; row 1 was refused: "
                                                                          "Data too long for column 'summary' at row 1"));

    // The held connection stays open and set, the session as it was.
    EXPECT_EQ(held.db, db);
    EXPECT_TRUE(db->isOpen());
    EXPECT_EQ(held.ssh.session, sessionBefore);
    EXPECT_EQ(held.ssh.isOpen(), GetParam());
    db.reset();
    closeExtraDataConnection(held);
    // Another connection sees the row: it was committed.
    EXPECT_EQ(rowsOf(t, q("summary")), (std::vector<QStringList>{{q("kept")}}));
}

/// Waits (up to 30 s) until a connection sleeps in the trigger below, as row
/// four makes it do, and gives its id; 0 when none did. (While the trigger
/// runs, the server lists the connection under the trigger's definer.)
qint64 sleepingConnection(const MySqlConnectOptions &admin)
{
    MySqlClient db;
    if (!db.connect(admin)) {
        ADD_FAILURE() << "admin connection: " << db.errorMessage().toStdString();
        return 0;
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        const auto r = db.select(q("SELECT ID FROM information_schema.PROCESSLIST WHERE INFO = 'DO SLEEP(58.25)'"));
        if (!r)
            ADD_FAILURE() << db.errorMessage().toStdString();
        if (r && r->rowCount() > 0)
            return r->text(0, q("ID")).toLongLong();
        QThread::msleep(20);
    }
    return 0;
}

/// A trigger on `table` (a name as the admin writes it) that holds row four in
/// the server for about a minute, before the row is written or after.
QString holdRowFour(const QString &table, const QString &trigger, const char *when = "BEFORE")
{
    return QStringLiteral("CREATE TRIGGER %1 %3 INSERT ON %2 FOR EACH ROW BEGIN "
                          "IF NEW.summary = 'four' THEN DO SLEEP(58.25); END IF; END").arg(trigger, table, q(when));
}

/// Rows r1, r2, ... with "four" in place of the fourth row of the second
/// statement, which holdRowFour keeps in the server.
ListRows rowsWithFourInTheSecondStatement()
{
    ListRows rows;
    for (int i = 0; i < kExportBatchRows + 6; ++i)
        rows.add()[ColSummary] = i == kExportBatchRows + 3 ? q("four") : QStringLiteral("r%1").arg(i + 1);
    return rows;
}

/// The closing message of a run that got no answer for the second statement.
QString secondStatementUnknown()
{
    const QLocale l;
    return QStringLiteral("Export to MySQL error (2): %1 of %2 rows were written; the outcome of rows %3 to %2 is unknown, "
                          "as no answer came for them (some or all of them may be in the table): ")
        .arg(l.toString(kExportBatchRows), l.toString(kExportBatchRows + 6), l.toString(kExportBatchRows + 1));
}

// The server ends the run's connection while the second statement is on its
// way (an admin's KILL): the message counts the rows the server acknowledged
// and says that nobody knows about the rows of that statement. A table with
// transactions keeps none of them; one without keeps those written before the
// trigger that held row "four".
TEST_P(MySqlExportLive, AConnectionKilledMidRunSaysHowFarItGot)
{
    const struct { const char *engine; const char *when; int kept; } cases[] = {
        {"InnoDB", "BEFORE", kExportBatchRows},
        {"MyISAM", "AFTER", kExportBatchRows + 4},
    };
    for (const auto &c : cases) {
        const QString t = table("mx_killed") + q(c.engine);
        createTable(t, q("summary VARCHAR(40)"), q(c.engine));
        ASSERT_EQ(adminRun({holdRowFour(dbPrefix() + MySqlClient::quoteIdentifier(t),
                                        dbPrefix() + MySqlClient::quoteIdentifier(t + q("_hold")), c.when)}), QString());
        AppState &s = use(t);
        setEntry(s.MySQLmatch, ColSummary, q("1:summary (varchar(40))"));
        const ListRows rows = rowsWithFourInTheSecondStatement();
        qint64 killed = 0;
        std::thread killer([&] {
            killed = sleepingConnection(live::mysqlAdmin());
            if (killed)
                adminRun({QStringLiteral("KILL CONNECTION %1").arg(killed)});
        });
        const QString message = run(rows);
        killer.join();
        ASSERT_NE(killed, 0);
        EXPECT_TRUE(message.startsWith(secondStatementUnknown())) << c.engine << ": " << message.toStdString();
        const auto kept = rowsOf(t, q("summary"));
        ASSERT_EQ(kept.size(), size_t(c.kept)) << c.engine;
        for (int i = 0; i < c.kept; ++i)
            ASSERT_EQ(kept[size_t(i)], QStringList{rows.rows[size_t(i)][ColSummary]}) << c.engine << " " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Road, MySqlExportLive, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "ThroughTunnel" : "Direct"; });

// An SSH server that refuses to forward: the export and the extra-data
// window say so in the tunnel's words, as the checks do, not as a connection
// the MySQL server lost.
TEST(MySqlExportTunnel, ARefusedForwardIsNamedOnEveryRoad)
{
    DL_REQUIRE_SSH();
    QTemporaryDir dir;
    const QString known = dir.filePath(QStringLiteral("known_hosts"));
    const int port = live::env("DL_TEST_SSH_NO_FORWARD_PORT").toInt();
    ASSERT_EQ(recordTestHostKey(known, port), QString());
    const auto checks = checksWithKnownHosts(known);
    OwnUser user;
    ASSERT_EQ(user.error, QString());
    AppState s = stateFor(user, q("mx_refused"));
    throughTunnel(s);
    s.SSH.port = QString::number(port);
    setEntry(s.MySQLmatch, ColSummary, q("1:summary (text)"));
    ListRows rows;
    rows.add()[ColSummary] = q("x");
    const QString refused = q("The SSH server refused to forward the connection to 127.0.0.1 port %1").arg(live::mysqlPort());

    const QString exported = exportToMySql(s, *checks, rows.view(), savedPicks(s.MySQLmatch));
    EXPECT_TRUE(exported.startsWith(AppTexts::ltExportMySQL1() + q(" (3): ") + refused)) << exported.toStdString();

    HeldConnection held;
    const QString opened = openExtraDataConnection(s, *checks, held);
    EXPECT_TRUE(opened.startsWith(AppTexts::ltPanelTab4Msg3() + q(" (2): ") + refused)) << opened.toStdString();
    closeExtraDataConnection(held);

    EXPECT_TRUE(checks->testQuery(s, q("select 1 from dual")).startsWith(AppTexts::ltPanelTab4Msg3() + q(" (1): ") + refused));
    EXPECT_TRUE(checks->chkMySQL(s, true).text().startsWith(q("SSH: ") + refused));
}

/// A MariaDB of the test's own with the admin connected and `createTable` run
/// (a CREATE TABLE in dltest); a state that exports into `table` there,
/// directly, every data column shown, nothing mapped.
struct PrivateTarget {
    live::PrivateMariaDb server;
    MySqlClient admin;
    AppState state;
    QString setUp(const QString &createTable, const QString &table)
    {
        if (!server.error().isEmpty())
            return server.error();
        if (!admin.connect(server.admin()) || !admin.execute(createTable))
            return admin.errorMessage();
        state.MySQL = {q("127.0.0.1"), QString::number(server.port()), server.user().user, server.user().password,
                       server.user().database, table, q("0")};
        state.SSH = {};
        state.colStatus = QVector<qint64>(DataColumnCount, 1);
        state.MySQLmatch = SettingsFile::columnMapping({});
        return QString();
    }
};

// The whole server stops while the second statement is on its way (killed,
// as by a crash): once it is up again the table holds exactly the rows the
// message counts.
TEST(MySqlExportServerStopped, TheMessageCountsWhatTheTableKeeps)
{
    DL_REQUIRE_MYSQL();
    PrivateTarget target;
    ASSERT_EQ(target.setUp(q("CREATE TABLE dltest.t (id INT AUTO_INCREMENT PRIMARY KEY, summary VARCHAR(40)) ENGINE=InnoDB"), q("t")),
              QString());
    live::PrivateMariaDb &server = target.server;
    MySqlClient &admin = target.admin;
    ASSERT_TRUE(admin.execute(holdRowFour(q("dltest.t"), q("dltest.hold")))) << admin.errorMessage().toStdString();
    admin.close();

    AppState &s = target.state;
    setEntry(s.MySQLmatch, ColSummary, q("1:summary (varchar(40))"));
    const ListRows rows = rowsWithFourInTheSecondStatement();
    bool stopped = false;
    std::thread stopper([&] {
        if (sleepingConnection(server.admin()))
            stopped = ::kill(pid_t(server.pid()), SIGKILL) == 0;
    });
    const auto checks = checksWithKnownHosts(QString());
    const QString message = exportToMySql(s, *checks, rows.view(), savedPicks(s.MySQLmatch));
    stopper.join();
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(message.startsWith(secondStatementUnknown())) << message.toStdString();

    server.kill();
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    ASSERT_TRUE(admin.connect(server.admin())) << admin.errorMessage().toStdString();
    const auto kept = admin.select(q("SELECT summary FROM dltest.t ORDER BY id"));
    ASSERT_TRUE(kept) << admin.errorMessage().toStdString();
    QStringList summaries, written;
    for (int i = 0; i < kept->rowCount(); ++i)
        summaries << kept->text(i, q("summary"));
    for (int i = 0; i < kExportBatchRows; ++i)
        written << rows.rows[size_t(i)][ColSummary];
    EXPECT_EQ(summaries, written);
}

// A server whose packet limit is far below a statement of a thousand rows,
// under each sql_mode that changes how quotes are read: the rows go in
// statements that fit, a row of 10,000 characters alone, and every text
// arrives as it was, each row once.
TEST(MySqlExportSmallPackets, StatementsFitUnderThePacketLimitInEverySqlMode)
{
    DL_REQUIRE_MYSQL();
    PrivateTarget target;
    ASSERT_EQ(target.setUp(q("CREATE TABLE dltest.p (id INT AUTO_INCREMENT PRIMARY KEY, summary LONGTEXT, location TEXT) "
                             "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin"), q("p")),
              QString());
    MySqlClient &admin = target.admin;
    constexpr int packet = 16384;
    ASSERT_TRUE(admin.execute(QStringLiteral("SET GLOBAL max_allowed_packet = %1").arg(packet))) << admin.errorMessage().toStdString();

    // Quotes and backslashes grow when escaped; "é" takes two bytes.
    const QString tenThousand = QString(2000, QChar(0xe9)) + QString(500, QLatin1Char('\'')) + QString(500, QLatin1Char('\\'))
                                + QString(7000, QLatin1Char('x'));
    ASSERT_EQ(tenThousand.size(), 10000);
    const QStringList cells = hostileCells();
    ListRows rows;
    for (int i = 0; i < 300; ++i) {
        QStringList &r = rows.add();
        r[ColSummary] = i == 150 ? tenThousand : i % 10 == 5 ? QStringLiteral("%1").arg(i) : cells[i % cells.size()] + QStringLiteral(" #%1").arg(i);
        r[ColLocation] = cells[(i + 3) % cells.size()].left(40);
    }

    AppState &s = target.state;
    setEntry(s.MySQLmatch, ColSummary, q("1:summary (longtext)"));
    setEntry(s.MySQLmatch, ColLocation, q("2:location (text)"));
    const auto checks = checksWithKnownHosts(QString());
    for (const char *mode : {"STRICT_TRANS_TABLES", "NO_BACKSLASH_ESCAPES", "ANSI_QUOTES", "NO_BACKSLASH_ESCAPES,ANSI_QUOTES"}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(admin.execute(QStringLiteral("SET GLOBAL sql_mode = '%1'").arg(q(mode))));
        ASSERT_TRUE(admin.execute(q("TRUNCATE TABLE dltest.p")));
        int statements = 0;
        EXPECT_EQ(exportToMySql(s, *checks, rows.view(), savedPicks(s.MySQLmatch), {}, [&](int, int) { ++statements; }),
                  AppTexts::ltExportMySQL3());
        // The 300 rows would go in one statement without the limit; these texts
        // (about 30 KB) need two, and the long row one of its own.
        EXPECT_GE(statements, 1 + 3);
        const auto stored = readAll(admin, q("SELECT summary, location FROM dltest.p ORDER BY id"));
        ASSERT_EQ(stored.size(), rows.rows.size());
        for (size_t i = 0; i < stored.size(); ++i)
            ASSERT_EQ(stored[i], (QStringList{rows.rows[i][ColSummary], rows.rows[i][ColLocation]})) << i;
    }
}

} // namespace
