#pragma once
// A recurrence rule as read from its RRULE text, ready to expand for any start and
// range without reading the text again.

#include <QtGlobal>

#include <vector>

namespace recurrence {

/// FREQ. Secondly and None both make the series DTSTART alone.
enum class Frequency : char { None, Secondly, Minutely, Hourly, Daily, Weekly, Monthly, Yearly };

/// What ends the series; the later of COUNT and UNTIL in the text decides.
enum class SeriesLimit : char { None, Count, Until };

/// The day codes of BYDAY and WKST by weekday, Monday 0 .. Sunday 6; the
/// result lines name the weekday with them too.
inline constexpr char kDayCodes[7][3] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

/// One BYDAY entry: ordinal 0 for every such weekday of the period, else the n-th
/// (negative: n-th last) of the month or the year.
struct WeekdayNum
{
    int ordinal = 0;
    int weekday = 0; // Monday 0 .. Sunday 6
    auto operator<=>(const WeekdayNum &) const = default;
};

/// The rule parts. Every BY list is ascending and holds each value once, checked
/// against the range of its part when read.
struct RecurrenceRule
{
    Frequency frequency = Frequency::None;
    qint64 interval = 1; // 1 or more
    SeriesLimit limit = SeriesLimit::None;
    qint64 count = 0;
    /// UNTIL as wall-clock seconds, or UTC seconds when untilIsUtc (a date-time
    /// with "Z"); a date alone stands for its last second.
    qint64 until = 0;
    bool untilIsUtc = false;
    int weekStart = 0; // Monday 0 .. Sunday 6
    bool weekStartGiven = false; // WKST named, whatever its day

    std::vector<int> bySecond, byMinute, byHour;
    std::vector<int> byWeekNo, byMonthDay, byYearDay, byMonth, byYear, bySetPos;
    /// BYDAY as given; an ordinal counts only for a monthly or yearly rule.
    std::vector<WeekdayNum> byDay;
};

} // namespace recurrence
