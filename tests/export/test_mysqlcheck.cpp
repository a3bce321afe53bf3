// The MySQL connection check and the query test, directly against the test
// MariaDB: the settings messages, the server's refusals, the column list,
// hostile names, and a query test that can change nothing.

#include "tests/common/MappingText.h"
#include "ServerChecksFixture.h"

#include "core/texts/AppTexts.h"

using checks::ServerChecksTest;

namespace {

// One row of the settings table: the values go in through mysqlSettings, and the row names both
// the message and the server entry that must come out.
struct SettingsCase {
    const char *name;
    // Seven values in a fixed order: server, port, user, password, database, table and the SSH
    // flag, where "1" switches the tunnel on.
    QStringList mysql;
    QString expected;
    // The server text the caller would end up with, which differs from the typed one when SSH
    // replaces it with 127.0.0.1.
    QString entry0After;
};

} // namespace

// The settings are checked in their order before anything is opened; no server needed.
TEST(MySqlCheckSettings, FirstMissingSettingWinsAndNothingIsOpened)
{
    const QString ok = QStringLiteral("3306");
    const QList<SettingsCase> cases = {
        {"all empty", {"", "", "", "", "", "", "0"}, AppTexts::ltErrorMySQL1(), ""},
        {"blank server", {"  ", ok, "u", "p", "d", "t", ""}, AppTexts::ltErrorMySQL1(), "  "},
        {"flag 2 is off", {"", ok, "u", "p", "d", "t", "2"}, AppTexts::ltErrorMySQL1(), ""},
        {"empty port", {"h", "", "u", "p", "d", "t", "0"}, AppTexts::ltErrorMySQL2(), "h"},
        {"port 0", {"h", "0", "u", "p", "d", "t", "0"}, AppTexts::ltErrorMySQL2(), "h"},
        {"port abc", {"h", "abc", "u", "p", "d", "t", "0"}, AppTexts::ltErrorMySQL2(), "h"},
        {"port 65536", {"h", "65536", "u", "p", "d", "t", "0"}, AppTexts::ltErrorMySQL2(), "h"},
        {"port -3306", {"h", "-3306", "u", "p", "d", "t", "0"}, AppTexts::ltErrorMySQL2(), "h"},
        {"user and password empty", {"h", "3306.9", "", "", "d", "t", "0"}, AppTexts::ltErrorMySQL3(), "h"},
        {"password empty", {"h", ok, "u", "", "d", "t", "0"}, AppTexts::ltErrorMySQL4(), "h"},
        {"database empty", {"h", ok, "u", "p", "", "t", "0"}, AppTexts::ltErrorMySQL5(), "h"},
        {"table empty", {"h", ok, "u", "p", "d", "", "0"}, AppTexts::ltErrorMySQL6(), "h"},
        {"ssh on: server becomes the tunnel's end", {"db.example", "", "u", "p", "d", "t", "1"},
         AppTexts::ltErrorMySQL2(), "127.0.0.1"},
        {"name that does not resolve", {"no-such-host.invalid", ok, "u", "p", "d", "t", "0"},
         QStringLiteral("The MySQL server \"no-such-host.invalid\" was not found. Review the server name."),
         "no-such-host.invalid"},
    };
    LiveServerChecks live(ServerCheckOptions{});
    for (const SettingsCase &c : cases) {
        SCOPED_TRACE(c.name);
        AppState s;
        s.MySQL = SettingsFile::mysqlSettings(c.mysql);
        // Never connected: the test only needs a pointer it can recognise afterwards.
        auto held = std::make_shared<MySqlClient>();
        HeldConnection extraData;
        extraData.db = held;
        const CheckResult r = live.chkMySQL(s, true, &extraData);
        EXPECT_EQ(r.text(), c.expected);
        // The server entry the caller stores: the tunnel's end with SSH on, else as typed.
        EXPECT_EQ(r.serverEntry.isEmpty() ? s.MySQL.server : r.serverEntry, c.entry0After);
        // No list at all, which is different from an empty list: a table with only a key column
        // yields the latter.
        EXPECT_FALSE(r.columns);
        EXPECT_EQ(extraData.db, held); // untouched
    }
}

