// The MySQL client layer against the real test MariaDB.

#include "core/sql/MySqlClient.h"
#include "core/sql/SqlText.h"
#include "tests/common/LiveServers.h"
#include "tests/common/SilentListener.h"

#include <gtest/gtest.h>

#include <mysql.h>

#include <vector>

namespace {

// A connection of the client library itself, to hold our escaping against its
// own mysql_real_escape_string.
struct LibraryConnection {
    // Leaves `raw` null when the login fails, so a test has to check it before calling `setMode`
    // or `quoted`, which pass it straight to the library.
    LibraryConnection()
    {
        const MySqlConnectOptions o = live::mysqlUser();
        // The byte arrays are named locals because `mysql_real_connect` gets bare pointers into
        // them; temporaries would be gone before the call.
        const QByteArray host = o.host.toUtf8(), user = o.user.toUtf8(), password = o.password.toUtf8(),
                         database = o.database.toUtf8();
        raw = mysql_init(nullptr);
        if (raw && !mysql_real_connect(raw, host.constData(), user.constData(), password.constData(),
                                       database.constData(), unsigned(o.port), nullptr, 0)) {
            // A handle from `mysql_init` has to be closed even when the connect on it failed.
            // Setting it to null then keeps the destructor from closing it a second time.
            mysql_close(raw);
            raw = nullptr;
        }
        // Unlike a plain `SET NAMES`, this call also tells the library itself the character set,
        // and `mysql_real_escape_string` goes by that.
        if (raw)
            mysql_set_character_set(raw, "utf8mb4");
    }
    ~LibraryConnection()
    {
        if (raw)
            mysql_close(raw);
    }
    // The mode has to be set by a query on this very connection: the server's reply carries a
    // status flag for NO_BACKSLASH_ESCAPES, and the library's escaping follows that flag. `mode`
    // is pasted in as it stands, so it must not contain a quote.
    bool setMode(const char *mode)
    {
        const QByteArray q = QByteArray("SET SESSION sql_mode = '") + mode + '\'';
        return mysql_real_query(raw, q.constData(), (unsigned long)q.size()) == 0;
    }
    QString quoted(const QString &text)
    {
        const QByteArray in = text.toUtf8();
        // In the worst case each byte becomes two, and the library adds a closing NUL. For a'b
        // that is 3 * 2 + 1 = 7 bytes, of which a\'b and its NUL use 5.
        std::vector<char> out(size_t(in.size()) * 2 + 1);
        const unsigned long n = mysql_real_escape_string(raw, out.data(), in.constData(), (unsigned long)in.size());
        // The returned length decides where the text ends. Under NO_BACKSLASH_ESCAPES a NUL inside
        // the text stays a raw byte, and reading up to the first NUL would cut the text there.
        return QLatin1Char('\'') + QString::fromUtf8(out.data(), qsizetype(n)) + QLatin1Char('\'');
    }
    MYSQL *raw = nullptr;
};

class MySqlClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DL_REQUIRE_MYSQL();
        ASSERT_TRUE(db.connect(live::mysqlUser())) << qPrintable(db.errorMessage());
        // A table left by an interrupted run would make the CREATE fail. A new table also restarts
        // AUTO_INCREMENT, and tests count on the first row having id 1.
        ASSERT_TRUE(db.execute(QStringLiteral("DROP TABLE IF EXISTS client_cells")));
        ASSERT_TRUE(db.execute(QStringLiteral(
            "CREATE TABLE client_cells (id INT AUTO_INCREMENT PRIMARY KEY, txt TEXT NULL, "
            "num DECIMAL(7,2) NULL, big BIGINT NULL) ENGINE=InnoDB")))
            << qPrintable(db.errorMessage());
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp gave up early, so the client may not be
        // connected here.
        if (db.isOpen())
            db.execute(QStringLiteral("DROP TABLE IF EXISTS client_cells"));
    }
    MySqlClient db;
};

} // namespace

