// Ordering of the list by value: each column orders by what its cells show
// (numbers as numbers, dates and times by time, texts as shown, letter case
// ignored), in every locale, without reading a cell's text back.
#include "ImportFixture.h"
#include "core/occurrences/RowSort.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Five events whose every column orders them differently. Line numbers follow
// the file order 1..5.
const QByteArray kFive = ics({
    "BEGIN:VEVENT", "DTSTART:20250102T093000", "DTEND:20250102T200000", // 10.50 h
    "SUMMARY:beta\\ntwo", "CATEGORIES:Work", "DESCRIPTION:b", "LOCATION:Room 2",
    "ATTENDEE;CN=Ann:mailto:a@x", "END:VEVENT",
    "BEGIN:VEVENT", "DTSTART:20241215T140000", "DTEND:20241215T234500", // 9.75 h
    "SUMMARY:Alpha", "CATEGORIES:home", "DESCRIPTION:C", "LOCATION:room 10",
    "ATTENDEE;CN=bob:mailto:b@x", "END:VEVENT",
    "BEGIN:VEVENT", "DTSTART:20240229T080000", "DTEND:20240304T120000", // 100.00 h
    "SUMMARY:gamma", "CATEGORIES:Art", "DESCRIPTION:a", "LOCATION:Hall",
    "ATTENDEE;CN=Cy:mailto:c@x", "END:VEVENT",
    "BEGIN:VEVENT", "DTSTART:20231130T230000", // no end
    "SUMMARY:Beta2", "CATEGORIES:zoo", "DESCRIPTION:d\\ne", "LOCATION:attic", "END:VEVENT",
    "BEGIN:VEVENT", "DTSTART:20241012T070000", "DTEND:20241012T071500", // 0.25 h
    "SUMMARY:delta", "DESCRIPTION:D", "LOCATION:", "ATTENDEE;CN=al:mailto:d@x", "END:VEVENT"});

// `colStatus` holds one entry per data column, where 0 hides the column and 1 shows it; left
// empty, all are shown. `sortCol` counts shown columns only. With both defaults the build sorts by
// line number, so the rows start in file order, 1 to 5.
OccurrenceTable fiveEvents(QVector<qint64> colStatus = {}, int sortCol = 0)
{
    ImportOptions o;
    o.sortCol = sortCol;
    // The range has to take in all five events, which begin between 30 November 2023 and 2 January
    // 2025, or the expected orders would lack a line.
    o.from = QDate(2020, 1, 1);
    o.to = QDate(2030, 12, 31);
    o.colStatus = colStatus;
    o.separator = QStringLiteral(",");
    // Makes the date cells follow the default locale, which the date cell test depends on.
    o.dateStyle = DateCellStyle::Localised;
    o.fileName = QStringLiteral("five.ics");
    return buildOccurrenceTable(parseIcs(kFive), o);
}

// The line numbers in list order.
std::vector<quint32> lines(const OccurrenceTable &t)
{
    // A row keeps its line number when it is moved, so the numbers tell which event stands at each
    // place.
    std::vector<quint32> out;
    for (const OccurrenceRow &r : t.rows)
        out.push_back(r.line);
    return out;
}

// Expected line numbers from top to bottom. No two cells of a column are equal, so each descending
// list is the exact reverse of the ascending one. Location shows the text rules: the empty cell,
// "attic", "Hall", "room 10", "Room 2", with case ignored and "1" before "2" compared as
// characters.
struct ColumnCase {
    int dataColumn;
    std::vector<quint32> ascending;
    std::vector<quint32> descending;
};

