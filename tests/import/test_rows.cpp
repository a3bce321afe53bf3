#include "ImportFixture.h"

#include <gtest/gtest.h>

static const QDate June1(2024, 6, 1), June30(2024, 6, 30);

TEST(Rows, EmptyListHasTheInitialWidths)
{
    const ListedTable t = tableOf(ics({}), June1, June30);
    EXPECT_TRUE(t.rows.empty());
    EXPECT_EQ(t.columnWidths, (QVector<int>{56, 72, 64, 56, 50, 50, 100, 100, 100, 100, 50}));
    EXPECT_EQ(tableWidth(t), 868);
    EXPECT_EQ(t.headings, (QStringList{"Line no.", "From date", "Begin", "To date", "End", "Summary",
                                       "Categories", "Description", "Location", "Attendees", "Hours"}));
    EXPECT_EQ(t.fileName, "test.ics");
}

TEST(Rows, NoFileGivesTheColumnsOnly)
{
    ImportOptions o;
    o.colStatus = {1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0};
    const ListedTable t = listed(buildOccurrenceTable(nullptr, o));
    EXPECT_EQ(t.dataColumns, (QVector<int>{0, 2, 5}));
    EXPECT_EQ(t.headings, (QStringList{"Line no.", "Begin", "Summary"}));
    EXPECT_TRUE(t.fileName.isEmpty());
    EXPECT_TRUE(t.columnWidths.isEmpty());
}

TEST(Rows, CellsOfASingleEvent)
{
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:20240603T100000", "DTEND:20240603T113000",
             "SUMMARY:Review", "CATEGORIES:Work,Meeting", "DESCRIPTION:Agenda\\nNotes",
             "LOCATION:Room 1\\, east", "ATTENDEE;CN=Ann:mailto:a@x", "END:VEVENT"}),
        June1, June30);
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0], (QStringList{"0001", "2024-06-03", "2024-06-03 10:00", "2024-06-03",
                                      "2024-06-03 11:30", "Review", "Work,Meeting", "Agenda<br>Notes",
                                      "Room 1, east", "Ann", "1.50"}));
}

TEST(Rows, WithoutEndTheEndCellsAreEmpty)
{
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:20240603T100000", "SUMMARY:Open end", "END:VEVENT"}), June1, June30);
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0][ColToDate], "");
    EXPECT_EQ(t.rows[0][ColEnd], "");
    EXPECT_EQ(t.rows[0][ColHours], "");
}

TEST(Rows, OnlyShownColumnsAndNoneAtAll)
{
    const QByteArray cal = ics({"BEGIN:VEVENT", "DTSTART:20240603T100000", "SUMMARY:A", "END:VEVENT",
                                "BEGIN:VEVENT", "DTSTART:20240604T100000", "SUMMARY:B", "END:VEVENT"});
    ListedTable t = tableOf(cal, June1, June30, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_EQ(t.dataColumns, (QVector<int>{5, 10}));
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[1], (QStringList{"B", ""}));
    EXPECT_EQ(t.columnWidths, (QVector<int>{50, 50}));

    t = tableOf(cal, June1, June30, QVector<qint64>(11, 0));
    EXPECT_TRUE(t.headings.isEmpty());
    EXPECT_TRUE(t.columnWidths.isEmpty());
    EXPECT_EQ(tableWidth(t), 70);
    ASSERT_EQ(t.rows.size(), 2u); // a row per event all the same
    EXPECT_TRUE(t.rows[0].isEmpty());
}

TEST(Rows, ColumnsWidenWithTheirLongestCellUpTo450)
{
    auto widthFor = [](const QByteArray &summary) {
        const QByteArray line = "SUMMARY:" + summary;
        const ListedTable t = tableOf(
            ics({"BEGIN:VEVENT", "DTSTART:20240603T100000", line.constData(), "END:VEVENT"}),
            June1, June30);
        return t.columnWidths[ColSummary];
    };
    EXPECT_EQ(widthFor(QByteArray(60, 'x')), 450);
    EXPECT_EQ(widthFor(QByteArray(6, 'x')), 50);
    EXPECT_EQ(widthFor(QByteArray(7, 'x')), 56);
    // "<br>" counts with its four characters.
    EXPECT_EQ(widthFor("abc\\ndef"), 80);
}

struct HoursCase {
    qint64 seconds;
    const char *separator;
    const char *expected;
};

class Hours : public ::testing::TestWithParam<HoursCase> {};

TEST_P(Hours, WholeMinutesInHoursWithTheChosenSeparator)
{
    const HoursCase &c = GetParam();
    EXPECT_EQ(hoursText(c.seconds, QString::fromUtf8(c.separator)), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, Hours,
                         ::testing::Values(HoursCase{5400, ",", "1,50"}, HoursCase{5400, ".", "1.50"},
                                           HoursCase{59, ".", "0.00"}, HoursCase{100, ".", "0.02"},
                                           HoursCase{-5400, ".", "-1.50"}, HoursCase{0, ",", "0,00"},
                                           HoursCase{86400 * 3, ".", "72.00"},
                                           HoursCase{20 * 60, ".", "0.33"},
                                           HoursCase{40 * 60, ".", "0.67"}));

TEST(Rows, SortColumnIsAPositionAmongTheShownColumns)
{
    const QByteArray cal = ics({"BEGIN:VEVENT", "DTSTART:20240603T100000", "SUMMARY:b", "CATEGORIES:z",
                                "END:VEVENT", "BEGIN:VEVENT", "DTSTART:20240604T100000",
                                "SUMMARY:a", "CATEGORIES:y", "END:VEVENT", "BEGIN:VEVENT",
                                "DTSTART:20240605T100000", "SUMMARY:c", "CATEGORIES:x", "END:VEVENT"});
    ListedTable t = tableOf(cal, June1, June30, {}, 5);
    EXPECT_EQ(t.sortColumn, 5);
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ((QStringList{t.rows[0][5], t.rows[1][5], t.rows[2][5]}), (QStringList{"a", "b", "c"}));
    // The line numbers record the build order.
    EXPECT_EQ(t.rows[0][0], "0002");
    // With "From date" hidden, position 5 is "Categories".
    t = tableOf(cal, June1, June30, {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 5);
    EXPECT_EQ((QStringList{t.rows[0][5], t.rows[1][5], t.rows[2][5]}), (QStringList{"x", "y", "z"}));
    // A position beyond the shown columns keeps the build order.
    t = tableOf(cal, June1, June30, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 7);
    EXPECT_EQ((QStringList{t.rows[0][0], t.rows[1][0], t.rows[2][0]}), (QStringList{"b", "a", "c"}));
}

TEST(Rows, LocalisedDateCellsUseTheAbbreviatedForm)
{
    ImportOptions o;
    o.from = June1;
    o.to = June30;
    const auto cal = parseIcs(ics({"BEGIN:VEVENT", "DTSTART:20240603T100000", "DTEND:20240604T100000",
                                   "END:VEVENT"}));
    const ListedTable t = listed(buildOccurrenceTable(cal, o));
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0][ColFromDate], abbreviatedDate(QDate(2024, 6, 3)));
    EXPECT_EQ(t.rows[0][ColToDate], abbreviatedDate(QDate(2024, 6, 4)));
    EXPECT_TRUE(t.rows[0][ColFromDate].contains("2024"));
}