TEST_F(MySqlClientTest, BoundValuesComeBackWholeWithNullApartFromEmpty)
{
    const QString emoji = QStringLiteral("Caf\u00e9 \U0001F389 \u6F22\u5B57");
    // 309 characters with the multi-byte ones at the very end, so a value cut short on the way in
    // or out would show.
    const QString longText = QString(300, QLatin1Char('x')) + emoji;
    const QString hostile = QStringLiteral("a'b\"c\\d`e; DROP TABLE client_cells; --");
    // The values stand in the order txt, num, big. `QVariant()` is meant as NULL and `QString("")`
    // as an empty text. Numbers come as text, double and several integer types; `qint64(1) << 40`
    // is 1099511627776, beyond 32 bits.
    const QList<QList<QVariant>> rows = {
        {emoji, QStringLiteral("12.5"), qint64(1) << 40},
        {QString(""), QVariant(), QVariant()},
        {QVariant(), 3.25, -7},
        {longText, QVariant(), 0u},
        {hostile, QVariant(), QVariant()},
    };
    for (const auto &r : rows)
        ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO client_cells (txt, num, big) VALUES (?, ?, ?)"), r))
            << qPrintable(db.errorMessage());
    EXPECT_EQ(db.affectedRows(), 1u);

    // Read once through a prepared statement and once as plain text: the same cells.
    for (bool prepared : {true, false}) {
        SCOPED_TRACE(prepared ? "prepared" : "plain");
        // `id > 0` matches every row; the marker is there to give the first query a value to bind.
        // ORDER BY id makes result row 0 the first one inserted.
        const auto res = prepared
            ? db.select(QStringLiteral("SELECT id, TXT AS Txt, num, big FROM client_cells WHERE id > ? ORDER BY id"), {0})
            : db.select(QStringLiteral("SELECT id, TXT AS Txt, num, big FROM client_cells ORDER BY id"));
        ASSERT_TRUE(res.has_value()) << qPrintable(db.errorMessage());
        ASSERT_EQ(res->rowCount(), 5);
        EXPECT_EQ(res->columns(), QStringList({"id", "Txt", "num", "big"}));
        EXPECT_EQ(res->text(0, "txt"), emoji); // names match without regard to case
        EXPECT_EQ(res->text(0, "num"), QStringLiteral("12.50"));
        EXPECT_EQ(res->text(0, "big"), QStringLiteral("1099511627776"));
        EXPECT_FALSE(res->isNull(1, "txt"));
        // Qt compares a null QString equal to an empty one, so what counts here is that the
        // optional holds a value at all.
        EXPECT_EQ(res->value(1, "txt"), std::optional<QString>(QString()));
        EXPECT_TRUE(res->isNull(1, "num"));
        EXPECT_TRUE(res->isNull(2, "txt"));
        EXPECT_EQ(res->text(2, "num"), QStringLiteral("3.25"));
        EXPECT_EQ(res->text(2, "big"), QStringLiteral("-7"));
        EXPECT_EQ(res->text(3, "txt"), longText);
        EXPECT_EQ(res->text(4, "txt"), hostile);
        EXPECT_EQ(res->columnIndex("nosuch"), -1);
        EXPECT_FALSE(res->value(0, "nosuch").has_value());
    }
    // The server stored the emoji as one 4-byte character, not as "?".
    const auto len = db.select(QStringLiteral("SELECT CHAR_LENGTH(txt) AS n, @@character_set_client AS cs "
                                              "FROM client_cells WHERE id = 1"));
    ASSERT_TRUE(len.has_value());
    // CHAR_LENGTH counts code points, 9 for this text. `emoji.size()` would give 10, since a
    // QString holds the party emoji as two UTF-16 units.
    EXPECT_EQ(len->text(0, "n"), QString::number(emoji.toUcs4().size()));
    EXPECT_EQ(len->text(0, "cs"), QStringLiteral("utf8mb4"));
}

TEST_F(MySqlClientTest, QuotingKeepsHostileNamesAndTextsInert)
{
    const QString table = QStringLiteral("we`ird 'name\"; drop table client_cells; --");
    EXPECT_EQ(MySqlClient::quoteIdentifier(QStringLiteral("a`b")), QStringLiteral("`a``b`"));
    const QString q = MySqlClient::quoteIdentifier(table);
    ASSERT_TRUE(db.execute(QStringLiteral("CREATE TABLE %1 (v TEXT)").arg(q))) << qPrintable(db.errorMessage());
    const QString text = QStringLiteral("it's \\ a \"test\"; DROP TABLE client_cells; \u00e9\U0001F600");
    // The two-argument `arg` fills both places in one pass. Chained calls would search the
    // inserted name for place markers again.
    ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(q, db.quoteString(text))))
        << qPrintable(db.errorMessage());
    const auto res = db.select(QStringLiteral("SELECT v FROM %1").arg(q));
    ASSERT_TRUE(res.has_value()) << qPrintable(db.errorMessage());
    ASSERT_EQ(res->rowCount(), 1);
    EXPECT_EQ(res->text(0, "v"), text);
    // Here the name is compared as a bound text, not used as an identifier, so a match shows that
    // the server stored the raw name without the added backticks.
    const auto names = db.select(QStringLiteral("SELECT table_name FROM information_schema.tables "
                                                "WHERE table_schema = DATABASE() AND table_name = ?"),
                                 {table});
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(names->rowCount(), 1);
    // TearDown drops just `client_cells`, so this table has to go here.
    EXPECT_TRUE(db.execute(QStringLiteral("DROP TABLE %1").arg(q)));
    EXPECT_TRUE(db.select(QStringLiteral("SELECT COUNT(*) FROM client_cells")).has_value()); // still there
}

