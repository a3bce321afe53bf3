/*
 * Checks the conversions between date texts, broken-down fields and plain second counts, and the
 * bounds that each range mode sets. strToDate and parseDateText get the same bad texts, since one
 * reports failure by throwing and the other by returning false. The second counts start at 1970
 * and know no time zone, so their round trips hold on a computer in any zone. The range tests pass
 * the mode by reference and look at it again afterwards, because the call may correct it.
 */
#include "core/ics/DateText.h"

#include <gtest/gtest.h>

struct DateCase {
    const char *text;
    QDateTime expected;
};

class StrToDateAccepts : public ::testing::TestWithParam<DateCase> {};

TEST_P(StrToDateAccepts, GivesLocalDateTime)
{
    const DateCase &c = GetParam();
    const QDateTime d = strToDate(QString::fromUtf8(c.text));
    EXPECT_EQ(d, c.expected) << c.text;
    // Equality of two QDateTime values compares moments, so on a computer running in UTC a UTC
    // result would pass the line above. This check tells the two apart.
    EXPECT_EQ(d.timeSpec(), Qt::LocalTime);
}

static QDateTime dt(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, StrToDateAccepts,
    ::testing::Values(
        DateCase{"20240315100000", dt(2024, 3, 15, 10, 0, 0)},
        // A trailing Z is dropped, not applied: the same local time.
        DateCase{"20240315T100000Z", dt(2024, 3, 15, 10, 0, 0)},
        DateCase{"20240315T100000", dt(2024, 3, 15, 10, 0, 0)},
        // A date alone is the start of its day.
        DateCase{"20240315", dt(2024, 3, 15, 0, 0, 0)},
        // The SQL form, blanks around it.
        DateCase{"  2024-03-15 10:00:05 ", dt(2024, 3, 15, 10, 0, 5)},
        // Twelve digits: hour and minute, no seconds (not the minute again).
        DateCase{"202403151030", dt(2024, 3, 15, 10, 30, 0)},
        DateCase{"20240229235959", dt(2024, 2, 29, 23, 59, 59)}));

TEST(StrToDate, RefusesFieldsOutOfRange)
{
    // Each of the first seven breaks one field: 30 February, month 13, 29 February of a common
    // year, hour 24, minute 60, second 60, year 0. The last has the right length but ends in a
    // letter.
    for (const char *bad : {"20240230120000", "20241315120000", "20230229120000",
                            "20240315240000", "20240315126000", "20240315120060",
                            "00000315120000", "", "abcdefgh", "2024031512000x"}) {
        EXPECT_THROW(strToDate(QString::fromUtf8(bad)), DateTextError) << bad;
        DateFields f;
        EXPECT_FALSE(parseDateText(QString::fromUtf8(bad), f)) << bad;
    }
}

TEST(WallTime, RoundTripsThroughFields)
{
    // Dates before 1970 give negative counts: 1969-12-31 23:59:59 is -1. Splitting such a count
    // into days and seconds has to round down, or the day comes out wrong.
    for (const DateFields &f : {DateFields{1904, 1, 1, 0, 0, 0}, DateFields{1969, 12, 31, 23, 59, 59},
                                DateFields{2024, 2, 29, 12, 0, 0}, DateFields{2099, 12, 31, 23, 59, 59}}) {
        EXPECT_EQ(wallFields(wallSeconds(f)), f);
    }
    EXPECT_EQ(wallSeconds({1970, 1, 2, 0, 0, 1}), 86401);
    EXPECT_EQ(dateTextOfWall(wallSeconds({2024, 3, 15, 10, 30, 0})), "20240315103000");
}

struct RangeCase {
    qint64 mode;
    QDate today;
    QDate from, to;
    qint64 modeAfter;
};

class DateRangeModes : public ::testing::TestWithParam<RangeCase> {};

TEST_P(DateRangeModes, SetsBoundsOfTheMode)
{
    const RangeCase &c = GetParam();
    qint64 mode = c.mode;
    QDateTime from, to;
    // The 14:30 must leave no trace: the bounds are whole days, whatever the time of the call.
    dateRangeForMode(mode, QDateTime(c.today, QTime(14, 30, 0), Qt::LocalTime), from, to);
    EXPECT_EQ(from, QDateTime(c.from, QTime(0, 0, 0), Qt::LocalTime));
    EXPECT_EQ(to, QDateTime(c.to, QTime(23, 59, 59), Qt::LocalTime));
    EXPECT_EQ(mode, c.modeAfter);
}

// Mode 1 in January has to step back into the year before, and from the 31st it must not slip into
// a wrong month. Modes outside 0 to 4, here 5 and -1, act as 4 and are rewritten to 4.
INSTANTIATE_TEST_SUITE_P(
    Modes, DateRangeModes,
    ::testing::Values(
        RangeCase{0, QDate(2024, 2, 10), QDate(2024, 2, 1), QDate(2024, 2, 29), 0},
        RangeCase{0, QDate(2023, 2, 10), QDate(2023, 2, 1), QDate(2023, 2, 28), 0},
        RangeCase{0, QDate(2024, 4, 30), QDate(2024, 4, 1), QDate(2024, 4, 30), 0},
        RangeCase{0, QDate(2024, 12, 31), QDate(2024, 12, 1), QDate(2024, 12, 31), 0},
        RangeCase{1, QDate(2024, 1, 1), QDate(2023, 12, 1), QDate(2023, 12, 31), 1},
        RangeCase{1, QDate(2024, 1, 31), QDate(2023, 12, 1), QDate(2023, 12, 31), 1},
        RangeCase{1, QDate(2024, 3, 15), QDate(2024, 2, 1), QDate(2024, 2, 29), 1},
        RangeCase{2, QDate(2024, 3, 15), QDate(2024, 3, 15), QDate(2099, 12, 31), 2},
        RangeCase{3, QDate(2024, 3, 15), QDate(1904, 1, 1), QDate(2024, 3, 15), 3},
        RangeCase{4, QDate(2024, 3, 15), QDate(1904, 1, 1), QDate(2099, 12, 31), 4},
        RangeCase{5, QDate(2024, 3, 15), QDate(1904, 1, 1), QDate(2099, 12, 31), 4},
        RangeCase{-1, QDate(2024, 3, 15), QDate(1904, 1, 1), QDate(2099, 12, 31), 4}));

TEST(RangeBounds, TimesOfDayNeverNarrowTheBounds)
{
    EXPECT_EQ(lowerBoundText(QDateTime(QDate(2024, 3, 2), QTime(14, 30)).date()), "20240302000000");
    EXPECT_EQ(upperBoundText(QDateTime(QDate(2024, 3, 5), QTime(9, 0)).date()), "20240305235959");
}