TEST(MySqlCheckSettings, SshSettingsAreCheckedBeforeAnyConnection)
{
    LiveServerChecks live(ServerCheckOptions{});
    AppState s;
    s.MySQL = {"", "3306", "u", "p", "d", "t", "1"};
    s.SSH = {"", "22", "u", "p", "0", ""};
    const CheckResult noServer = live.chkMySQL(s, true);
    EXPECT_EQ(noServer.failed, CheckResult::Failed::Ssh);
    EXPECT_EQ(noServer.message, AppTexts::ltErrorSSH1());
    EXPECT_EQ(noServer.text(), QStringLiteral("SSH: ") + AppTexts::ltErrorSSH1());
    EXPECT_EQ(noServer.serverEntry, QStringLiteral("127.0.0.1"));
    // Port, user and password are all empty here; the port's message must win.
    s.SSH = {"127.0.0.1", "", "", "", "0", ""};
    EXPECT_EQ(live.chkMySQL(s, true).text(), QStringLiteral("SSH: ") + AppTexts::ltErrorSSH2());
    // Hexadecimal 0x16 would be 22, a valid port, so the refusal shows that only decimal text is
    // taken. Calling chkSSH directly gives the bare message; the "SSH: " in front comes from
    // CheckResult::text().
    s.SSH = {"127.0.0.1", "0x16", "u", "p", "0", ""};
    SshLink kept;
    EXPECT_EQ(live.chkSSH(s, &kept, true), AppTexts::ltErrorSSH2());
    EXPECT_FALSE(kept.session);
    EXPECT_FALSE(kept.tunnel);
}

TEST_F(ServerChecksTest, DirectCheckReadsColumnsInOrderWithoutKeyAndKeepsTheTypedServer)
{
    DL_REQUIRE_MYSQL();
    state.MySQL.server = QStringLiteral("localhost");
    // The extra-data window's connection is closed by the check.
    auto held = std::make_shared<MySqlClient>();
    // It has to be really open first, otherwise the closed state found after the check would prove
    // nothing.
    ASSERT_TRUE(held->connect(live::mysqlUser()));
    HeldConnection extraData;
    extraData.db = held;

    const CheckResult r = checks->chkMySQL(state, true, &extraData);
    EXPECT_EQ(r.text(), QString());
    // Each entry is the column name with its type in brackets, in table order, and the key column
    // is left out.
    EXPECT_EQ(r.columns, QStringList({QStringLiteral("title (varchar(255))"), QStringLiteral("hours (decimal(5,2))")}));
    EXPECT_EQ(r.serverEntry, QString()); // the typed server stays
    // The check clears the shared pointer in extraData, while the test's own copy keeps the client
    // alive so that it can still be asked whether it is open.
    EXPECT_FALSE(extraData.db);
    EXPECT_FALSE(held->isOpen());
    EXPECT_EQ(serverConnections(), 0);
}

