#pragma once
// How many starts whole periods of a rule's grid yield, counted instead of
// walked: the days the day parts keep and the times within a period are
// counted apart, and the Gregorian cycle of 400 years (146,097 days, 20,871
// weeks, 4,800 months), within which every calendar pattern repeats, is
// counted once and multiplied. A series with COUNT skips its periods before
// the range this way, and a series known to pass a cap is known before its
// walk.

#include "core/recurrence/DayFilter.h"
#include "core/recurrence/RecurrenceRule.h"

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace recurrence {

class PeriodCount
{
public:
    /// times: the seconds from a period's start (of the day, or of the hour or
    /// minute of an hourly or minutely rule) that each period holding a kept
    /// day yields, ascending. hourMask and minuteMask: BYHOUR and BYMINUTE as
    /// bits, all set without the part.
    PeriodCount(const RecurrenceRule &rule, const DayFilter &days, qint64 start,
                const std::vector<int> &times, std::uint32_t hourMask, std::uint64_t minuteMask);

    /// Whether periods can be counted: not where a second of 60 runs a period's
    /// last time into the next one, or for a series of DTSTART alone.
    bool usable() const { return m_usable; }

    /// The period of the grid (0: DTSTART's) that begins at or before the wall
    /// time t, the last one before t when t falls between two.
    qint64 periodAt(qint64 t) const;
    /// The first second of period i.
    qint64 periodStart(qint64 i) const;

    /// The starts of period 0 from DTSTART on.
    qint64 firstYield();
    /// The starts of periods from .. to - 1 together (from at least 1).
    qint64 yieldOf(qint64 from, qint64 to);
    /// The starts of the periods before period to, from DTSTART on.
    qint64 yieldBefore(qint64 to);

    /// The steps counting has taken: a period, month or phase looked at.
    qint64 steps() const { return m_steps; }
    /// Counting stops, its figures no longer to be used, once it and the day
    /// tests have taken more steps than this.
    void setBudget(qint64 steps) { m_budget = steps; }
    bool spent() const { return m_steps + m_days.work() > m_budget; }

private:
    std::uint32_t keptDays(qint64 y, int m);
    qint64 picked(qint64 candidates);
    qint64 yieldOfPeriod(qint64 i);
    qint64 sumPeriodic(qint64 from, qint64 to, qint64 repeat);
    qint64 unitsOfDays(qint64 fromDay, qint64 toDay);
    qint64 unitsOfDaysWalked(qint64 fromDay, qint64 toDay);
    qint64 unitsOfRun(qint64 fromDay, qint64 toDay);
    bool unitAllowed(qint64 offsetInDay) const;
    void buildPhases();

    const RecurrenceRule &m_rule;
    const DayFilter &m_days;
    const qint64 m_start;
    const qint64 m_startDay;
    const std::vector<int> &m_times;
    const std::uint32_t m_hourMask;
    const std::uint64_t m_minuteMask;
    bool m_usable = false;
    bool m_subDay = false;    // daily, hourly or minutely: periods of a day or less
    qint64 m_unit = 0;        // seconds of a period of a day or less
    qint64 m_perDay = 1;      // such periods in a day
    qint64 m_origin = 0;      // period 0: a year, a month index, a day or a unit number
    qint64 m_steps = 0;
    qint64 m_budget = std::numeric_limits<qint64>::max();
    // The kept days of each month of each kind of year, filled as asked for.
    std::vector<std::uint32_t> m_keptDays;
    std::vector<bool> m_keptKnown;
    // The starts BYSETPOS picks from a period of n candidates, by n.
    std::vector<qint64> m_picked;
    // Periods of a day or less: the grid's allowed units in day d depend on d
    // modulo m_phases; m_phaseSum holds their running total over that repeat.
    qint64 m_phases = 0;
    std::vector<qint64> m_phaseSum;
    // The starts of one repeat of the calendar and the grid; -1 until counted.
    qint64 m_repeatSum = -1;
    // Years, months or weeks: the starts of the periods of one repeat from
    // m_repeatFirst on, as running totals.
    qint64 m_repeatFirst = 0;
    std::vector<qint64> m_repeatTotals;
    // The last yieldBefore: the period and the starts before it.
    std::pair<qint64, qint64> m_before{0, 0};
};

} // namespace recurrence
