// Ordering of the list by value: the cells keep their text, the order follows
// what the text stands for.
#include "app/AppState.h"
#include "import/DateText.h"
#include "mainwindow/RowSort.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Builds a table of one list column and one row per cell, in the order given. The data column
// decides how the cells are read, so the same text can be ordered as a number, a date or plain
// text.
OccurrenceTable oneColumn(int dataColumn, const QStringList &cells)
{
    OccurrenceTable t;
    t.dataColumns = {dataColumn};
    t.headings = {QStringLiteral("h")};
    for (const QString &c : cells)
        t.rows.push_back({c});
    return t;
}

// Reads one list column from top to bottom. A row too short for the column gives an empty string,
// so the result has one entry for each row.
QStringList column(const OccurrenceTable &t, int c = 0)
{
    QStringList out;
    for (const QStringList &r : t.rows)
        out << r.value(c);
    return out;
}

// Forms the cell text under the default locale of the moment. A test that changes the locale must
// do so before calling this.
QString d(int y, int m, int day) { return abbreviatedDate(QDate(y, m, day)); }

struct SortCase {
    const char *name;
    int dataColumn;
    QStringList cells;
    QStringList ascending;
};

class RowSortByValue : public ::testing::TestWithParam<SortCase> {};

// The second sort starts from the ascending result and expects its exact mirror. That holds only
// while no two cells of a case are equal in value, because equal cells keep their order in both
// directions. New cases must keep to this.
TEST_P(RowSortByValue, AscendingThenDescending)
{
    const SortCase &c = GetParam();
    OccurrenceTable t = oneColumn(c.dataColumn, c.cells);
    sortOccurrenceRows(t, 0, Qt::AscendingOrder);
    EXPECT_EQ(column(t), c.ascending) << c.name;
    sortOccurrenceRows(t, 0, Qt::DescendingOrder);
    QStringList reversed(c.ascending.rbegin(), c.ascending.rend());
    EXPECT_EQ(column(t), reversed) << c.name;
}

