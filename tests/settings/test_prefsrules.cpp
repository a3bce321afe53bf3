// The dialog's rules that need no window: which row a stored entry selects, the
// date-range row, the unit text and the two query tests.
#include "core/settings/PrefsRules.h"
#include "core/settings/SettingsFile.h"

#include <gtest/gtest.h>

using namespace PrefsRules;

namespace {
// A record as the settings file holds it.
ColumnTarget target(const QString &text) { return SettingsFile::record<ColumnTarget>(text); }
UnitTarget unit(const QString &text) { return SettingsFile::record<UnitTarget>(text); }
QString text(const MappingRecord &record) { return SettingsFile::recordText(record); }
} // namespace

TEST(PrefsRules, StoredRowFallsBackToTheEmptyRow)
{
    struct Case { const char *entry; int rows; int row; } cases[] = {
        {"2:b", 4, 2}, {"3:c", 4, 3}, {"4:gone", 4, 0}, {"0:", 4, 0}, {"-1:", 4, 0},
        {"", 4, 0}, {"x:", 4, 0}, {"2.9:b", 4, 2}, {"1:s:Hrs", 1, 0}, {"99999999999999999999:", 4, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(storedRow(target(QString::fromUtf8(c.entry)), c.rows), c.row) << c.entry;
    // A first field holding an escaped colon is read whole: "3:x" begins with 3.
    EXPECT_EQ(storedRow(target(QStringLiteral("3\\:x:y")), 4), 3);
}

// A mapping follows its column's name: the stored row while it holds that
// column, else the row that does, else the empty row, reported as lost.
TEST(PrefsRules, MappedRowFollowsTheColumnName)
{
    const QStringList rows = {QString(), "id (int(11))", "start time (datetime)", "title (varchar(80))",
                              "title (text)"};
    struct Case { const char *entry; int row; bool lost; } cases[] = {
        {"2:start time (datetime)", 2, false},   // unchanged
        {"1:title (varchar(80))", 3, false},     // moved
        {"3:start time (timestamp)", 2, false},  // moved and its type changed
        {"4:title (text)", 4, false},            // of two columns of one name, the same text
        {"9:id (bigint)", 1, false},             // a row the pop-up no longer has
        {"2:gone (int)", 0, true},
        {"0:", 0, false}, {"-1:", 0, false}, {"3:", 3, false},
        {"1:s:Hrs", 1, false},                   // the default unit entry keeps its row
        {"1:s:h", 0, true},
    };
    for (const Case &c : cases) {
        bool lost = !c.lost;
        EXPECT_EQ(mappedRow(target(QString::fromUtf8(c.entry)), rows, &lost), c.row) << c.entry;
        EXPECT_EQ(lost, c.lost) << c.entry;
    }
    EXPECT_EQ(columnName(QStringLiteral("start time (datetime)")), "start time");
    EXPECT_EQ(columnName(QStringLiteral("kind (enum('a (b)','c'))")), "kind");
    EXPECT_EQ(columnName(QStringLiteral("plain")), "plain");
}

TEST(PrefsRules, DateRangeRowAndUnitText)
{
    EXPECT_EQ(dateRangeRow(0), 0);
    EXPECT_EQ(dateRangeRow(3), 3);
    EXPECT_EQ(dateRangeRow(4), 4);
    EXPECT_EQ(dateRangeRow(9), 4);
    EXPECT_EQ(dateRangeRow(-1), 4);
    EXPECT_EQ(unitText(unit(QStringLiteral("1:s:Hrs")), QStringLiteral("Hours")), "Hrs");
    EXPECT_EQ(unitText(unit(QStringLiteral("1:s:")), QStringLiteral("Hours")), "h");
    EXPECT_EQ(unitText(unit(QStringLiteral("1:s")), QStringLiteral("Stunden")), "s");
    EXPECT_EQ(unitText(unit(QStringLiteral("1:s: h:m ")), QStringLiteral("Hours")), " h"); // plain: split at every ":"
    EXPECT_EQ(unitText(unit(QStringLiteral("1:s: h\\:m ")), QStringLiteral("Hours")), " h:m ");
}

TEST(PrefsRules, QueryTests)
{
    struct Case { const char *text; bool begins, query; } cases[] = {
        {"select  from ab", true, true},      // 15 characters
        {"select  from a", true, false},      // 14
        {"Select id FROM t", true, true},
        {"SELECT ID FROM T", true, true},
        {"select", false, false},
        {"selection from t", false, false},
        {"select\tid from t", false, false},
        {"select id\nfrom t", true, false},
        {"select id from", true, false},
        {"select x from ä€𝄞", true, true},
        {"", false, false},
    };
    for (const Case &c : cases) {
        const QString t = QString::fromUtf8(c.text);
        EXPECT_EQ(beginsWithSelect(t), c.begins) << c.text;
        EXPECT_EQ(isQueryText(t), c.query) << c.text;
    }
    // Characters, not UTF-16 units: 14 characters with a letter outside the BMP.
    EXPECT_FALSE(isQueryText(QString::fromUtf8("select  from 𝄞")));
}

TEST(PrefsRules, EntriesAsTheDialogStoresThem)
{
    EXPECT_EQ(text(ColumnTarget::chosen(0, QString())), "0:");
    EXPECT_EQ(text(ColumnTarget::chosen(2, QStringLiteral("kind (enum('a:b'))"))), "2:kind (enum('a\\:b'))");
    EXPECT_EQ(text(UnitTarget::chosen(1, QStringLiteral("s"), QStringLiteral("Hrs"))), "1:s:Hrs");
    EXPECT_EQ(text(ExtraDataField::chosen(0, QString(), QString(), QString())), "0:::");
    EXPECT_EQ(text(ExtraDataField::chosen(3, QStringLiteral("c (int)"), QStringLiteral("Kunde"),
                                          QStringLiteral("select id from k"))),
              "3:c (int):Kunde:select id from k");
}

// A record the dialog builds that chooses as the stored one did leaves the
// stored bytes alone: the file's empty fields at the end and a row number's
// form are no choice of the user's.
TEST(PrefsRules, SameChoiceLeavesTheStoredRecord)
{
    const struct { const char *stored, *chosen; bool same; } cases[] = {
        {"3:c (int):Kunde:select id from k::", "3:c (int):Kunde:select id from k", true},
        {"0:::", "0:::", true},
        {"0:", "0:", true},
        {" 02:title (text)", "2:title (text)", true},
        {"1:title (text)", "2:title (text)", false},           // the column moved
        {"2:hours (decimal(5,2))", "2:hours (decimal(7,2))", false}, // retyped
        {"3:c (int):Kunde:q:42:", "3:c (int):Kunde:q", false},  // a chosen value is dropped
        {"3:start (datetime):left over", "3:start (datetime)", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sameChoice(SettingsFile::record<ExtraDataField>(QString::fromUtf8(c.stored)),
                             SettingsFile::record<ExtraDataField>(QString::fromUtf8(c.chosen))),
                  c.same)
            << c.stored << " / " << c.chosen;
}