// Each data column, all shown (list column = data column).
const ColumnCase kColumns[] = {
    {ColLineNo, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
    {ColFromDate, {4, 3, 5, 2, 1}, {1, 2, 5, 3, 4}},
    {ColBegin, {4, 3, 5, 2, 1}, {1, 2, 5, 3, 4}},
    // Rows without an end after the others, before them when descending.
    {ColToDate, {3, 5, 2, 1, 4}, {4, 1, 2, 5, 3}},
    {ColEnd, {3, 5, 2, 1, 4}, {4, 1, 2, 5, 3}},
    // As shown: "beta<br>two" after "Beta2" ("2" before "<").
    {ColSummary, {2, 4, 1, 5, 3}, {3, 5, 1, 4, 2}},
    // An empty cell first.
    {ColCategories, {5, 3, 2, 1, 4}, {4, 1, 2, 3, 5}},
    {ColDescription, {3, 1, 2, 5, 4}, {4, 5, 2, 1, 3}},
    {ColLocation, {5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}},
    {ColAttendees, {4, 5, 1, 2, 3}, {3, 2, 1, 5, 4}},
    // By the number, not the text ("10,50" after "9,75").
    {ColHours, {5, 2, 1, 3, 4}, {4, 3, 1, 2, 5}},
};

class RowSortLocale : public ::testing::TestWithParam<QLocale> {
protected:
    void SetUp() override { QLocale::setDefault(GetParam()); }
    // The default locale belongs to the whole process, so without this the last one set would
    // carry over into tests that run later.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_P(RowSortLocale, EveryColumnOrdersByValueBothWays)
{
    for (const ColumnCase &c : kColumns) {
        OccurrenceTable t = fiveEvents();
        ASSERT_EQ(t.rowCount(), 5u);
        sortOccurrenceRows(t, c.dataColumn, Qt::AscendingOrder);
        EXPECT_EQ(lines(t), c.ascending) << "column " << c.dataColumn;
        // Sorts the rows already put in ascending order, not a fresh table. With no equal values
        // in a column, the starting order cannot affect the result.
        sortOccurrenceRows(t, c.dataColumn, Qt::DescendingOrder);
        EXPECT_EQ(lines(t), c.descending) << "column " << c.dataColumn;
    }
}

TEST_P(RowSortLocale, DateCellsAreTheLocalesAndSortByTime)
{
    OccurrenceTable t = fiveEvents();
    sortOccurrenceRows(t, ColFromDate);
    const QStringList expected{abbreviatedDate(QDate(2023, 11, 30)), abbreviatedDate(QDate(2024, 2, 29)),
                               abbreviatedDate(QDate(2024, 10, 12)), abbreviatedDate(QDate(2024, 12, 15)),
                               abbreviatedDate(QDate(2025, 1, 2))};
    QStringList shown;
    for (size_t r = 0; r < t.rowCount(); ++r)
        shown << t.cell(r, ColFromDate);
    EXPECT_EQ(shown, expected) << QLocale().dateFormat(QLocale::ShortFormat).toStdString();
}

// The locales differ in decimal mark and in the order of day, month and year, so an order taken
// from the cells' text would not agree between them.
INSTANTIATE_TEST_SUITE_P(Locales, RowSortLocale,
                         ::testing::Values(QLocale(QLocale::English, QLocale::UnitedStates),
                                           QLocale(QLocale::German), QLocale(QLocale::Swedish),
                                           QLocale(QLocale::Japanese), QLocale(QLocale::French)),
                         [](const ::testing::TestParamInfo<QLocale> &param) {
                             std::string n = param.param.name().toStdString();
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique within the suite.
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

TEST(RowSort, SortsTheWholeRowByTheListColumnNotTheDataColumn)
{
    // Line no. and From date hidden: list column 0 is Begin, 3 is Summary.
    OccurrenceTable t = fiveEvents({0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    sortOccurrenceRows(t, 0);
    EXPECT_EQ(lines(t), (std::vector<quint32>{4, 3, 5, 2, 1}));
    // With two leading columns hidden, list column 3 is data column 5.
    sortOccurrenceRows(t, 3);
    EXPECT_EQ(lines(t), (std::vector<quint32>{2, 4, 1, 5, 3}));
}

TEST(RowSort, ColumnBeyondTheShownColumnsKeepsTheOrder)
{
    // The build leaves a sort column beyond the shown ones alone too.
    OccurrenceTable t = fiveEvents({0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 7);
    EXPECT_EQ(lines(t), (std::vector<quint32>{1, 2, 3, 4, 5}));
    // Only Summary is shown, so 0 is the one valid list column; 3 would be valid as a data column
    // but not here.
    sortOccurrenceRows(t, 3);
    EXPECT_EQ(lines(t), (std::vector<quint32>{1, 2, 3, 4, 5}));
    sortOccurrenceRows(t, -1);
    EXPECT_EQ(lines(t), (std::vector<quint32>{1, 2, 3, 4, 5}));
    // An empty order stands for "leave the rows as they are", not for an empty table.
    EXPECT_TRUE(occurrenceSortOrder(t, 1).empty());
    sortOccurrenceRows(t, 0);
    EXPECT_EQ(lines(t), (std::vector<quint32>{2, 4, 1, 5, 3}));
}

TEST(RowSort, OrderNamesTheOldRowOfEachPlace)
{
    const OccurrenceTable t = fiveEvents();
    // Entry i is the former row index, from 0, of the row that goes to place i. Row 4 has 0.25
    // hours and comes first, then row 1 with 9.75, row 0 with 10.50 and row 2 with 100.00; row 3
    // has no end and comes last.
    EXPECT_EQ(occurrenceSortOrder(t, ColHours), (std::vector<int>{4, 1, 0, 2, 3}));
}

TEST(RowSort, EqualValuesKeepTheirPresentOrder)
{
    // Hours 2,00, 1,00, 2,00, 1,00 in file order.
    ImportOptions o;
    o.from = QDate(2024, 6, 1);
    o.to = QDate(2024, 6, 30);
    OccurrenceTable t = buildOccurrenceTable(
        parseIcs(ics({"BEGIN:VEVENT", "DTSTART:20240603T100000", "DTEND:20240603T120000", "END:VEVENT",
                      "BEGIN:VEVENT", "DTSTART:20240601T100000", "DTEND:20240601T110000", "END:VEVENT",
                      "BEGIN:VEVENT", "DTSTART:20240602T100000", "DTEND:20240602T120000", "END:VEVENT",
                      "BEGIN:VEVENT", "DTSTART:20240604T100000", "DTEND:20240604T110000", "END:VEVENT"})),
        o);
    sortOccurrenceRows(t, ColHours);
    EXPECT_EQ(lines(t), (std::vector<quint32>{2, 4, 1, 3}));
    sortOccurrenceRows(t, ColHours, Qt::DescendingOrder);
    EXPECT_EQ(lines(t), (std::vector<quint32>{1, 3, 2, 4}));
    // Then by begin, from that order.
    sortOccurrenceRows(t, ColBegin);
    EXPECT_EQ(lines(t), (std::vector<quint32>{2, 3, 1, 4}));
}

TEST(RowSort, HundredThousandRowsByDate)
{
    ImportOptions o;
    o.from = QDate(2000, 1, 1);
    // 100000 daily instances from 2010 run into the year 2283, so the range must reach past that
    // to keep them all.
    o.to = QDate(2400, 12, 31);
    o.dateStyle = DateCellStyle::Localised;
    OccurrenceTable t = buildOccurrenceTable(
        parseIcs(ics({"BEGIN:VEVENT", "DTSTART:20100101T100000", "DTEND:20100101T110000",
                      "RRULE:FREQ=DAILY;COUNT=100000", "SUMMARY:daily", "END:VEVENT"})),
        o);
    ASSERT_EQ(t.rowCount(), 100000u);
    sortOccurrenceRows(t, ColFromDate, Qt::DescendingOrder);
    // The check reads the start instants rather than the cells, so it does not depend on how dates
    // are shown.
    std::vector<qint64> starts;
    for (size_t r = 0; r < t.rowCount(); ++r)
        starts.push_back(t.occurrenceOf(r).start);
    // Ascending when read from the back means descending from the front; equal neighbours would
    // pass too.
    EXPECT_TRUE(std::is_sorted(starts.rbegin(), starts.rend()));
    // Each instance of the series has its own line number, so the latest one, number 100000, comes
    // first.
    EXPECT_EQ(t.rows.front().line, 100000u);
}

} // namespace