// Most cases hold cells that plain text order would misplace: "10000" would come before "9999",
// "10,50" before "9,75" and "13:00" before "9:05". The times mix hours of one and two digits for
// the same reason.
INSTANTIATE_TEST_SUITE_P(
    Columns, RowSortByValue,
    ::testing::Values(
        SortCase{"line numbers as numbers", ColLineNo,
                 {"10000", "0010", "0002", "9999"},
                 {"0002", "0010", "9999", "10000"}},
        SortCase{"hours with a decimal comma", ColHours,
                 {"10,50", "9,75", "0,25", "-1,00", "100,00"},
                 {"-1,00", "0,25", "9,75", "10,50", "100,00"}},
        SortCase{"hours with a decimal point", ColHours,
                 {"10.50", "9.75", "2.00"},
                 {"2.00", "9.75", "10.50"}},
        SortCase{"from dates across years", ColFromDate,
                 {d(2025, 1, 2), d(2024, 12, 15), d(2024, 2, 29), d(1999, 12, 31)},
                 {d(1999, 12, 31), d(2024, 2, 29), d(2024, 12, 15), d(2025, 1, 2)}},
        SortCase{"to dates", ColToDate,
                 {d(2024, 10, 1), d(2024, 9, 30)},
                 {d(2024, 9, 30), d(2024, 10, 1)}},
        SortCase{"begin as date and time", ColBegin,
                 {"2024-03-01 10:00", "2024-03-01 09:30", "2023-12-31 23:59", "2024-03-01 9:45"},
                 {"2023-12-31 23:59", "2024-03-01 09:30", "2024-03-01 9:45", "2024-03-01 10:00"}},
        SortCase{"end as time of day", ColEnd,
                 {"13:00", "9:05", "09:00", "23:59"},
                 {"09:00", "9:05", "13:00", "23:59"}},
        SortCase{"texts ignore letter case", ColSummary,
                 {"beta", "Alpha", "gamma", "Beta2"},
                 {"Alpha", "beta", "Beta2", "gamma"}}),
    [](const ::testing::TestParamInfo<SortCase> &testCase) {
        // GoogleTest takes only letters, digits and underscores in a test name, and the names must
        // differ within the suite. So "to dates" becomes "to_dates". The cast is needed because
        // isalnum is undefined for negative char values.
        std::string n = testCase.param.name;
        for (char &ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// The empty cell and "n/a" give no number, so both go below 1,00 and 3,00. Between themselves they
// keep the order they came in.
TEST(RowSort, CellsWithoutAValueFollowTheValuesAndKeepTheirText)
{
    OccurrenceTable t = oneColumn(ColHours, {"", "3,00", "n/a", "1,00"});
    sortOccurrenceRows(t, 0);
    EXPECT_EQ(column(t), (QStringList{"1,00", "3,00", "", "n/a"}));
}

// Descending order is not the ascending one turned round. The rows with 2,00 come first, but 0001
// still stands before 0003, and 0002 before 0004.
TEST(RowSort, EqualCellsKeepTheirBuildOrder)
{
    OccurrenceTable t;
    t.dataColumns = {ColLineNo, ColHours};
    t.headings = {"Line no.", "Hours"};
    t.rows = {{"0001", "2,00"}, {"0002", "1,00"}, {"0003", "2,00"}, {"0004", "1,00"}};
    sortOccurrenceRows(t, 1);
    EXPECT_EQ(column(t, 0), (QStringList{"0002", "0004", "0001", "0003"}));
    sortOccurrenceRows(t, 1, Qt::DescendingOrder);
    EXPECT_EQ(column(t, 0), (QStringList{"0001", "0003", "0002", "0004"}));
}

// The argument 0 is a place in the list, and dataColumns turns it into ColBegin. Reading the
// summaries afterwards shows that the other cells moved along with their row.
TEST(RowSort, SortsTheWholeRowByTheListColumnNotTheDataColumn)
{
    // Line no. and From date hidden: list column 0 is Begin.
    OccurrenceTable t;
    t.dataColumns = {ColBegin, ColSummary};
    t.headings = {"Begin", "Summary"};
    t.rows = {{"2024-03-02 08:00", "late"}, {"2024-03-01 18:00", "early"}};
    sortOccurrenceRows(t, 0);
    EXPECT_EQ(column(t, 1), (QStringList{"early", "late"}));
}

// With one column shown, 3, 1 and -1 name no column: the rows stay as they are and the order comes
// back empty. The last sort shows that the table can still be ordered by column 0.
TEST(RowSort, ColumnBeyondTheShownColumnsKeepsTheOrder)
{
    OccurrenceTable t = oneColumn(ColSummary, {"b", "a"});
    sortOccurrenceRows(t, 3);
    EXPECT_EQ(column(t), (QStringList{"b", "a"}));
    sortOccurrenceRows(t, -1);
    EXPECT_EQ(column(t), (QStringList{"b", "a"}));
    EXPECT_TRUE(occurrenceSortOrder(t, 1).empty());
    sortOccurrenceRows(t, 0);
    EXPECT_EQ(column(t), (QStringList{"a", "b"}));
}

// Place 0 takes old row 1, place 1 old row 2 and place 2 old row 0. The opposite mapping, from old
// row to new place, would read 2, 0, 1.
TEST(RowSort, OrderNamesTheOldRowOfEachPlace)
{
    OccurrenceTable t = oneColumn(ColLineNo, {"0003", "0001", "0002"});
    EXPECT_EQ(occurrenceSortOrder(t, 0), (std::vector<int>{1, 2, 0}));
}

// The date cells follow the user's short date form; the order must hold in
// forms with the day, the month or the year first.
class RowSortLocale : public ::testing::TestWithParam<QLocale::Language> {};

TEST_P(RowSortLocale, DatesSortByTimeInTheUsersForm)
{
    // The default locale holds for the whole process, so it is kept here and put back at the end.
    // The checks between are EXPECT, which go on after a failure, so the restoring line is still
    // reached.
    const QLocale saved;
    QLocale::setDefault(GetParam() == QLocale::English ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                       : QLocale(GetParam()));
    // Built after the locale is set, so that the cells carry its date form. With the month first,
    // November 2023 would follow January 2024 if ordered as text.
    const QStringList asc{d(2023, 11, 30), d(2024, 1, 5), d(2024, 2, 1), d(2024, 10, 12)};
    OccurrenceTable t = oneColumn(ColFromDate, {asc[3], asc[1], asc[0], asc[2]});
    sortOccurrenceRows(t, 0);
    EXPECT_EQ(column(t), asc) << QLocale().dateFormat(QLocale::ShortFormat).toStdString();

    OccurrenceTable b = oneColumn(ColBegin, {asc[1] + " 10:00", asc[1] + " 09:00", asc[0] + " 23:00"});
    sortOccurrenceRows(b, 0);
    EXPECT_EQ(column(b), (QStringList{asc[0] + " 23:00", asc[1] + " 09:00", asc[1] + " 10:00"}));
    QLocale::setDefault(saved);
}

INSTANTIATE_TEST_SUITE_P(Locales, RowSortLocale,
                         ::testing::Values(QLocale::English, QLocale::German, QLocale::Swedish,
                                           QLocale::Japanese, QLocale::French));

TEST(RowSort, HundredThousandRowsByDate)
{
    // The second column holds the same date in ISO form, which orders as text.
    OccurrenceTable t;
    t.dataColumns = {ColFromDate, ColSummary};
    t.headings = {"From date", "Summary"};
    const QDate start(2020, 1, 1);
    for (int i = 0; i < 100000; ++i) {
        // 7919 and 2000 share no factor, so each run of 2000 rows meets every day once, out of
        // order: offsets 0, 1919, 1838 and so on. Each date occurs 50 times, and the largest
        // product still fits an int.
        const QDate day = start.addDays((i * 7919) % 2000);
        t.rows.push_back({abbreviatedDate(day), day.toString(Qt::ISODate)});
    }
    sortOccurrenceRows(t, 0);
    const QStringList iso = column(t, 1);
    EXPECT_TRUE(std::is_sorted(iso.begin(), iso.end()));
}

} // namespace