TEST_F(ServerChecksTest, ServerRefusalsComeBackAsTheServersText)
{
    DL_REQUIRE_MYSQL();
    const QString tag = checks::randomTag();
    const QString keyOnly = QStringLiteral("keyonly_") + tag;
    // Holds a backtick, both kinds of quote and a drop of the fixture's own table. If the name
    // ever left its quoting, that table would be at risk, which is why it is queried at the end.
    const QString hostile = QStringLiteral("tab`le 'x\"; drop table %1; --").arg(table);
    {
        MySqlClient admin;
        ASSERT_TRUE(admin.connect(live::mysqlAdmin()));
        ASSERT_TRUE(admin.execute(QStringLiteral("CREATE TABLE %1%2 (id INT PRIMARY KEY)")
                                      .arg(live::dbPrefix(), MySqlClient::quoteIdentifier(keyOnly))));
        // The key is the second column here, so leaving it out cannot depend on its position.
        ASSERT_TRUE(admin.execute(QStringLiteral("CREATE TABLE %1%2 (`a b` TEXT, `k` INT, PRIMARY KEY (`k`))")
                                      .arg(live::dbPrefix(), MySqlClient::quoteIdentifier(hostile))))
            << qPrintable(admin.errorMessage());
    }
    const QString account = QStringLiteral("'%1'@'127.0.0.1'").arg(user);
    struct Case {
        const char *name;
        // Index into the settings order counted from 0: 3 is the password, 4 the database, 5 the
        // table.
        int entry;
        QString value;
        QString expected;
        QStringList columnsAfter;
    };
    // Stands for columns known from before. value_or(kept) gives them back when the check returns
    // no list, so a refusal must leave them, while the key-only table must replace them with an
    // empty list.
    const QStringList kept = {QStringLiteral("old (int)")};
    const QList<Case> cases = {
        {"wrong password", 3, password + QStringLiteral("x"),
         QStringLiteral("Access denied for user %1 (using password: YES)").arg(account), kept},
        {"unknown database", 4, QStringLiteral("no_such_db"),
         QStringLiteral("Access denied for user %1 to database 'no_such_db'").arg(account), kept},
        {"missing table", 5, QStringLiteral("no_such_table"),
         QStringLiteral("Table '%1.no_such_table' doesn't exist").arg(live::mysqlUser().database), kept},
        {"only a key column", 5, keyOnly, QString(), {}},
        {"hostile table name", 5, hostile, QString(), {QStringLiteral("a b (text)")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row alters one setting, so the fixture's values are restored before the next. The
        // account text above was built once and relies on the user name staying the same.
        SetUp();
        setValue(state.MySQL, c.entry, c.value);
        const CheckResult r = checks->chkMySQL(state, true);
        EXPECT_EQ(r.text(), c.expected);
        EXPECT_EQ(r.columns.value_or(kept), c.columnsAfter);
        // Must hold after refusals as well as successes: no path may leave a connection behind.
        EXPECT_EQ(serverConnections(), 0);
    }
    MySqlClient admin;
    ASSERT_TRUE(admin.connect(live::mysqlAdmin()));
    // The hostile name did nothing but name its table.
    EXPECT_TRUE(admin.select(QStringLiteral("SELECT 1 FROM %1%2").arg(live::dbPrefix(), MySqlClient::quoteIdentifier(table))).has_value());
    admin.execute(QStringLiteral("DROP TABLE %1%2, %1%3")
                      .arg(live::dbPrefix(), MySqlClient::quoteIdentifier(keyOnly), MySqlClient::quoteIdentifier(hostile)));
}

TEST_F(ServerChecksTest, DatabaseNameWithQuotesIsQuotedAndEscaped)
{
    DL_REQUIRE_MYSQL();
    // The backtick matters where the name is used as an identifier, the single quote where it is
    // used as a string.
    const QString db = QStringLiteral("dl'q`db \"%1").arg(checks::randomTag());
    MySqlClient admin;
    ASSERT_TRUE(admin.connect(live::mysqlAdmin()));
    const QString qdb = MySqlClient::quoteIdentifier(db);
    ASSERT_TRUE(admin.execute(QStringLiteral("CREATE DATABASE %1").arg(qdb))) << qPrintable(admin.errorMessage());
    ASSERT_TRUE(admin.execute(QStringLiteral("CREATE TABLE %1.t (id INT PRIMARY KEY, `v'x` VARCHAR(10))").arg(qdb)));
    // The database is quoted as an identifier but the user as a string. Without this grant the
    // check would be denied access to the new database.
    ASSERT_TRUE(admin.execute(QStringLiteral("GRANT SELECT ON %1.* TO %2@'127.0.0.1'").arg(qdb, admin.quoteString(user))))
        << qPrintable(admin.errorMessage());
    // The raw name goes in, not qdb: quoting is the check's own job.
    state.MySQL.database = db;
    state.MySQL.table = QStringLiteral("t");
    const CheckResult r = checks->chkMySQL(state, true);
    EXPECT_EQ(r.text(), QString());
    EXPECT_EQ(r.columns, QStringList{QStringLiteral("v'x (varchar(10))")});
    admin.execute(QStringLiteral("DROP DATABASE %1").arg(qdb));
}

TEST_F(ServerChecksTest, QueryTestRunsTheStatementButChangesNothing)
{
    DL_REQUIRE_MYSQL();
    const QString db = live::dbPrefix();
    const QString t = MySqlClient::quoteIdentifier(table);
    const QString fn = QStringLiteral("dl_write_") + checks::randomTag();
    const QString audit = QStringLiteral("audit_") + checks::randomTag();
    MySqlClient admin;
    ASSERT_TRUE(admin.connect(live::mysqlAdmin()));
    ASSERT_TRUE(admin.execute(QStringLiteral("INSERT INTO %1%2 (title, hours) VALUES ('kept', 1.5)").arg(db, t)));
    // One table per engine, because InnoDB can roll a write back and MyISAM cannot. An empty
    // MyISAM table afterwards proves the write never happened, rather than being undone.
    for (const char *engine : {"InnoDB", "MyISAM"})
        ASSERT_TRUE(admin.execute(QStringLiteral("CREATE TABLE %3%1_%2 (n INT) ENGINE=%2").arg(audit, QLatin1String(engine), db)));
    // A function that writes when selected. Its SELECT returns a row, so the refusal of rowless
    // statements does not catch it and the read-only transaction has to.
    ASSERT_TRUE(admin.execute(QStringLiteral("CREATE FUNCTION %3%1() RETURNS INT MODIFIES SQL DATA "
                                             "BEGIN INSERT INTO %3%2_InnoDB VALUES (1); INSERT INTO %3%2_MyISAM VALUES (1); RETURN 1; END")
                                  .arg(fn, audit, db)))
        << qPrintable(admin.errorMessage());

    const QString works = AppTexts::ltPanelTab4Msg2();
    const QString queryError = AppTexts::ltPanelTab4Msg1() + QStringLiteral(" (1): ");
    const QString syntax = queryError + QStringLiteral("You have an error in your SQL syntax");
    const QString readOnly = queryError + QStringLiteral("Cannot execute statement in a READ ONLY transaction");
    const QString noRows = queryError + AppTexts::ltErrorLookupWrites();
    // Only the start is compared, since the server's syntax message goes on with details of the
    // statement.
    struct Case {
        QString statement;
        QString expectedStart;
    };
    // "limit 5" is valid SQL by itself, so its syntax error shows that the statement is sent with
    // something added; a look-up must come without its own limit. The last two rows contain a
    // select but still return no rows, so finding that word is not enough to let a statement
    // through.
    const QList<Case> cases = {
        {QStringLiteral("select title from %1").arg(t), works},
        {QStringLiteral("SELECT id, title FROM %1 WHERE hours > 0").arg(t), works},
        {QStringLiteral("select title from %1 where").arg(t), syntax},
        {QStringLiteral("select title from %1;").arg(t), syntax},
        {QStringLiteral("select title from %1 limit 5").arg(t), syntax},
        {QStringLiteral("select nosuch from %1").arg(t), queryError + QStringLiteral("Unknown column 'nosuch'")},
        {QStringLiteral("select %1() from dual").arg(fn), readOnly},
        // Statements that return no rows are no look-ups: refused before they run.
        {QStringLiteral("delete from %1").arg(t), noRows},
        {QStringLiteral("update %1 set title = 'changed'").arg(t), noRows},
        {QStringLiteral("insert into %1_MyISAM select 1 from dual").arg(audit), noRows},
        {QStringLiteral("create table %1made_%2 select 1 as a from dual").arg(db, fn), noRows},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.statement));
        const QString message = checks->testQuery(state, c.statement);
        EXPECT_TRUE(message.startsWith(c.expectedStart)) << qPrintable(message);
    }
    // Read over the separate admin connection, so it shows what is stored: one row rules out the
    // delete, its title the update.
    const auto rows = admin.select(QStringLiteral("SELECT title FROM %1%2").arg(db, t));
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->rowCount(), 1);
    EXPECT_EQ(rows->text(0, QStringLiteral("title")), QStringLiteral("kept"));
    for (const char *engine : {"InnoDB", "MyISAM"}) {
        const auto n = admin.select(QStringLiteral("SELECT COUNT(*) AS n FROM %3%1_%2").arg(audit, QLatin1String(engine), db));
        ASSERT_TRUE(n.has_value());
        EXPECT_EQ(n->text(0, QStringLiteral("n")), QStringLiteral("0")) << engine;
    }
    // Searches all databases by name; the random tag in fn keeps older tables from matching.
    const auto made = admin.select(QStringLiteral("SELECT COUNT(*) AS n FROM information_schema.tables WHERE table_name = ?"),
                                   {QStringLiteral("made_") + fn});
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->text(0, QStringLiteral("n")), QStringLiteral("0"));
    // The admin client is still open here, so this count does not include it.
    EXPECT_EQ(serverConnections(), 0);

    // A connection that fails is reported as such, with the client's text.
    state.MySQL.password = QStringLiteral("wrong");
    EXPECT_EQ(checks->testQuery(state, QStringLiteral("select 1 from dual")),
              AppTexts::ltPanelTab4Msg3() + QStringLiteral(" (1): Access denied for user '%1'@'127.0.0.1' (using password: YES)").arg(user));
    // The wrong password is still set, yet the port is reported: settings are checked before a
    // connection is tried.
    state.MySQL.port = QStringLiteral("0");
    EXPECT_EQ(checks->testQuery(state, QStringLiteral("select 1 from dual")),
              AppTexts::ltPanelTab4Msg3() + QStringLiteral(" (1): ") + AppTexts::ltErrorMySQL2());

    admin.execute(QStringLiteral("DROP FUNCTION %1%2").arg(db, fn));
    admin.execute(QStringLiteral("DROP TABLE %1%2_InnoDB, %1%2_MyISAM").arg(db, audit));
    // Removes the row inserted at the start, leaving the table empty again.
    admin.execute(QStringLiteral("DELETE FROM %1%2").arg(db, t));
}