TEST_F(MySqlClientTest, OneStatementPerCallAndNoLocalFiles)
{
    // Multi-statements are off: the second statement never runs.
    EXPECT_FALSE(db.execute(QStringLiteral("INSERT INTO client_cells (txt) VALUES ('a'); "
                                           "INSERT INTO client_cells (txt) VALUES ('b')")));
    // 1064 is the server's syntax error. It parses the whole text before running any of it, so the
    // first INSERT does not run either, and the count below is 0.
    EXPECT_EQ(db.errorNumber(), 1064u) << qPrintable(db.errorMessage());
    // LOCAL INFILE is off: the server cannot make the client read its files.
    EXPECT_FALSE(db.execute(QStringLiteral("LOAD DATA LOCAL INFILE '/etc/hostname' INTO TABLE client_cells (txt)")));
    EXPECT_FALSE(db.errorMessage().isEmpty());
    const auto n = db.select(QStringLiteral("SELECT COUNT(*) AS n FROM client_cells"));
    ASSERT_TRUE(n.has_value()) << qPrintable(db.errorMessage());
    EXPECT_EQ(n->text(0, "n"), QStringLiteral("0"));
    // A marker count that does not match the values is refused before anything runs.
    EXPECT_FALSE(db.execute(QStringLiteral("INSERT INTO client_cells (txt) VALUES (?)"), {1, 2}));
    EXPECT_FALSE(db.select(QStringLiteral("SELECT nosuchcolumn FROM client_cells")).has_value());
    EXPECT_EQ(db.errorNumber(), 1054u);
    // The connection stays usable after each failure.
    EXPECT_TRUE(db.execute(QStringLiteral("DO 1")));
    // A successful call clears the error state that the failed ones left.
    EXPECT_FALSE(db.error());
}

TEST(MySqlClientConnect, FailuresComeBackAsMessagesWithoutThePassword)
{
    DL_REQUIRE_MYSQL();
    MySqlClient db;
    MySqlConnectOptions o = live::mysqlUser();
    // The prefix makes the password wrong whatever the real one is, and gives the check below a
    // text to look for in the message.
    o.password = QStringLiteral("wrong-secret-%1").arg(o.password);
    EXPECT_FALSE(db.connect(o));
    EXPECT_EQ(db.errorNumber(), 1045u);
    EXPECT_TRUE(db.errorMessage().contains(QStringLiteral("Access denied"))) << qPrintable(db.errorMessage());
    EXPECT_FALSE(db.errorMessage().contains(QStringLiteral("wrong-secret")));
    EXPECT_FALSE(db.isOpen());

    o = live::mysqlUser();
    o.database = QStringLiteral("no_such_db");
    EXPECT_FALSE(db.connect(o));
    // The server checks the user's rights before it looks for the database, so a user without
    // rights on that name gets 1044 (access denied), not 1049 (unknown database).
    EXPECT_EQ(db.errorNumber(), 1044u) << qPrintable(db.errorMessage());

    // These lie just outside 1 to 65535. The client library takes port 0 as its default port, so
    // passing it on could reach some other server.
    for (int port : {0, -1, 65536}) {
        o = live::mysqlUser();
        o.port = port;
        EXPECT_FALSE(db.connect(o)) << port;
    }
    o = live::mysqlUser();
    o.host = QStringLiteral("  ");
    EXPECT_FALSE(db.connect(o));
    // Every connect above failed, so this runs on a client without a connection: it has to return
    // false with a message.
    EXPECT_FALSE(db.execute(QStringLiteral("DO 1")));
    EXPECT_FALSE(db.errorMessage().isEmpty());
}

