#include "core/recurrence/PeriodGrid.h"

#include "core/recurrence/CivilDate.h"

#include <numeric>

namespace recurrence {

namespace {

qint64 floorMod(qint64 a, qint64 b) { return a - civil::floorDiv(a, b) * b; }

/// A grid of step k from first meets value v of a cycle of length len (v and
/// first counted in the same unit) exactly when v - first is a multiple of
/// gcd(k, len): the steps reach every such residue and no other.
bool stepsReach(qint64 k, qint64 len, qint64 first, qint64 v)
{
    return floorMod(v - first, std::gcd(k, len)) == 0;
}

bool monthsReachable(const DayFilter &days, qint64 k, int firstMonth)
{
    for (int m = 1; m <= 12; ++m)
        if (days.monthCanPass(m) && stepsReach(k, 12, firstMonth, m))
            return true;
    return false;
}

/// Hourly and minutely grids: some time of day that BYHOUR and BYMINUTE allow
/// lies on the grid's residues, and with a whole number of days a step, the
/// grid's one weekday passes BYDAY.
bool timesReachable(const RecurrenceRule &rule, qint64 start, const DayFilter &days,
                    std::uint32_t hourMask, std::uint64_t minuteMask)
{
    const bool minutely = rule.frequency == Frequency::Minutely;
    const qint64 unit = minutely ? 60 : 3600;
    const qint64 perDay = civil::kSecondsPerDay / unit;
    const qint64 k = rule.interval;
    const qint64 first = civil::floorDiv(start, unit);
    // The times of day the grid reaches: those congruent to first modulo g.
    const qint64 g = std::gcd(k, perDay);
    const qint64 residue = floorMod(first, g);
    bool any = false;
    for (int h = 0; h < 24 && !any; ++h) {
        if (!((hourMask >> h) & 1u))
            continue;
        if (!minutely) {
            any = floorMod(h - residue, g) == 0;
            continue;
        }
        for (int mi = 0; mi < 60 && !any; ++mi)
            any = ((minuteMask >> mi) & 1u) && floorMod(h * 60 + mi - residue, g) == 0;
    }
    if (!any)
        return false;
    if (k % perDay == 0 && (k / perDay) % 7 == 0 && days.hasByDay())
        return (days.plainDays() >> civil::weekdayOf(civil::dayOfWall(first * unit))) & 1u;
    return true;
}

} // namespace

bool gridCanMeet(const RecurrenceRule &rule, qint64 start, const DayFilter &days,
                 std::uint32_t hourMask, std::uint64_t minuteMask)
{
    bool anyMonth = false;
    for (int m = 1; m <= 12 && !anyMonth; ++m)
        anyMonth = days.monthCanPass(m);
    if (!anyMonth || !days.someYearCanPass())
        return false;
    const qint64 startDay = civil::dayOfWall(start);
    const civil::Date c0 = civil::civilFromDays(startDay);
    const qint64 k = rule.interval;
    switch (rule.frequency) {
    case Frequency::Yearly:
        if (rule.byYear.empty())
            return true;
        for (const int y : rule.byYear)
            if (y >= c0.year && (y - c0.year) % k == 0)
                return true;
        return false;
    case Frequency::Monthly:
        return monthsReachable(days, k, c0.month);
    case Frequency::Daily:
        // Every k-th day: with k a multiple of seven, always DTSTART's weekday.
        return !(k % 7 == 0 && days.hasByDay()
                 && !((days.plainDays() >> civil::weekdayOf(startDay)) & 1u));
    case Frequency::Hourly:
    case Frequency::Minutely:
        return timesReachable(rule, start, days, hourMask, minuteMask);
    case Frequency::Weekly:
    case Frequency::Secondly:
    case Frequency::None:
        return true;
    }
    return true;
}

} // namespace recurrence
