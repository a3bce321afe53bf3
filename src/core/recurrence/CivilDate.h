#pragma once
// Civil-date arithmetic of the proleptic Gregorian calendar on day numbers (days
// since 1970-01-01). Integer arithmetic only: no zone and no daylight saving
// applies, which is what wall-clock times need. The recurrence expansion and the
// import's date texts both count days here.

#include <QtGlobal>

namespace civil {

constexpr qint64 kSecondsPerDay = 86400;

/// a / b rounded toward minus infinity (b > 0).
constexpr qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

/// A calendar date: month 1..12, day 1..31.
struct Date
{
    int year;
    int month;
    int day;
};

/// The day number of a date (H. Hinnant's days-from-civil). Fields out of range
/// roll over like the calendar: day 0 is the last day of the month before.
constexpr qint64 daysFromCivil(qint64 year, qint64 month, qint64 day)
{
    year -= month <= 2;
    const qint64 era = floorDiv(year, 400);
    const qint64 yoe = year - era * 400;
    const qint64 doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

/// The date of a day number (the inverse of daysFromCivil).
constexpr Date civilFromDays(qint64 dayNo)
{
    dayNo += 719468;
    const qint64 era = floorDiv(dayNo, 146097);
    const qint64 doe = dayNo - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    return {int(yoe + era * 400 + (m <= 2)), m, d};
}

constexpr bool isLeapYear(qint64 y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr int daysInYear(qint64 y) { return isLeapYear(y) ? 366 : 365; }

constexpr int daysInMonth(qint64 y, int m)
{
    constexpr int kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : kLength[m - 1];
}

/// Weekday of a day number, Monday 0 .. Sunday 6 (1970-01-01 was a Thursday).
constexpr int weekdayOf(qint64 dayNo) { return int(((dayNo % 7) + 7 + 3) % 7); }

/// The day number of a wall time (seconds since 1970-01-01 00:00:00).
constexpr qint64 dayOfWall(qint64 wall) { return floorDiv(wall, kSecondsPerDay); }

} // namespace civil