TEST(MySqlClientConnect, LocalhostMeansTcpToThatPort)
{
    DL_REQUIRE_MYSQL();
    // The test user exists for 127.0.0.1 only: a local-socket login would be refused.
    MySqlClient db;
    MySqlConnectOptions o = live::mysqlUser();
    // On Unix the client library takes this name to mean the local socket and ignores the port, so
    // the client has to ask for TCP itself.
    o.host = QStringLiteral("localhost");
    ASSERT_TRUE(db.connect(o)) << qPrintable(db.errorMessage());
    const auto r = db.select(QStringLiteral("SELECT @@port AS p, CURRENT_USER() AS u"));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->text(0, "p").toInt(), live::mysqlPort());
    // CURRENT_USER() gives the account the server matched, not the host that was asked for.
    EXPECT_TRUE(r->text(0, "u").endsWith(QStringLiteral("@127.0.0.1"))) << qPrintable(r->text(0, "u"));
}

TEST(MySqlClientConnect, NothingWaitsForever)
{
    DL_REQUIRE_MYSQL();
    SilentListener silent;
    ASSERT_TRUE(silent.ok());
    MySqlClient db;
    MySqlConnectOptions o = live::mysqlUser();
    o.port = silent.port();
    o.connectTimeout = 1;
    o.readTimeout = 1;
    EXPECT_FALSE(db.connect(o));
    EXPECT_FALSE(db.errorMessage().isEmpty());

    o = live::mysqlUser();
    o.readTimeout = 1;
    ASSERT_TRUE(db.connect(o)) << qPrintable(db.errorMessage());
    // Left alone, SLEEP(20) ends normally and returns a row, so a failed select means that the
    // client stopped waiting.
    EXPECT_FALSE(db.select(QStringLiteral("SELECT SLEEP(20)")).has_value());
    EXPECT_FALSE(db.errorMessage().isEmpty());
}

// Ids go into quoted strings escaped for the session's sql_mode: the same as
// the client library's own escaping for the connection, and read back by the
// server as the very text, in every mode that changes how quotes are read.
TEST_F(MySqlClientTest, StringsAreEscapedAsTheSessionReadsThem)
{
    // The text already holds sequences that look escaped, such as \' and '', which must come back
    // unchanged. Character 26 has a backslash escape of its own in the library, and the words
    // after the NUL show whether anything stops there.
    QString text = QStringLiteral("a'b\"c\\d\n\r -- # /* `x` */ é😀 \\' '' end\\");
    text += QChar(26);
    text += QChar(0);
    text += QStringLiteral("after nul");
    const char *modes[] = {"", "NO_BACKSLASH_ESCAPES", "ANSI_QUOTES", "NO_BACKSLASH_ESCAPES,ANSI_QUOTES"};
    LibraryConnection library;
    ASSERT_TRUE(library.raw);
    for (const char *m : modes) {
        SCOPED_TRACE(m);
        // sql_mode belongs to a session, so both connections have to be switched before their
        // results can be compared.
        ASSERT_TRUE(db.execute(QStringLiteral("SET SESSION sql_mode = '%1'").arg(QLatin1String(m))));
        ASSERT_TRUE(library.setMode(m)) << mysql_error(library.raw);
        EXPECT_EQ(db.quoteString(text), library.quoted(text));
        const std::optional<SqlMode> mode = sessionSqlMode(db);
        ASSERT_TRUE(mode) << qPrintable(db.errorMessage());
        EXPECT_EQ(mode->noBackslashEscapes, QByteArray(m).contains("NO_BACKSLASH_ESCAPES"));
        EXPECT_EQ(mode->ansiQuotes, QByteArray(m).contains("ANSI_QUOTES"));
        // For a'b the contents become a\'b where backslashes escape, and a''b under
        // NO_BACKSLASH_ESCAPES, where a backslash is an ordinary character and stays single.
        const QString single = QLatin1Char('\'') + escapeStringContents(text, QLatin1Char('\''), *mode) + QLatin1Char('\'');
        EXPECT_EQ(single, db.quoteString(text));
        QStringList literals = {single};
        // Under ANSI_QUOTES the server reads a double-quoted text as an identifier, so that form
        // is tried in the first two modes and left out in the last two.
        if (!mode->ansiQuotes)
            literals << QLatin1Char('"') + escapeStringContents(text, QLatin1Char('"'), *mode) + QLatin1Char('"');
        for (const QString &literal : literals) {
            // The literal is part of the statement text, not a bound value, so the server's own
            // parser has to undo the escaping.
            const auto r = db.select(QStringLiteral("SELECT %1 AS t").arg(literal));
            ASSERT_TRUE(r) << qPrintable(db.errorMessage());
            EXPECT_EQ(r->text(0, QStringLiteral("t")), text) << qPrintable(literal);
        }
    }
}
