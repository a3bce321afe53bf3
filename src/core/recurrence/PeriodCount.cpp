#include "core/recurrence/PeriodCount.h"

#include "core/recurrence/CivilDate.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <numeric>

namespace recurrence {

namespace {

using civil::floorDiv;
using civil::kSecondsPerDay;

constexpr qint64 kCycleYears = 400;
constexpr qint64 kCycleDays = 146097;
constexpr qint64 kCycleWeeks = kCycleDays / 7;
constexpr qint64 kCycleMonths = kCycleYears * 12;
constexpr int kYearKinds = 7 * 8;
// Days whose grid units differ from the day before repeat after at most this
// many days for the phase table to be kept; a longer repeat means an INTERVAL
// of more units than that, whose units are few enough to be looked at one by
// one.
constexpr qint64 kMostPhases = 1 << 16;

constexpr qint64 floorMod(qint64 a, qint64 b) { return a - floorDiv(a, b) * b; }

/// The candidates BYSETPOS picks from a period of n, by index, ascending and
/// each once: positions past the period's candidates (or a year's days) pick
/// nothing, and a position from each end may name the same candidate.
std::vector<qint64> pickedIndices(const std::vector<int> &positions, qint64 n)
{
    std::vector<qint64> at;
    const qint64 most = std::min<qint64>(n, 366);
    for (const int p : positions)
        if (p != 0 && std::abs(qint64(p)) <= most)
            at.push_back(p > 0 ? p - 1 : n + p);
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
}

} // namespace

PeriodCount::PeriodCount(const RecurrenceRule &rule, const DayFilter &days, qint64 start,
                         const std::vector<int> &times, std::uint32_t hourMask,
                         std::uint64_t minuteMask)
    : m_rule(rule), m_days(days), m_start(start), m_startDay(civil::dayOfWall(start)),
      m_times(times), m_hourMask(hourMask), m_minuteMask(minuteMask)
{
    const civil::Date c = civil::civilFromDays(m_startDay);
    qint64 periodLength = kSecondsPerDay;
    switch (rule.frequency) {
    case Frequency::Yearly:
        m_origin = c.year;
        break;
    case Frequency::Monthly:
        m_origin = qint64(c.year) * 12 + (c.month - 1);
        break;
    case Frequency::Weekly:
        m_origin = m_startDay - (civil::weekdayOf(m_startDay) - rule.weekStart + 7) % 7;
        break;
    case Frequency::Daily:
    case Frequency::Hourly:
    case Frequency::Minutely:
        m_subDay = true;
        m_unit = rule.frequency == Frequency::Daily ? kSecondsPerDay
                 : rule.frequency == Frequency::Hourly ? 3600
                                                       : 60;
        m_perDay = kSecondsPerDay / m_unit;
        m_origin = floorDiv(start, m_unit);
        periodLength = m_unit;
        break;
    case Frequency::Secondly:
    case Frequency::None:
        return;
    }
    m_usable = !times.empty() && times.back() < periodLength;
}

qint64 PeriodCount::periodAt(qint64 t) const
{
    const qint64 k = m_rule.interval;
    if (m_subDay)
        return floorDiv(floorDiv(t, m_unit) - m_origin, k);
    const qint64 day = civil::dayOfWall(t);
    if (m_rule.frequency == Frequency::Weekly)
        return floorDiv(day - m_origin, 7 * k);
    const civil::Date c = civil::civilFromDays(day);
    if (m_rule.frequency == Frequency::Yearly)
        return floorDiv(c.year - m_origin, k);
    return floorDiv(qint64(c.year) * 12 + (c.month - 1) - m_origin, k);
}

qint64 PeriodCount::periodStart(qint64 i) const
{
    const qint64 k = m_rule.interval;
    if (m_subDay)
        return (m_origin + i * k) * m_unit;
    switch (m_rule.frequency) {
    case Frequency::Weekly:
        return (m_origin + 7 * k * i) * kSecondsPerDay;
    case Frequency::Yearly:
        return civil::daysFromCivil(m_origin + i * k, 1, 1) * kSecondsPerDay;
    default: {
        const qint64 mi = m_origin + i * k;
        const qint64 y = floorDiv(mi, 12);
        return civil::daysFromCivil(y, int(mi - y * 12) + 1, 1) * kSecondsPerDay;
    }
    }
}

/// The days of month m of year y that pass every day part, a bit per day (bit
/// 1 is the first). Once BYYEAR allows the year, they depend on it only
/// through its kind: the weekday of its 1 January and whether it, the year
/// before and the year after are leap years (the week numbers of its first
/// and last days belong to those neighbours), 56 kinds in all.
std::uint32_t PeriodCount::keptDays(qint64 y, int m)
{
    if (!m_days.yearAllowed(y) || !m_days.monthAllowed(m))
        return 0;
    if (m_keptKnown.empty()) {
        m_keptDays.assign(size_t(kYearKinds * 12), 0);
        m_keptKnown.assign(size_t(kYearKinds * 12), false);
    }
    const int kind = civil::weekdayOf(civil::daysFromCivil(y, 1, 1)) * 8 + civil::isLeapYear(y - 1)
                     + 2 * civil::isLeapYear(y) + 4 * civil::isLeapYear(y + 1);
    const size_t key = size_t(kind * 12 + (m - 1));
    if (m_keptKnown[key])
        return m_keptDays[key];
    ++m_steps;
    const qint64 first = civil::daysFromCivil(y, m, 1);
    bool exact = false;
    std::uint32_t days = m_days.monthCandidates(y, m, first, exact);
    if (!exact && !m_days.monthAndYearDecide()) {
        for (std::uint32_t rest = days; rest != 0; rest &= rest - 1) {
            const int day = std::countr_zero(rest);
            if (!m_days.passes(first + day - 1, civil::Date{int(y), m, day}))
                days &= ~(std::uint32_t(1) << day);
        }
    }
    m_keptKnown[key] = true;
    m_keptDays[key] = days;
    return days;
}

/// The starts of a period whose kept days (or allowed unit) number bases: all
/// their times, or what BYSETPOS picks of them.
qint64 PeriodCount::picked(qint64 bases)
{
    const qint64 n = bases * qint64(m_times.size());
    if (m_rule.bySetPos.empty() || n == 0)
        return n;
    if (m_picked.size() <= size_t(bases))
        m_picked.resize(size_t(bases) + 1, -1);
    qint64 &memo = m_picked[size_t(bases)];
    if (memo < 0)
        memo = qint64(pickedIndices(m_rule.bySetPos, n).size());
    return memo;
}

qint64 PeriodCount::firstYield()
{
    // The candidates of DTSTART's period, as the starts of their days (or of
    // the one unit); those before DTSTART are not in the series.
    std::vector<qint64> bases;
    auto addMonth = [&](qint64 y, int m) {
        const qint64 first = civil::daysFromCivil(y, m, 1);
        for (std::uint32_t rest = keptDays(y, m); rest != 0; rest &= rest - 1)
            bases.push_back((first + std::countr_zero(rest) - 1) * kSecondsPerDay);
    };
    if (m_subDay) {
        const qint64 day = floorDiv(m_origin, m_perDay);
        const civil::Date c = civil::civilFromDays(day);
        if (((keptDays(c.year, c.month) >> c.day) & 1u) && unitAllowed(m_origin - day * m_perDay))
            bases.push_back(m_origin * m_unit);
    } else if (m_rule.frequency == Frequency::Yearly) {
        for (int m = 1; m <= 12; ++m)
            addMonth(m_origin, m);
    } else if (m_rule.frequency == Frequency::Monthly) {
        const qint64 y = floorDiv(m_origin, 12);
        addMonth(y, int(m_origin - y * 12) + 1);
    } else {
        for (qint64 d = m_origin; d < m_origin + 7; ++d) {
            const civil::Date c = civil::civilFromDays(d);
            if ((keptDays(c.year, c.month) >> c.day) & 1u)
                bases.push_back(d * kSecondsPerDay);
        }
    }
    const qint64 perBase = qint64(m_times.size());
    auto timeOf = [&](qint64 index) { return bases[size_t(index / perBase)] + m_times[size_t(index % perBase)]; };
    const qint64 n = qint64(bases.size()) * perBase;
    qint64 count = 0;
    if (m_rule.bySetPos.empty()) {
        for (const qint64 base : bases)
            count += qint64(m_times.end()
                            - std::lower_bound(m_times.begin(), m_times.end(), m_start - base));
        return count;
    }
    for (const qint64 i : pickedIndices(m_rule.bySetPos, n))
        count += timeOf(i) >= m_start;
    return count;
}

/// The starts of period i (1 or later) of a grid of years, months or weeks.
qint64 PeriodCount::yieldOfPeriod(qint64 i)
{
    ++m_steps;
    const qint64 k = m_rule.interval;
    qint64 bases = 0;
    if (m_rule.frequency == Frequency::Yearly) {
        for (int m = 1; m <= 12; ++m)
            bases += std::popcount(keptDays(m_origin + i * k, m));
    } else if (m_rule.frequency == Frequency::Monthly) {
        const qint64 mi = m_origin + i * k;
        const qint64 y = floorDiv(mi, 12);
        bases = std::popcount(keptDays(y, int(mi - y * 12) + 1));
    } else {
        // A week holds days of one month or of two.
        const qint64 ws = m_origin + 7 * k * i;
        const civil::Date c = civil::civilFromDays(ws);
        const int len = civil::daysInMonth(c.year, c.month);
        std::uint64_t week = keptDays(c.year, c.month) >> c.day;
        if (c.day + 6 > len) {
            const int m = c.month == 12 ? 1 : c.month + 1;
            const qint64 y = c.month == 12 ? c.year + 1 : c.year;
            week |= std::uint64_t(keptDays(y, m) >> 1) << (len - c.day + 1);
        }
        bases = std::popcount(week & 0x7Fu);
    }
    return picked(bases);
}

/// The sum of yieldOfPeriod over from .. to - 1, where every repeat periods
/// the grid meets the calendar as it did (the 400-year cycle; not with
/// BYYEAR, which names years): the periods of one repeat are counted once.
qint64 PeriodCount::sumPeriodic(qint64 from, qint64 to, qint64 repeat)
{
    if (!m_rule.byYear.empty() || to - from <= repeat) {
        qint64 sum = 0;
        for (qint64 i = from; i < to && !spent(); ++i)
            sum += yieldOfPeriod(i);
        return sum;
    }
    // The periods of one repeat, as running totals from the first asked for;
    // any span is whole repeats and two pieces of one.
    if (m_repeatTotals.empty()) {
        m_repeatFirst = from;
        m_repeatTotals.assign(size_t(repeat) + 1, 0);
        for (qint64 j = 0; j < repeat && !spent(); ++j)
            m_repeatTotals[size_t(j) + 1] = m_repeatTotals[size_t(j)] + yieldOfPeriod(from + j);
    }
    const auto &t = m_repeatTotals;
    auto before = [&](qint64 i) { // the periods from m_repeatFirst up to i, i at or after it
        const qint64 n = i - m_repeatFirst;
        return n / repeat * t[size_t(repeat)] + t[size_t(n % repeat)];
    };
    auto upTo = [&](qint64 i) { // the same for any i: whole repeats back, then forward
        const qint64 back = i < m_repeatFirst ? (m_repeatFirst - i + repeat - 1) / repeat : 0;
        return before(i + back * repeat) - back * t[size_t(repeat)];
    };
    return upTo(to) - upTo(from);
}

bool PeriodCount::unitAllowed(qint64 offsetInDay) const
{
    switch (m_rule.frequency) {
    case Frequency::Hourly:
        return (m_hourMask >> offsetInDay) & 1u;
    case Frequency::Minutely:
        return ((m_hourMask >> (offsetInDay / 60)) & 1u) && ((m_minuteMask >> (offsetInDay % 60)) & 1u);
    default:
        return true;
    }
}

/// The units of the grid in day d that the hour and minute parts allow depend
/// on d only modulo INTERVAL / gcd(INTERVAL, units a day): one table of that
/// repeat, kept as running totals.
void PeriodCount::buildPhases()
{
    const qint64 k = m_rule.interval;
    const qint64 phases = k / std::gcd(k, m_perDay);
    if (phases > kMostPhases) {
        m_phases = -1;
        return;
    }
    m_phases = phases;
    m_phaseSum.assign(size_t(phases) + 1, 0);
    for (qint64 j = 0; j < phases && !spent(); ++j) {
        qint64 n = 0;
        for (qint64 o = floorMod(m_origin - j * m_perDay, k); o < m_perDay; o += k) {
            ++m_steps;
            n += unitAllowed(o);
        }
        m_phaseSum[size_t(j) + 1] = m_phaseSum[size_t(j)] + n;
    }
}

/// The allowed units of the days fromDay .. toDay - 1, all of them kept.
qint64 PeriodCount::unitsOfRun(qint64 fromDay, qint64 toDay)
{
    ++m_steps;
    const qint64 n = toDay - fromDay;
    const qint64 j = floorMod(fromDay, m_phases);
    const qint64 rest = n % m_phases;
    const auto &s = m_phaseSum;
    const qint64 tail = j + rest <= m_phases
                            ? s[size_t(j + rest)] - s[size_t(j)]
                            : s[size_t(m_phases)] - s[size_t(j)] + s[size_t(j + rest - m_phases)];
    return n / m_phases * s[size_t(m_phases)] + tail;
}

/// Allowed units of the grid on kept days, one by one, from unit from to to - 1.
qint64 PeriodCount::unitsOfDaysWalked(qint64 from, qint64 to)
{
    const qint64 k = m_rule.interval;
    qint64 n = 0;
    qint64 day = std::numeric_limits<qint64>::min();
    bool kept = false;
    for (qint64 u = m_origin - floorDiv(m_origin - from, k) * k; u < to && !spent(); u += k) {
        ++m_steps;
        if (const qint64 d = floorDiv(u, m_perDay); d != day) {
            day = d;
            const civil::Date c = civil::civilFromDays(day);
            kept = (keptDays(c.year, c.month) >> c.day) & 1u;
        }
        n += kept && unitAllowed(u - day * m_perDay);
    }
    return n;
}

/// The allowed units of the grid on the kept days fromDay .. toDay - 1: the
/// kept days are taken a month at a time, in runs of days in a row.
qint64 PeriodCount::unitsOfDays(qint64 fromDay, qint64 toDay)
{
    if (m_phases == 0)
        buildPhases();
    // A grid of long steps has fewer units than the days have months: looked
    // at one by one.
    if (m_phases < 0 || (m_subDay && (toDay - fromDay) / m_rule.interval * m_perDay < (toDay - fromDay) / 30))
        return unitsOfDaysWalked(fromDay * m_perDay, toDay * m_perDay);
    qint64 sum = 0;
    const qint64 repeat = kCycleDays / std::gcd(kCycleDays, m_phases) * m_phases;
    if (m_rule.byYear.empty() && toDay - fromDay > 2 * repeat) {
        // Any repeat days in a row hold the same units: counted once.
        if (m_repeatSum < 0)
            m_repeatSum = unitsOfDays(fromDay, fromDay + repeat);
        const qint64 whole = (toDay - fromDay) / repeat;
        sum = whole * m_repeatSum;
        fromDay += whole * repeat;
    }
    if (fromDay >= toDay)
        return sum;
    // Month by month: the date is worked out once, then stepped.
    const civil::Date c = civil::civilFromDays(fromDay);
    qint64 y = c.year;
    int m = c.month;
    qint64 first = fromDay - c.day + 1;
    int fromBit = c.day;
    while (first < toDay && !spent()) {
        const int len = civil::daysInMonth(y, m);
        const qint64 last = std::min<qint64>(len, toDay - first); // last day wanted
        std::uint32_t days = keptDays(y, m) & (~std::uint32_t(0) << fromBit)
                             & (last >= 31 ? ~std::uint32_t(0) : (std::uint32_t(2) << last) - 1);
        ++m_steps;
        if (m_phases == 1) {
            // Every kept day holds the same units.
            sum += std::popcount(days) * m_phaseSum[1];
            days = 0;
        }
        while (days != 0) {
            const int lo = std::countr_zero(days);
            const int run = std::countr_one(days >> lo);
            sum += unitsOfRun(first + lo - 1, first + lo - 1 + run);
            days &= run + lo >= 32 ? 0 : ~std::uint32_t(0) << (lo + run);
        }
        first += len;
        fromBit = 1;
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    return sum;
}

qint64 PeriodCount::yieldBefore(qint64 to)
{
    if (to <= 0)
        return 0;
    // Asked for the span's start and then the walk's, a few periods apart.
    if (m_before.first <= 0 || m_before.first > to)
        m_before = {1, firstYield()};
    m_before = {to, m_before.second + yieldOf(m_before.first, to)};
    return m_before.second;
}

qint64 PeriodCount::yieldOf(qint64 from, qint64 to)
{
    if (to <= from)
        return 0;
    const qint64 k = m_rule.interval;
    if (!m_subDay && m_rule.bySetPos.empty() && k == 1) {
        // Every day of the span lies in a period, each kept one with all its
        // times: the kept days counted a month at a time.
        if (m_phases == 0) {
            m_phases = 1;
            m_phaseSum = {0, 1};
        }
        return unitsOfDays(civil::dayOfWall(periodStart(from)), civil::dayOfWall(periodStart(to)))
               * qint64(m_times.size());
    }
    if (!m_subDay) {
        const qint64 cycle = m_rule.frequency == Frequency::Yearly    ? kCycleYears
                             : m_rule.frequency == Frequency::Monthly ? kCycleMonths
                                                                      : kCycleWeeks;
        return sumPeriodic(from, to, cycle / std::gcd(cycle, k));
    }
    // Units from .. to - 1 of the grid: whole days counted, the days at either
    // end unit by unit.
    const qint64 lo = m_origin + from * k;
    const qint64 hi = m_origin + (to - 1) * k + 1;
    const qint64 dayLo = floorDiv(lo + m_perDay - 1, m_perDay);
    const qint64 dayHi = floorDiv(hi, m_perDay);
    qint64 units = 0;
    if (dayLo >= dayHi) {
        units = unitsOfDaysWalked(lo, hi);
    } else {
        units = unitsOfDaysWalked(lo, dayLo * m_perDay) + unitsOfDays(dayLo, dayHi)
                + unitsOfDaysWalked(dayHi * m_perDay, hi);
    }
    return units * picked(1);
}

} // namespace recurrence
