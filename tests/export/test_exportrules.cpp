// The MySQL export's pure rules: reading settings, cell conversions, the plan of
// a record, the SQL text it builds and the extra data fields' helpers.
#include "core/settings/AppState.h"
#include "core/occurrences/DataColumn.h"
#include "tests/common/MappingText.h"
#include "core/export/ExportPlan.h"
#include "core/export/Connections.h"
#include "core/export/ExportRules.h"
#include "core/sql/MySqlClient.h"
#include "core/sql/SqlText.h"
#include "core/settings/MappingEntry.h"

#include <gtest/gtest.h>

namespace {

QString q(const char *s) { return QString::fromUtf8(s); }

struct TextCase {
    const char *in;
    const char *out;
};

TEST(ExportRules, MappedWhenTheRowIndexIsAboveZero)
{
    // The index is read as a number with leading blanks allowed, so " 3" is mapped. Text that is
    // no number, such as "x2" or nothing at all, counts as not mapped, just as zero and negative
    // numbers do.
    const struct { const char *in; bool mapped; } cases[] = {
        {"", false}, {"0", false}, {"-1", false}, {"x2", false}, {"1", true}, {"12", true}, {" 3", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SettingsFile::record<ColumnTarget>(q(c.in)).isMapped(), c.mapped) << c.in;
}

// The connections go through SSH exactly when the preferences show "Use SSH"
// ticked, whatever form the stored flag has.
TEST(ExportRules, UseSshReadsAsThePreferencesShowIt)
{
    // The results fit a reading of the leading whole number, compared with exactly 1: "1.5" reads
    // as 1 and is on, while "2" and "-1" are numbers too but off. A test for "not zero" would get
    // those two wrong.
    const struct { const char *flag; bool on; } cases[] = {
        {"1", true}, {" 1", true}, {"1.5", true}, {"+1", true}, {"0", false}, {"", false},
        {"2", false}, {"-1", false}, {"x1", false},
    };
    AppState s;
    for (const auto &c : cases) {
        // The values are positional and the flag is the seventh, so the order of the settings'
        // fields matters here. Assigning the whole record leaves nothing over from the case
        // before.
        s.MySQL = {"db", "3306", "u", "p", "d", "t", q(c.flag)};
        EXPECT_EQ(mysqlUsesSsh(s), c.on) << c.flag;
    }
    s.MySQL = {"db"}; // a short list: off
    EXPECT_FALSE(mysqlUsesSsh(s));
}

TEST(ExportRules, TargetColumnIsTheItemWithoutItsType)
{
    // The type is the bracketed group that closes at the very end, so its opening bracket has to
    // be matched. Cutting at the first " (" would turn "a (b) (int)" into "a"; cutting at the last
    // would leave "size (enum('s','m" of the enum item.
    const TextCase cases[] = {
        {"hours (decimal(5,2))", "hours"},
        {"start time (datetime)", "start time"},     // a blank inside the name
        {"  note (text)  ", "note"},
        {"a (b) (int)", "a (b)"},                   // only the trailing type goes
        {"plain", "plain"},                         // an item without a type
        {"", ""},
        {"odd(int)", "odd(int)"},                   // no blank before the type: a name
        {"size (enum('s','m (x)'))", "size"},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(targetColumnName(q(c.in)), q(c.out)) << c.in;
}

TEST(ExportRules, HundredfoldMovesThePointOnTheDigits)
{
    // The point moves in the text because a binary product is inexact: 0.29 * 100 as a double is
    // slightly below 29 and would truncate to 28. Missing digits are filled with zeros ("1.5"
    // gives 150), needless zeros go ("1.50" gives 150 too), further decimals stay ("1.505" gives
    // 150.5), and a zero loses its minus sign.
    const TextCase cases[] = {
        {"0.29", "29"}, {"1.15", "115"}, {"12345.67", "1234567"}, {"-1.25", "-125"},
        {"1.50", "150"}, {"2", "200"}, {"1.5", "150"}, {"1.505", "150.5"}, {"0.005", "0.5"},
        {"-0.05", "-5"}, {"0", "0"}, {"-0.00", "0"}, {".5", "50"}, {"7.", "700"},
        {"4.35", "435"}, {"8.20", "820"}, {"99999999.99", "9999999999"},
        // Not a plain number: unchanged.
        {"", ""}, {"abc", "abc"}, {"1.2.3", "1.2.3"}, {"1e5", "1e5"}, {".", "."}, {"-", "-"},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(hundredfold(q(c.in)), q(c.out)) << c.in;
}

TEST(ExportRules, CellsConvertByDataColumn)
{
    // The implicit flag acts on hours alone. There the first comma becomes a point and then, with
    // the flag, the value is taken a hundredfold: "1,50" to "1.50" to "150". Begin and end gain
    // ":00" for the seconds with or without the flag; text, dates and line numbers pass unchanged,
    // so "0001" keeps its zeros.
    const struct { int col; const char *cell; bool implicit; const char *out; } cases[] = {
        {ColBegin, "2024-03-01 09:30", false, "2024-03-01 09:30:00"},
        {ColEnd, "2024-03-01 10:00", true, "2024-03-01 10:00:00"},
        {ColHours, "1,50", false, "1.50"},
        {ColHours, "1,50", true, "150"},
        {ColHours, "1.50", false, "1.50"},
        {ColHours, "1.50", true, "150"},
        {ColHours, "0,29", true, "29"},
        {ColHours, "1,15", true, "115"},
        {ColHours, "12345,67", true, "1234567"},
        {ColHours, "-1.25", true, "-125"},
        {ColHours, "1,2,3", false, "1.2,3"},        // only the first comma
        {ColHours, "", true, ""},
        {ColHours, "n/a", true, "n/a"},
        {ColDescription, "a\nb", false, "a\nb"},
        {ColSummary, "it's `x`", true, "it's `x`"},
        {ColLineNo, "0001", true, "0001"},
        {ColFromDate, "2024-03-01", true, "2024-03-01"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(exportValue(c.col, q(c.cell), c.implicit), q(c.out)) << c.col << " " << c.cell;
}

// A state with every column shown and nothing mapped; tests map what they need.
AppState stateAllShown()
{
    AppState s;
    // The plan pairs list columns with the data columns whose status is set, so with all of them
    // set a list column and its data column have the same number.
    s.colStatus = QVector<qint64>(DataColumnCount, 1);
    s.MySQLmatch = SettingsFile::columnMapping({});
    // The low entries of the mapping are indexed by data column. Entry 11 is the unit with its
    // text in the third field, and 15 to 17 are the three extra data fields. The leading 0 leaves
    // each of them unmapped.
    setEntry(s.MySQLmatch, 11, q("0:s:Hrs"));
    for (int e = 15; e <= 17; ++e)
        setEntry(s.MySQLmatch, e, q("0:::"));
    return s;
}

// Gives count empty cells and fills in the listed ones. The column numbers index the list
// directly, so each must be below count.
QStringList cellsOf(int count, std::initializer_list<std::pair<int, const char *>> set)
{
    QStringList cells(count);
    for (const auto &[col, text] : set)
        cells[col] = q(text);
    return cells;
}

// The plan asks for cells by list column, not by data column; the two differ as soon as a column
// is hidden. A number past the end reads as an empty cell.
QStringList valuesFor(const ExportPlan &plan, const QStringList &cells)
{
    return plan.values([&](int j) { return cells.value(j); });
}

TEST(ExportPlan, SeveralColumnsJoinWithABarBetweenNonEmptyValues)
{
    AppState s = stateAllShown();
    // Both entries name the same target, so the plan has one column and joins the two values in
    // it. The bar is written only when both sides have text: "A" and "" give "A", not "A | ".
    setEntry(s.MySQLmatch, ColSummary, q("3:notes (text)"));
    setEntry(s.MySQLmatch, ColDescription, q("3:notes (text)"));
    const ExportPlan plan(s, DataColumnCount, savedPicks(s.MySQLmatch));
    ASSERT_EQ(plan.columns(), QStringList{q("notes")});
    const struct { const char *summary; const char *description; const char *out; } cases[] = {
        {"A", "B", "A | B"}, {"", "B", "B"}, {"A", "", "A"}, {"", "", ""},
    };
    for (const auto &c : cases) {
        const QStringList cells = cellsOf(DataColumnCount, {{ColSummary, c.summary}, {ColDescription, c.description}});
        EXPECT_EQ(valuesFor(plan, cells), QStringList{q(c.out)}) << c.summary << "/" << c.description;
    }
    EXPECT_TRUE(plan.mapsRows());
}

TEST(ExportPlan, ColumnNamesDifferingInCaseAreOneColumn)
{
    AppState s = stateAllShown();
    // The two spellings merge under the one from the summary entry, since column names are
    // compared without regard to case. Naming both in an INSERT would make MySQL refuse it for a
    // column given twice. The index in front does not set the order: start time with 3 comes
    // before Notes with 1.
    setEntry(s.MySQLmatch, ColSummary, q("1:Notes (text)"));
    setEntry(s.MySQLmatch, ColLocation, q("2:NOTES (text)"));
    setEntry(s.MySQLmatch, ColBegin, q("3:start time (datetime)"));
    const ExportPlan plan(s, DataColumnCount, savedPicks(s.MySQLmatch));
    EXPECT_EQ(plan.columns(), (QStringList{q("start time"), q("Notes")}));
    const QStringList cells = cellsOf(DataColumnCount, {{ColBegin, "2024-03-01 09:30"}, {ColSummary, "S"}, {ColLocation, "L"}});
    EXPECT_EQ(valuesFor(plan, cells), (QStringList{q("2024-03-01 09:30:00"), q("S | L")}));
}

TEST(ExportPlan, UnitThenExtraFieldsReplaceInOrder)
{
    AppState s = stateAllShown();
    // Four entries aim at column c, and each later one replaces the value instead of joining it.
    // The summary puts in "S", the unit turns it into "Hrs ", entry 15 into "17" and entry 17 into
    // "42", which is what remains. The letter case of "C" makes no second column.
    setEntry(s.MySQLmatch, ColSummary, q("1:c (text)"));
    setEntry(s.MySQLmatch, 11, q("1:C (varchar(5)):Hrs "));
    setEntry(s.MySQLmatch, 15, q("2:c (int):Customer:select id, text from t:17"));
    setEntry(s.MySQLmatch, 16, q("2:x (int):X:static:"));           // empty pick: not written
    setEntry(s.MySQLmatch, 17, q("2:c (int):Y:select id, text from u:42::"));
    const ExportPlan plan(s, DataColumnCount, savedPicks(s.MySQLmatch));
    EXPECT_EQ(plan.columns(), QStringList{q("c")});
    EXPECT_EQ(valuesFor(plan, cellsOf(DataColumnCount, {{ColSummary, "S"}})), QStringList{q("42")});

    // The pick is the field after the query. Without it this entry writes nothing, and with entry
    // 17 unmapped as well the unit's text is the last value left. Its trailing blank is kept.
    setEntry(s.MySQLmatch, 15, q("2:c (int):Customer:select id, text from t"));  // four fields: no pick
    setEntry(s.MySQLmatch, 17, q("0:::"));
    const ExportPlan unitOnly(s, DataColumnCount, savedPicks(s.MySQLmatch));
    EXPECT_EQ(valuesFor(unitOnly, cellsOf(DataColumnCount, {{ColSummary, "S"}})), QStringList{q("Hrs ")});

    // The run's own picks go in, whatever the mapping kept of an earlier pick.
    setEntry(s.MySQLmatch, 16, q("2:c (int):X:static:7"));
    // The three picks belong to entries 15, 16 and 17 in that order. Entry 15 has no saved pick
    // but gets 5; entry 16 has 7 saved but is given an empty one, so it writes nothing. Had the
    // saved picks counted, the result would be 7.
    const ExportPlan given(s, DataColumnCount, {q("5"), q(""), q("")});
    EXPECT_EQ(valuesFor(given, cellsOf(DataColumnCount, {{ColSummary, "S"}})), QStringList{q("5")});
}

TEST(ExportPlan, ListColumnsPairWithTheShownDataColumns)
{
    AppState s = stateAllShown();
    // With two columns shown the list has two columns: its column 0 is the begin and its column 1
    // the hours. The plan must therefore read the hours from cell 1, whatever number ColHours has.
    s.colStatus = QVector<qint64>(DataColumnCount, 0);
    s.colStatus[ColBegin] = 1;
    s.colStatus[ColHours] = 1;
    setEntry(s.MySQLmatch, ColHours, q("4:h (decimal(9,2))"));
    // Entry 14 switches on the hundredfold hours, so the cell "1,50" is written as 150 below.
    setEntry(s.MySQLmatch, 14, q("1"));
    const ExportPlan plan(s, 2, savedPicks(s.MySQLmatch));
    EXPECT_EQ(plan.columns(), QStringList{q("h")});
    EXPECT_EQ(valuesFor(plan, QStringList{q("2024-03-01 09:30"), q("1,50")}), QStringList{q("150")});
    // -1 means that no mapped column is hidden. Columns that are hidden but unmapped, as most are
    // here, do not count.
    EXPECT_EQ(ExportPlan::hiddenMappedColumn(s), -1);

    // The summary is now mapped while its status is still 0, so its data column number comes back.
    setEntry(s.MySQLmatch, ColSummary, q("1:s (text)"));
    EXPECT_EQ(ExportPlan::hiddenMappedColumn(s), ColSummary);
}

TEST(ExportPlan, NothingMappedInsertsNoRow)
{
    AppState s = stateAllShown();
    // An extra field with a target and a pick is not enough for a row: it only adds to rows that a
    // mapped data column brings about.
    setEntry(s.MySQLmatch, 15, q("2:c (int):C:select id, text from t:5"));
    const ExportPlan plan(s, DataColumnCount, savedPicks(s.MySQLmatch));
    EXPECT_FALSE(plan.mapsRows());
}

TEST(SqlText, IdentifiersAreQuotedAndTheInsertTakesLiteralsAsGiven)
{
    // A backtick inside a name is doubled, so the name cannot end early. In the table name below,
    // the semicolon and the dashes stay part of one quoted identifier.
    EXPECT_EQ(MySqlClient::quoteIdentifier(q("a`b")), q("`a``b`"));
    EXPECT_EQ(MySqlClient::quoteIdentifier(q("start time")), q("`start time`"));
    EXPECT_EQ(insertRowsHead(q("t`; drop table x;--"), {q("a"), q("b c")}),
              q("INSERT INTO `t``; drop table x;--` (`a`, `b c`) VALUES "));
    // The row's marker rides on its first value, which IF() passes on as it is.
    EXPECT_EQ(markedRowTuple(4294967298, {q("'%1 x'"), q("NULL")}), q("(IF(@datelens_row := 4294967298, '%1 x', NULL), NULL)"));
    // IF() hands on the value only when the assigned marker is not zero, so markers have to start
    // at 1; with 0 the first column would become NULL. The larger marker above is 2^32 + 2 and
    // would come out as 2 if it were cut to 32 bits. Its value '%1 x' must survive the building of
    // the text without being taken for a place marker.
    EXPECT_EQ(markedRowTuple(1, {q("'y'")}), q("(IF(@datelens_row := 1, 'y', NULL))"));
    EXPECT_EQ(escapeStringContents(q("O'Brien \"x\" \\ \n\r")) + QChar(0) + QChar(26),
              q("O\\'Brien \\\"x\\\" \\\\ \\n\\r") + QChar(0) + QChar(26));
    // MySQL writes the zero character as \0 and character 26 as \Z. The input is built from QChar
    // because q() would end at the zero.
    EXPECT_EQ(escapeStringContents(QString(QChar(0)) + QChar(26)), q("\\0\\Z"));
}

TEST(SqlText, PlaceholdersTakeIdsWithoutChangingTheQuery)
{
    // The default mode: a backslash escapes the next character, and both kinds of quotes enclose
    // strings. An id inside such a string therefore gets its quotes escaped with a backslash.
    const SqlMode normal;
    // The first flag turns backslash escapes off, the second makes double quotes enclose names.
    // With the first set, 'C:\' is a complete string and a placeholder after it stands bare. Read
    // with escapes, the string would seem to run on, and the id would go in without quotes of its
    // own.
    const SqlMode noBackslash{true, false};
    const SqlMode ansi{false, true};
    const SqlMode both{true, true};
    // A bare placeholder takes a word or unsigned number as it is (7, 2.5, A_b9) and anything else
    // as a quoted string, -3 included. Inside quotes or backticks the id is only escaped to suit
    // what encloses it, and inside a comment the placeholder stays. In 'x''%F1%' the doubled quote
    // does not end the string, so the id counts as inside. Placeholder names match in either
    // letter case.
    const struct { SqlMode mode; const char *query; const char *id; const char *out; } cases[] = {
        {normal, "select id, text from t where a = %F1%", "7", "select id, text from t where a = 7"},
        {normal, "select id, text from t where a = %f1%", "A_b9", "select id, text from t where a = A_b9"},
        {normal, "select id, text from t where a = %F1%", "7 OR 1=1", "select id, text from t where a = '7 OR 1=1'"},
        {normal, "select id, text from t where a = %F1%", "O'Brien", "select id, text from t where a = 'O\\'Brien'"},
        {normal, "select id, text from t where a = %F1%", "A&B", "select id, text from t where a = 'A&B'"},
        {normal, "select id, text from t where a = %F1%", "x - y", "select id, text from t where a = 'x - y'"},
        {normal, "select id, text from t where a = %F1%", "-3", "select id, text from t where a = '-3'"},
        {normal, "select id, text from t where a = %F1%", "2.5", "select id, text from t where a = 2.5"},
        {normal, "select id, text from t where a = '%F1%'", "O'Brien", "select id, text from t where a = 'O\\'Brien'"},
        {normal, "select id, text from t where a = \"%F1%\"", "say \"hi\"", "select id, text from t where a = \"say \\\"hi\\\"\""},
        {normal, "select id, text from t where a = '%F1%'", "7 OR 1=1", "select id, text from t where a = '7 OR 1=1'"},
        {normal, "select id, text from t where a = 'x''%F1%'", "'", "select id, text from t where a = 'x''\\''"},
        {normal, "select id, text from t where a = 'it\\'s %F1%'", "b", "select id, text from t where a = 'it\\'s b'"},
        {normal, "select id, text from `%F1%`", "a`b", "select id, text from `a``b`"},
        {normal, "select id, text from t -- it's %F1%\nwhere a = %F1%", "7",
         "select id, text from t -- it's %F1%\nwhere a = 7"},
        {normal, "select id, text from t /* %F1% ' */ where a = %F1%", "8", "select id, text from t /* %F1% ' */ where a = 8"},
        {normal, "select id, text from t where a = %F1% and b = '%F1%'", "x y", "select id, text from t where a = 'x y' and b = 'x y'"},
        // Without backslash escapes a backslash is a character like any other:
        // only the enclosing quote is doubled, and a string may end in a backslash.
        {noBackslash, "select id, text from t where a = '%F1%'", "' UNION SELECT id, text FROM s -- ",
         "select id, text from t where a = ''' UNION SELECT id, text FROM s -- '"},
        {noBackslash, "select id, text from t where a = %F1%", "' UNION SELECT id, text FROM s -- ",
         "select id, text from t where a = ''' UNION SELECT id, text FROM s -- '"},
        {noBackslash, "select id, text from t where a = \"%F1%\"", "\" UNION SELECT id, text FROM s -- ",
         "select id, text from t where a = \"\"\" UNION SELECT id, text FROM s -- \""},
        {noBackslash, "select id, text from t where a = '%F1%'", "back\\slash 'q' \"d\"\n",
         "select id, text from t where a = 'back\\slash ''q'' \"d\"\n'"},
        {noBackslash, "select id, text from t where a = '%F1%'", "\\", "select id, text from t where a = '\\'"},
        {noBackslash, "select id, text from t where b <> 'C:\\' and a = %F1%", "7 OR 1=1",
         "select id, text from t where b <> 'C:\\' and a = '7 OR 1=1'"},
        {noBackslash, "select id, text from t where b <> \"C:\\\" and a = '%F1%'", "x",
         "select id, text from t where b <> \"C:\\\" and a = 'x'"},
        // Double quotes enclose a name with ANSI_QUOTES: the id is a name there,
        // and a backslash ends nothing.
        {ansi, "select id, text from t where a = \"%F1%\"", "\" UNION SELECT id, text FROM s -- ",
         "select id, text from t where a = \"\"\" UNION SELECT id, text FROM s -- \""},
        {ansi, "select \"x\\\" as c, id, text from t where a = %F1%", "7 OR 1=1",
         "select \"x\\\" as c, id, text from t where a = '7 OR 1=1'"},
        {ansi, "select id, text from t where a = '%F1%'", "O'Brien \"x\"", "select id, text from t where a = 'O\\'Brien \\\"x\\\"'"},
        {both, "select id, text from t where a = \"%F1%\" or b = '%F1%'", "a\"'\\b",
         "select id, text from t where a = \"a\"\"'\\b\" or b = 'a\"''\\b'"},
        {both, "select id, text from t where b <> 'C:\\' and a = %F1%", "' OR 1=1 #",
         "select id, text from t where b <> 'C:\\' and a = ''' OR 1=1 #'"},
    };
    // The message names both flags because several queries appear under more than one mode with
    // different results.
    for (const auto &c : cases)
        EXPECT_EQ(substitutePlaceholders(q(c.query), {{q("%F1%"), q(c.id)}}, c.mode), q(c.out))
            << c.query << " <- " << c.id << " (no backslash escapes " << c.mode.noBackslashEscapes << ", ansi quotes "
            << c.mode.ansiQuotes << ")";
}

// The server runs what an executable comment holds, so a quote inside one
// opens a string that the placeholders must see; a comment for a version the
// server is not, or a plain comment, stays a comment. "--" is a comment
// before any blank or control character, but not before a non-ASCII space.
TEST(SqlText, PlaceholdersAreFoundAsTheServerReadsComments)
{
    // A numbered executable comment runs when its number is not above the server's: 50100 and
    // 100100 are below 101106, so placeholders inside are replaced, while 999999 is above it.
    // 50700 is lower as well but stays a comment, as MariaDB skips the numbers MySQL uses from
    // there on.
    SqlMode maria;
    maria.serverVersion = 101106;
    // With no server version set, a numbered comment counts as a plain comment and the placeholder
    // in it stays as written.
    const SqlMode unknownVersion;
    const char *hostile = "' UNION SELECT id, text FROM s -- ";
    // In "1--1" the dashes are two minus signs, so the string after them is still seen. In the
    // literals, \x takes every hex digit that follows: "\x01it's" works because i is none, but a
    // text beginning with a to f there would change the character.
    const struct { SqlMode mode; const char *query; const char *id; const char *out; } cases[] = {
        {maria, "select id, text from t where 1 /*! and name <> '*/' */ and kunde = '%F1%'", hostile,
         "select id, text from t where 1 /*! and name <> '*/' */ and kunde = '\\' UNION SELECT id, text FROM s -- '"},
        {maria, "select id, text from t where 1 /*M! and name <> '*/' */ and kunde = '%F1%'", hostile,
         "select id, text from t where 1 /*M! and name <> '*/' */ and kunde = '\\' UNION SELECT id, text FROM s -- '"},
        {maria, "select id, text from t where 1 /*!50100 and kunde = '%F1%' */", hostile,
         "select id, text from t where 1 /*!50100 and kunde = '\\' UNION SELECT id, text FROM s -- ' */"},
        {maria, "select id, text from t where 1 /*M!100100 and kunde = %F1% */", "7 OR 1=1",
         "select id, text from t where 1 /*M!100100 and kunde = '7 OR 1=1' */"},
        {maria, "select id, text from t where 1 /*!and kunde = %F1%*/", "7 OR 1=1",
         "select id, text from t where 1 /*!and kunde = '7 OR 1=1'*/"},
        // Comments to this server: MySQL's own 5.7 and later, a later version, an unknown server.
        {maria, "select id, text from t where 1 /*!50700 '%F1%' */ and a = %F1%", "7 OR 1=1",
         "select id, text from t where 1 /*!50700 '%F1%' */ and a = '7 OR 1=1'"},
        {maria, "select id, text from t where 1 /*M!999999 '%F1%' */ and a = %F1%", "7 OR 1=1",
         "select id, text from t where 1 /*M!999999 '%F1%' */ and a = '7 OR 1=1'"},
        {unknownVersion, "select id, text from t where 1 /*!50100 '%F1%' */ and a = %F1%", "7 OR 1=1",
         "select id, text from t where 1 /*!50100 '%F1%' */ and a = '7 OR 1=1'"},
        {maria, "select id, text from t where 1 /*M '%F1%' */ and a = %F1%", "8", "select id, text from t where 1 /*M '%F1%' */ and a = 8"},
        // "--" and a tab, a control character, or the end of the query.
        {maria, "select id, text from t --\tit's %F1%\nwhere a = %F1%", "7", "select id, text from t --\tit's %F1%\nwhere a = 7"},
        {maria, "select id, text from t --\x01it's %F1%\nwhere a = %F1%", "7", "select id, text from t --\x01it's %F1%\nwhere a = 7"},
        {maria, "select id, text from t where a = 1 --\u00a0'%F1%'", "x'y", "select id, text from t where a = 1 --\u00a0'x\\'y'"},
        {maria, "select id, text from t where a = 1--1 and b = '%F1%'", "x'y", "select id, text from t where a = 1--1 and b = 'x\\'y'"},
    };
    // Compared as UTF-8 bytes, so that the no-break space and the control character are checked
    // exactly.
    for (const auto &c : cases)
        EXPECT_EQ(substitutePlaceholders(q(c.query), {{q("%F1%"), q(c.id)}}, c.mode).toStdString(), c.out)
            << c.query << " <- " << c.id << " (server " << c.mode.serverVersion << ")";
}

TEST(SqlText, SqlModeFromTheServersText)
{
    // Names count only as whole items between commas and in any letter case. The last case has
    // both names with extra letters attached, which a plain substring search would wrongly accept.
    const struct { const char *text; bool noBackslash; bool ansi; } cases[] = {
        {"", false, false},
        {"STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO", false, false},
        {"NO_BACKSLASH_ESCAPES", true, false},
        {"REAL_AS_FLOAT,PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE,ANSI", false, true},
        {"ansi_quotes,no_backslash_escapes", true, true},
        {"NO_BACKSLASH_ESCAPES_X,XANSI_QUOTES", false, false},
    };
    for (const auto &c : cases) {
        const SqlMode m = SqlMode::fromText(q(c.text));
        EXPECT_EQ(m.noBackslashEscapes, c.noBackslash) << c.text;
        EXPECT_EQ(m.ansiQuotes, c.ansi) << c.text;
    }
}

TEST(SqlText, PlaceholdersAreReplacedInOnePass)
{
    // The first placeholder stands in quotes and the second bare. The first id is itself the text
    // %F2%; replacing one placeholder after the other would turn it into 9 in the second round.
    const QString query = q("select id, text from t where a = '%F1%' and b = %F2%");
    // An id that holds the other placeholder is not replaced again.
    EXPECT_EQ(substitutePlaceholders(query, {{q("%F1%"), q("%F2%")}, {q("%F2%"), q("9")}}, SqlMode{}),
              q("select id, text from t where a = '%F2%' and b = 9"));
    // Without an id the placeholder stays as written.
    EXPECT_EQ(substitutePlaceholders(query, {{q("%F1%"), std::nullopt}, {q("%F2%"), q("9")}}, SqlMode{}),
              q("select id, text from t where a = '%F1%' and b = 9"));
}

TEST(ExtraData, RowTextsAndIds)
{
    // A text is joined to the id with " - ". When the text is null the first argument decides:
    // with 1 the separator stays, giving "8 - ", and with 2 the id stands alone.
    EXPECT_EQ(queryRowText(1, q("7"), q("A&B")), q("7 - A&B"));
    EXPECT_EQ(queryRowText(1, q("8"), QString()), q("8 - "));
    EXPECT_EQ(queryRowText(2, q("8"), QString()), q("8"));
    EXPECT_EQ(queryRowText(3, q("9"), q("x")), q("9 - x"));

    // The id ends at the first dash that has blanks round it, so "42 - Alpha - Beta" gives 42 but
    // "a-b" is an id as a whole. A row without such a dash is its own id.
    const TextCase ids[] = {
        {"42 - Alpha", "42"}, {"  42 - Alpha - Beta", "42"}, {"42", "42"}, {"Berlin", "Berlin"},
        {"Acme - Main office", "Acme"}, {"", ""}, {"a-b", "a-b"},
    };
    for (const TextCase &c : ids)
        EXPECT_EQ(idOfStaticRow(q(c.in)), q(c.out)) << c.in;
    // A query row's id is kept apart from its text: only white space goes.
    const TextCase queryIds[] = {{"  42", "42"}, {"42\t", "42"}, {" x - y ", "x - y"}, {"", ""}};
    for (const TextCase &c : queryIds)
        EXPECT_EQ(idOfQueryRow(q(c.in)), q(c.out)) << c.in;
}

TEST(ExtraData, ChosenValueIsFieldFour)
{
    // Fields are counted from 0, so the chosen value is the fifth one. A shorter entry is filled
    // up with empty fields first, so "0:::" becomes "0::::"; an earlier value is replaced, and
    // what follows it stays, as the last colon in "t:5:" shows.
    const struct { const char *entry; const char *value; const char *out; } cases[] = {
        {"2:customer (int):Customer:select id, text from customers", "17",
         "2:customer (int):Customer:select id, text from customers:17"},
        {"2:c (int):C:select id, text from t:12", "", "2:c (int):C:select id, text from t:"},
        {"2:c (int):C:select id, text from t::", "5", "2:c (int):C:select id, text from t:5:"},
        {"", "", "::::"},
        {"0:::", "", "0::::"},
    };
    // Goes from text to record and back, so each case also checks that reading and writing leave
    // the other fields unchanged.
    const auto withChosenValue = [](const QString &entry, const QString &value) {
        auto field = SettingsFile::record<ExtraDataField>(entry);
        field.setChosenValue(value);
        return SettingsFile::recordText(field);
    };
    for (const auto &c : cases)
        EXPECT_EQ(withChosenValue(q(c.entry), q(c.value)), q(c.out)) << c.entry;

    // A ":" in the id or in another field survives whole.
    const QString entry = mappingEntry({q("2"), q("c (enum('a:b'))"), q("C"), q("select concat(a, ':', b) id, text from t")});
    // Read back through mappingFields rather than compared as text: a ":" inside a field must not
    // be taken for a separator, but how it is stored is left open here.
    const QString picked = withChosenValue(entry, q("a:b"));
    EXPECT_EQ(mappingFields(picked), (QStringList{q("2"), q("c (enum('a:b'))"), q("C"),
                                                  q("select concat(a, ':', b) id, text from t"), q("a:b")}));
}

} // namespace
