#include "core/recurrence/RuleExpansion.h"

#include "core/recurrence/CivilDate.h"
#include "core/recurrence/DayFilter.h"
#include "core/recurrence/PeriodCount.h"
#include "core/recurrence/PeriodGrid.h"

#include <QString>

#include <algorithm>
#include <bit>
#include <numeric>
#include <optional>
#include <span>

namespace recurrence {

namespace {

using civil::kSecondsPerDay;

// The series never runs past the last day of year 9999 (the four-digit years of
// iCalendar), and a single expansion never holds more than this many starts.
constexpr qint64 kMaxOccurrences = 10'000'000;
// Steps in a row that yield nothing before the expansion gives up, at the
// least: the walks jump over months and days that cannot pass, so that the
// longest quiet spell of a real rule (a leap day on a given weekday: up to 40
// years) takes far fewer steps. A wider range allows a step per day of it.
constexpr qint64 kIdleFloor = 40'000;

// What one expansion costs, in steps (the walk's own count, reported as
// ExpandedStarts::steps; each step is a bounded amount of work: a day's
// minutes at the most, for the hourly and minutely walk within one day):
//
//   steps <= counting + walk,
//   counting <= the kept days of each month of each of the 56 kinds of year,
//       worked out once (PeriodCount), and
//     for years, months and weeks: one repeat of the grid over the 400-year
//       cycle, at most 400, 4,800 or 20,871 periods, kept as running totals
//       (only the periods asked for, where fewer);
//     for periods of a day or less: the months of at most two repeats of
//       lcm(146,097, P) days, or of the days counted where fewer, each a step
//       and, where P > 1, a step per run of kept days in a row; plus a table
//       of P phases (P = INTERVAL / gcd(INTERVAL, periods a day), at most
//       65,536; beyond it, a step per period of the grid in the days counted);
//   walk <= the periods from the range's start (or DTSTART) to the end or the
//     COUNT, less those jumped over, plus one per candidate time formed.
//
// A series with COUNT counts its periods before the range instead of walking
// them, so the walk does not grow with COUNT or with the starts before the
// range. A step is about the same work whatever it does: the tests of civil
// dates and the month candidates count as several (DayFilter::work()).
//
// Whatever the rule, an expansion that has taken more than kStepBudget steps
// that found no wanted start (counting, and the periods and jumps that gave
// no start from bounds.walkFrom on) stops and is reported over budget: the
// last guard, so that one series cannot keep an import busy (about 2 ms at
// the most on this machine, so that a 120 KB file of such series imports in
// under 2 s). The periods that do give wanted starts are bounded by the
// callers' caps on those starts.
constexpr qint64 kStepBudget = 100'000;

constexpr qint64 kFirstDay = civil::daysFromCivil(1, 1, 1);
constexpr qint64 kLastDay = civil::daysFromCivil(9999, 12, 31);
constexpr qint64 kLastSecond = kLastDay * kSecondsPerDay + kSecondsPerDay - 1;

[[noreturn]] void tooManyStarts()
{
    throw RruleError(QStringLiteral("RRULE yields more than %1 occurrences").arg(kMaxOccurrences));
}

/// One expansion: the walk over the periods of one rule from one start.
class RuleExpansion
{
public:
    RuleExpansion(const RecurrenceRule &rule, qint64 start, const ExpansionBounds &bounds,
                  const UtcToWall &utcToWall);
    ExpandedStarts run();

private:
    void buildTimesOfPeriod();
    qint64 sizeGuess() const;

    bool pastLimit(qint64 t);
    bool dayEndsWalk(qint64 dayNo);
    void emitTimes(qint64 base);
    void collect(qint64 t);
    void pickSetPositions();
    void endPeriod(size_t startsBefore);

    void walkYears();
    void walkMonths();
    void walkMonth(qint64 y, int m, qint64 first);
    void walkWeeks();
    void walkPlainWeeks(qint64 week0);
    void walkDays();
    qint64 nextCandidateDay(qint64 dayNo) const;
    std::optional<qint64> nextTimeInDay(qint64 dayStart, qint64 from, bool minutely) const;
    bool repeatsPastCap(qint64 first, qint64 perDay, bool minutely) const;
    bool fillFixedSteps(qint64 unit);
    void capFixedSteps(qint64 t, qint64 step, qint64 &n);
    void walkHoursOrMinutes();

    qint64 wantedDay() const;
    qint64 stepsBefore(qint64 first, qint64 wanted, qint64 step) const;
    qint64 skipPeriods(qint64 k, qint64 firstYield, qint64 perPeriod);
    qint64 timesFrom(qint64 offset) const;
    qint64 fixedTimes(qint64 periodLength) const;
    bool fixedYieldPastCap(qint64 firstPeriod, qint64 step, qint64 firstYield, qint64 perPeriod,
                           qint64 longestStep = 0);
    qint64 fixedPerMonth() const;
    qint64 leastPerBlock(qint64 &block) const;
    qint64 yieldOfMonthFrom(qint64 y, int m) const;
    qint64 mostPerPeriod() const;
    bool setPositionsCanPick() const;
    PeriodCount &counter();
    bool spanPastCap();
    bool countingSpent();
    qint64 steps() const { return m_steps + m_days.work() + (m_count ? m_count->steps() : 0); }
    void checkBudget();

    const RecurrenceRule &m_rule;
    const qint64 m_start;
    const qint64 m_startDay;
    const ExpansionBounds &m_bounds;
    const bool m_setPos;   // the rule has BYSETPOS
    const bool m_counting; // a cap on the starts applies
    const qint64 m_countLimit; // COUNT, or no limit
    const qint64 m_countFrom;  // where the cap starts counting; never without a cap
    DayFilter m_days;
    qint64 m_limit = kLastSecond;
    /// Seconds from a period's start (of the day, hour or minute), ascending.
    std::vector<int> m_times;
    /// BYHOUR and BYMINUTE as bits (all set when the rule has none), tested
    /// once per hour or minute of an hourly or minutely walk.
    std::uint32_t m_hourMask = ~0u;
    std::uint64_t m_minuteMask = ~std::uint64_t(0);

    std::vector<qint64> m_starts;
    /// The earliest start still to come: DTSTART, then one past the last start.
    qint64 m_nextFree;
    bool m_done = false;
    bool m_capped = false;
    qint64 m_counted = 0;
    qint64 m_idle = 0;
    qint64 m_idleLimit = kIdleFloor;
    qint64 m_visits = 0;
    bool m_cutShort = false;
    /// Starts of the series in the periods the walk skipped: counted toward
    /// COUNT, never collected.
    qint64 m_before = 0;
    /// BYSETPOS: the bases of one period's candidates, each with every time of
    /// m_times; kept instead of the candidates, which can be millions.
    std::vector<qint64> m_periodBases;
    /// BYSETPOS: the starts picked from one period; kept to reuse its memory.
    std::vector<qint64> m_picked;
    /// Counts whole periods instead of walking them; made when first needed.
    std::optional<PeriodCount> m_count;
    mutable qint64 m_steps = 0;
    /// The steps of the periods that gave wanted starts, and the steps when
    /// the last period ended.
    qint64 m_fruitful = 0;
    qint64 m_periodMark = 0;
    bool m_overBudget = false;
};

RuleExpansion::RuleExpansion(const RecurrenceRule &rule, qint64 start,
                             const ExpansionBounds &bounds, const UtcToWall &utcToWall)
    : m_rule(rule), m_start(start), m_startDay(civil::dayOfWall(start)), m_bounds(bounds),
      m_setPos(!rule.bySetPos.empty()),
      m_counting(bounds.maxCounted < std::numeric_limits<qint64>::max()),
      m_countLimit(rule.limit == SeriesLimit::Count ? rule.count
                                                    : std::numeric_limits<qint64>::max()),
      m_countFrom(m_counting ? bounds.countFrom : std::numeric_limits<qint64>::max()),
      m_days(rule, m_startDay), m_nextFree(start)
{
    if (bounds.end)
        m_limit = std::min(m_limit, *bounds.end);
    // Nothing after the last year BYYEAR names can pass.
    if (const int lastYear = m_days.lastYear())
        m_limit = std::min(m_limit, civil::daysFromCivil(lastYear + 1, 1, 1) * kSecondsPerDay - 1);
    if (rule.limit == SeriesLimit::Until)
        m_limit = std::min(m_limit, rule.untilIsUtc && utcToWall ? utcToWall(rule.until)
                                                                 : rule.until);
    // Values outside a day's hours and an hour's minutes match no time.
    if (!rule.byHour.empty()) {
        m_hourMask = 0;
        for (const int h : rule.byHour)
            if (h >= 0 && h < 24)
                m_hourMask |= 1u << h;
    }
    if (!rule.byMinute.empty()) {
        m_minuteMask = 0;
        for (const int m : rule.byMinute)
            if (m >= 0 && m < 60)
                m_minuteMask |= std::uint64_t(1) << m;
    }
    buildTimesOfPeriod();
    if (bounds.end) {
        const qint64 from = std::max(start, bounds.countFrom);
        if (*bounds.end > from)
            m_idleLimit = std::max(kIdleFloor, (*bounds.end - from) / kSecondsPerDay + 1);
    }
}

/// The times within one period: hour x minute x second for a period of a day or
/// longer, minute x second within an hour, the seconds within a minute. What the
/// rule leaves open comes from DTSTART's time of day.
void RuleExpansion::buildTimesOfPeriod()
{
    const int tod = int(m_start - m_startDay * kSecondsPerDay);
    const int h0 = tod / 3600, mi0 = (tod / 60) % 60, s0 = tod % 60;
    static constexpr int kZero = 0;
    auto listOr = [](const std::vector<int> &list, const int &single) {
        return list.empty() ? std::span<const int>(&single, 1) : std::span<const int>(list);
    };
    std::span<const int> hours = listOr(m_rule.byHour, h0);
    std::span<const int> minutes = listOr(m_rule.byMinute, mi0);
    const std::span<const int> seconds = listOr(m_rule.bySecond, s0);
    const Frequency f = m_rule.frequency;
    if (f == Frequency::Hourly || f == Frequency::Minutely)
        hours = std::span<const int>(&kZero, 1);
    if (f == Frequency::Minutely)
        minutes = std::span<const int>(&kZero, 1);
    m_times.reserve(hours.size() * minutes.size() * seconds.size());
    for (int h : hours)
        for (int mi : minutes)
            for (int sec : seconds)
                m_times.push_back(h * 3600 + mi * 60 + sec);
    // The lists are ascending, but a second of 60 can meet the next minute's 0.
    if (!m_rule.bySecond.empty() && m_rule.bySecond.back() == 60) {
        std::sort(m_times.begin(), m_times.end());
        m_times.erase(std::unique(m_times.begin(), m_times.end()), m_times.end());
    }
}

// ---- The limit test and the emit step

/// Whether t lies after the last second the series may reach; the walk then
/// ends, since candidates come in time order.
bool RuleExpansion::pastLimit(qint64 t)
{
    if (t <= m_limit)
        return false;
    m_done = true;
    return true;
}

/// The limit test for a whole day; BYSETPOS counts from the end of the whole
/// period, so there the period is completed first.
bool RuleExpansion::dayEndsWalk(qint64 dayNo)
{
    return !m_setPos && pastLimit(dayNo * kSecondsPerDay);
}

/// Every time of a period starting at base: collected, or kept for BYSETPOS.
void RuleExpansion::emitTimes(qint64 base)
{
    if (m_setPos) {
        ++m_steps;
        m_periodBases.push_back(base);
        return;
    }
    m_steps += qint64(m_times.size());
    for (int tod : m_times) {
        collect(base + tod);
        if (m_done)
            return;
    }
}

/// Inline: it runs once for every start, and the call around so little work
/// cost a good part of the expansion.
inline void RuleExpansion::collect(qint64 t)
{
    // Nothing lies before DTSTART, and a second of 60 can meet the next minute's
    // 0: one test keeps out both.
    if (m_done || t < m_nextFree)
        return;
    if (pastLimit(t))
        return;
    m_nextFree = t + 1;
    m_idle = 0;
    if (t < m_bounds.walkFrom) {
        // Not wanted: it only counts toward COUNT, like a skipped period's.
        ++m_before;
    } else {
        if (qint64(m_starts.size()) >= kMaxOccurrences)
            tooManyStarts();
        m_starts.push_back(t);
    }
    if (qint64(m_starts.size()) + m_before >= m_countLimit)
        m_done = true;
    if (t >= m_countFrom && t <= m_bounds.countTo && ++m_counted > m_bounds.maxCounted)
        m_done = m_capped = true;
}

/// BYSETPOS picks from the whole period's candidates, before DTSTART and the
/// limits apply. Only the picked positions are formed, from both ends.
void RuleExpansion::pickSetPositions()
{
    if (m_periodBases.empty())
        return;
    const qint64 perBase = qint64(m_times.size());
    const qint64 n = qint64(m_periodBases.size()) * perBase;
    const std::vector<int> &pos = m_rule.bySetPos; // ascending, no 0
    std::vector<qint64> &picked = m_picked;
    picked.clear();
    const auto from = std::lower_bound(pos.begin(), pos.end(), -std::min<qint64>(n, 366));
    const auto to = std::upper_bound(from, pos.end(), std::min<qint64>(n, 366));
    m_steps += to - from;
    for (auto it = from; it != to; ++it) {
        const qint64 i = *it > 0 ? *it - 1 : n + *it;
        picked.push_back(m_periodBases[size_t(i / perBase)] + m_times[size_t(i % perBase)]);
    }
    m_periodBases.clear();
    std::sort(picked.begin(), picked.end());
    for (qint64 t : picked) {
        collect(t);
        if (m_done)
            return;
    }
}

/// Closes a step of the walk: BYSETPOS picks, and a step that yielded nothing
/// counts toward the idle limit.
void RuleExpansion::endPeriod(size_t startsBefore)
{
    ++m_visits;
    ++m_steps;
    if (m_setPos)
        pickSetPositions();
    if (m_starts.size() == startsBefore && ++m_idle > m_idleLimit && !m_done)
        m_done = m_cutShort = true;
    // Only wanted starts are kept: a period that kept one found what it
    // worked for.
    const qint64 now = steps();
    if (m_starts.size() > startsBefore)
        m_fruitful += now - m_periodMark;
    m_periodMark = now;
    checkBudget();
}

void RuleExpansion::checkBudget()
{
    if (!m_done && steps() - m_fruitful > kStepBudget)
        m_done = m_overBudget = true;
}

PeriodCount &RuleExpansion::counter()
{
    if (!m_count) {
        m_count.emplace(m_rule, m_days, m_start, m_times, m_hourMask, m_minuteMask);
        m_count->setBudget(kStepBudget);
    }
    return *m_count;
}

bool RuleExpansion::countingSpent()
{
    if (!m_count || !m_count->spent())
        return false;
    m_done = m_overBudget = true;
    return true;
}

/// The first day from dayNo on that may pass the day parts (a superset: the
/// caller still tests it), jumping over years, months and days that cannot;
/// past the last day when there is none.
qint64 RuleExpansion::nextCandidateDay(qint64 dayNo) const
{
    while (dayNo <= kLastDay) {
        ++m_steps;
        const civil::Date c = civil::civilFromDays(dayNo);
        if (!m_days.yearAllowed(c.year)) {
            const qint64 y = m_days.allowedYearFrom(c.year);
            if (y == 0)
                break;
            dayNo = civil::daysFromCivil(y, 1, 1);
            continue;
        }
        const qint64 first = dayNo - c.day + 1;
        if (m_days.monthAllowed(c.month)) {
            bool exact = false;
            const std::uint32_t days = m_days.monthCandidates(c.year, c.month, first, exact)
                                       & (~std::uint32_t(0) << c.day);
            if (days != 0)
                return first + std::countr_zero(days) - 1;
        }
        // On to the 1st of the next month BYMONTH allows.
        const unsigned months = m_days.monthMask();
        const unsigned later = months & (~1u << c.month);
        dayNo = later != 0 ? civil::daysFromCivil(c.year, std::countr_zero(later), 1)
                           : civil::daysFromCivil(c.year + 1, std::countr_zero(months), 1);
    }
    return kLastDay + 1;
}

// ---- Where the walk begins, and what is known before it

/// The day of the first start wanted.
qint64 RuleExpansion::wantedDay() const
{
    return m_bounds.walkFrom > m_start ? civil::dayOfWall(m_bounds.walkFrom) : m_startDay;
}

/// The whole steps of a grid (step units from first) that lie before the step
/// holding wanted, when the caller wants no start before bounds.walkFrom; 0
/// otherwise. Floored, so that a grid before 1970 lands on its own step too.
qint64 RuleExpansion::stepsBefore(qint64 first, qint64 wanted, qint64 step) const
{
    if (m_bounds.walkFrom <= m_start || wanted <= first)
        return 0;
    return civil::floorDiv(wanted - first, step);
}

/// Skips k whole periods of the walk, the first of which (DTSTART's) yields
/// firstYield starts and every later one perPeriod (-1: not the same in every
/// period, so each is counted). A series with COUNT counts them toward it, and
/// ends at once when they hold all of its starts (none of which is wanted
/// then). Returns the periods skipped.
qint64 RuleExpansion::skipPeriods(qint64 k, qint64 firstYield, qint64 perPeriod)
{
    if (k <= 0 || m_rule.limit != SeriesLimit::Count)
        return std::max<qint64>(k, 0);
    if (perPeriod < 0) {
        // Not the same in every period: each one counted from its kept days
        // and its times.
        PeriodCount &c = counter();
        if (!c.usable())
            return 0;
        // In growing steps, so that a COUNT that ends long before the range
        // stops the counting there.
        m_before = c.yieldBefore(1);
        for (qint64 to = 1, step = 64; to < k && m_before < m_countLimit; step *= 2) {
            to = std::min(k, to + step);
            m_before = c.yieldBefore(to);
            if (countingSpent())
                return 0;
        }
    } else {
        m_before = firstYield + (k - 1) * perPeriod;
    }
    if (m_before >= m_countLimit)
        m_done = true;
    return k;
}

/// The times of a period at or after offset seconds from its start.
qint64 RuleExpansion::timesFrom(qint64 offset) const
{
    return qint64(m_times.end() - std::lower_bound(m_times.begin(), m_times.end(), offset));
}

/// The starts every period of periodLength seconds yields when nothing but its
/// times selects (a second of 60 that runs into the next period does not
/// count: it may meet that period's first); -1 when that is not so.
qint64 RuleExpansion::fixedTimes(qint64 periodLength) const
{
    if (m_days.anyDayPart() || m_setPos || m_times.empty() || m_times.back() >= periodLength)
        return -1;
    return qint64(m_times.size());
}

/// Whether more starts than the cap surely lie in the counted span, for a walk
/// whose periods (a grid of step seconds from firstPeriod; steps of months and
/// years run from step to longestStep) each yield perPeriod starts, the first
/// firstYield: then the series is capped without the walk. A period wholly
/// inside the span counts all of its starts.
bool RuleExpansion::fixedYieldPastCap(qint64 firstPeriod, qint64 step, qint64 firstYield,
                                      qint64 perPeriod, qint64 longestStep)
{
    if (!m_counting || perPeriod <= 0 || m_bounds.startsUpToCap)
        return false;
    const qint64 lo = std::max({m_bounds.countFrom, m_start, m_bounds.walkFrom});
    const qint64 hi = std::min(m_bounds.countTo, m_limit);
    if (hi <= lo)
        return false;
    const qint64 whole = (hi - lo) / std::max(step, longestStep) - 1;
    if (whole <= 0)
        return false;
    qint64 inSpan = whole * perPeriod;
    if (m_rule.limit == SeriesLimit::Count) {
        // At most this many starts come before the span: every period that
        // begins before it, full.
        const qint64 periodsBefore = civil::floorDiv(lo - firstPeriod, step) + 1;
        const qint64 before = firstYield + std::max<qint64>(0, periodsBefore - 1) * perPeriod;
        inSpan = std::min(inSpan, m_rule.count - before);
    }
    if (inSpan <= m_bounds.maxCounted)
        return false;
    m_done = m_capped = true;
    return true;
}

/// The starts every allowed month yields when BYMONTHDAY (or DTSTART's day)
/// and BYMONTH alone select and every month has each listed day (1 to 28, or
/// -28 to -1 alone); -1 otherwise.
qint64 RuleExpansion::fixedPerMonth() const
{
    const RecurrenceRule &r = m_rule;
    if (m_setPos || !r.byDay.empty() || !r.byWeekNo.empty() || !r.byYearDay.empty()
        || !r.byYear.empty() || m_times.back() >= kSecondsPerDay)
        return -1;
    const auto &md = r.byMonthDay;
    if (md.empty())
        return civil::civilFromDays(m_startDay).day <= 28 ? qint64(m_times.size()) : -1;
    const bool early = std::all_of(md.begin(), md.end(), [](int d) { return d >= 1 && d <= 28; });
    const bool late = std::all_of(md.begin(), md.end(), [](int d) { return d <= -1 && d >= -28; });
    return early || late ? qint64(md.size()) * qint64(m_times.size()) : -1;
}

/// For a series without COUNT that weekdays select (and BYMONTH, yearly), or a
/// daily one of month days every month has: the fewest starts any block of
/// block seconds of its grid yields, each weekday coming four times a month
/// and 52 times a year; 0 where none is known.
qint64 RuleExpansion::leastPerBlock(qint64 &block) const
{
    const RecurrenceRule &r = m_rule;
    if (r.frequency == Frequency::Daily && r.interval == 1 && r.limit != SeriesLimit::Count
        && r.byMonth.empty() && fixedPerMonth() > 0 && !r.byMonthDay.empty()) {
        // Every day of every month: each month yields its listed days.
        block = 31 * kSecondsPerDay;
        return fixedPerMonth();
    }
    if (r.limit == SeriesLimit::Count || m_setPos || r.byDay.empty() || !r.byMonthDay.empty()
        || !r.byYearDay.empty() || !r.byWeekNo.empty() || !r.byYear.empty())
        return 0;
    const qint64 times = qint64(m_times.size()) - (m_times.back() >= kSecondsPerDay ? 1 : 0);
    const qint64 plain = std::popcount(m_days.plainDays() & 0x7Fu);
    // Weekdays that an ordinal names in every month (or year) without a plain entry.
    auto ordinalDays = [&](int most) {
        unsigned days = 0;
        for (const WeekdayNum &w : r.byDay)
            if (w.ordinal != 0 && std::abs(w.ordinal) <= most)
                days |= 1u << w.weekday;
        return qint64(std::popcount(days & ~m_days.plainDays() & 0x7Fu));
    };
    const qint64 k = r.interval;
    switch (r.frequency) {
    case Frequency::Daily:
        if (!r.byMonth.empty())
            return 0;
        // Seven steps of the grid meet every weekday once, or (every few
        // weeks) the one weekday that passes seven times.
        block = 7 * k * kSecondsPerDay;
        return (k % 7 == 0 ? 7 : plain) * times;
    case Frequency::Monthly:
        if (!r.byMonth.empty())
            return 0;
        block = 31 * k * kSecondsPerDay;
        return (4 * plain + ordinalDays(4)) * times;
    case Frequency::Yearly:
        block = 366 * k * kSecondsPerDay;
        if (!r.byMonth.empty())
            return std::popcount(m_days.monthMask()) * (4 * plain + ordinalDays(4)) * times;
        return (52 * plain + ordinalDays(52)) * times;
    case Frequency::Hourly:
    case Frequency::Minutely: {
        // Without a time filter every whole day holds as many steps of the
        // grid at the least, and seven days each weekday once.
        const bool minutely = r.frequency == Frequency::Minutely;
        if (!r.byMonth.empty() || !r.byHour.empty() || (minutely && !r.byMinute.empty()))
            return 0;
        const qint64 unit = minutely ? 60 : 3600;
        if (m_times.back() >= unit)
            return 0;
        block = 7 * kSecondsPerDay;
        return plain * (kSecondsPerDay / unit / k) * qint64(m_times.size());
    }
    default:
        return 0;
    }
}

/// The starts month m of year y yields from DTSTART on.
qint64 RuleExpansion::yieldOfMonthFrom(qint64 y, int m) const
{
    if (!m_days.monthAllowed(m))
        return 0;
    const qint64 first = civil::daysFromCivil(y, m, 1);
    bool exact = false;
    qint64 n = 0;
    for (std::uint32_t rest = m_days.monthCandidates(y, m, first, exact); rest != 0; rest &= rest - 1)
        n += timesFrom(m_start - (first + std::countr_zero(rest) - 1) * kSecondsPerDay);
    return n;
}

/// The most candidates one period can hold before BYSETPOS picks: its days
/// that the day parts can keep, times the times of a day (or of an hour or a
/// minute for the shorter periods).
qint64 RuleExpansion::mostPerPeriod() const
{
    const qint64 times = qint64(m_times.size());
    qint64 plain = 0, nth = 0;
    for (const WeekdayNum &w : m_rule.byDay)
        (w.ordinal == 0 ? plain : nth) += 1;
    const qint64 months = std::popcount(m_days.monthMask());
    const qint64 yearDays = 2 * qint64(m_rule.byYearDay.size()); // a value can name two days of a week
    qint64 days = 1;
    switch (m_rule.frequency) {
    case Frequency::Yearly:
        days = 366;
        if (m_days.hasByDay())
            days = std::min(days, plain * 53 + nth * (m_rule.byMonth.empty() ? 1 : months));
        if (m_days.hasMonthDays())
            days = std::min(days, m_days.monthDayCount() * months);
        if (!m_rule.byYearDay.empty())
            days = std::min<qint64>(days, qint64(m_rule.byYearDay.size()));
        break;
    case Frequency::Monthly:
        days = 31;
        if (m_days.hasByDay())
            days = std::min(days, plain * 5 + nth);
        if (m_days.hasMonthDays())
            days = std::min<qint64>(days, m_days.monthDayCount());
        if (!m_rule.byYearDay.empty())
            days = std::min(days, yearDays);
        break;
    case Frequency::Secondly:
    case Frequency::None:
        // The series is DTSTART alone; BYSETPOS plays no part.
        return std::numeric_limits<qint64>::max();
    case Frequency::Weekly:
        days = m_days.hasByDay() ? std::popcount(m_days.plainDays() & 0x7Fu) : 7;
        if (m_days.hasMonthDays())
            days = std::min<qint64>(days, 2 * qint64(m_days.monthDayCount()));
        if (!m_rule.byYearDay.empty())
            days = std::min(days, yearDays);
        break;
    default:
        break;
    }
    return days * times;
}

/// Whether some BYSETPOS value names a position that a period can hold.
bool RuleExpansion::setPositionsCanPick() const
{
    const qint64 most = mostPerPeriod();
    return std::any_of(m_rule.bySetPos.begin(), m_rule.bySetPos.end(),
                       [most](int p) { return p != 0 && std::abs(qint64(p)) <= most; });
}

/// Whether the counted span surely holds more starts than the cap, told by
/// counting the whole periods that lie in it (and, with COUNT, those before
/// it) instead of walking them. Only where the span's periods could hold that
/// many at all.
bool RuleExpansion::spanPastCap()
{
    if (!m_counting || m_bounds.startsUpToCap
        || (m_rule.limit == SeriesLimit::Count && m_rule.count <= m_bounds.maxCounted))
        return false;
    // A daily, hourly or minutely rule whose every period yields its times
    // alike is told at once by its walk.
    const Frequency f = m_rule.frequency;
    const bool timeFilter = !m_rule.byHour.empty() || (f == Frequency::Minutely && !m_rule.byMinute.empty());
    if (!m_days.anyDayPart() && !m_setPos
        && (f == Frequency::Daily || ((f == Frequency::Hourly || f == Frequency::Minutely) && !timeFilter)))
        return false;
    const qint64 lo = std::max({m_bounds.countFrom, m_start, m_bounds.walkFrom});
    const qint64 hi = std::min(m_bounds.countTo, m_limit);
    if (hi <= lo)
        return false;
    PeriodCount &c = counter();
    if (!c.usable())
        return false;
    const qint64 from = std::max<qint64>(1, c.periodAt(lo) + 1);
    const qint64 to = c.periodAt(hi);
    if (to <= from)
        return false;
    qint64 most = mostPerPeriod();
    if (m_setPos)
        most = std::min(most, qint64(m_rule.bySetPos.size()));
    if (most <= m_bounds.maxCounted / (to - from))
        return false;
    // With COUNT, the starts left for the span first: a series that ends
    // before it, or soon in it, needs no more counting.
    if (m_rule.limit == SeriesLimit::Count
        && m_rule.count - c.yieldBefore(from) <= m_bounds.maxCounted) {
        countingSpent();
        return false;
    }
    if (c.yieldOf(from, to) <= m_bounds.maxCounted || countingSpent())
        return false;
    m_done = m_capped = true;
    return true;
}

// ---- Period stepping

void RuleExpansion::walkYears()
{
    const int lastYear = m_days.lastYear();
    const unsigned months = m_days.monthMask();
    qint64 firstYear = civil::civilFromDays(m_startDay).year;
    const qint64 wanted = civil::civilFromDays(wantedDay()).year;
    const qint64 perMonth = fixedPerMonth();
    const qint64 perYear = perMonth < 0 ? -1 : std::popcount(months) * perMonth;
    qint64 firstYield = 0;
    for (int m = 1; m <= 12 && perYear > 0; ++m)
        firstYield += yieldOfMonthFrom(firstYear, m);
    if (fixedYieldPastCap(civil::daysFromCivil(firstYear, 1, 1) * kSecondsPerDay,
                          365 * kSecondsPerDay * m_rule.interval, firstYield, perYear,
                          366 * kSecondsPerDay * m_rule.interval))
        return;
    firstYear += skipPeriods(stepsBefore(firstYear, wanted, m_rule.interval), firstYield, perYear)
                 * m_rule.interval;
    for (qint64 y = firstYear; !m_done; y += m_rule.interval) {
        if (y > 9999 || (lastYear && y > lastYear)
            || pastLimit(civil::daysFromCivil(y, 1, 1) * kSecondsPerDay))
            break;
        if (!m_days.yearAllowed(y))
            continue;
        const size_t before = m_starts.size();
        for (unsigned rest = months; rest != 0 && !m_done; rest &= rest - 1) {
            const int m = std::countr_zero(rest);
            walkMonth(y, m, civil::daysFromCivil(y, m, 1));
        }
        endPeriod(before);
    }
}

void RuleExpansion::walkMonths()
{
    const civil::Date c0 = civil::civilFromDays(m_startDay);
    const int lastYear = m_days.lastYear();
    const qint64 month0 = qint64(c0.year) * 12 + (c0.month - 1);
    const civil::Date w = civil::civilFromDays(wantedDay());
    const qint64 wanted = qint64(w.year) * 12 + (w.month - 1);
    // Every month the same only when every month is allowed.
    const qint64 perMonth = m_days.monthMask() == 0x1FFEu ? fixedPerMonth() : -1;
    const qint64 firstYield = perMonth > 0 ? yieldOfMonthFrom(c0.year, c0.month) : 0;
    if (fixedYieldPastCap(civil::daysFromCivil(c0.year, c0.month, 1) * kSecondsPerDay,
                          28 * kSecondsPerDay * m_rule.interval, firstYield, perMonth,
                          31 * kSecondsPerDay * m_rule.interval))
        return;
    const qint64 skipped =
        skipPeriods(stepsBefore(month0, wanted, m_rule.interval), firstYield, perMonth);
    for (qint64 mi = month0 + skipped * m_rule.interval; !m_done; mi += m_rule.interval) {
        const qint64 y = civil::floorDiv(mi, 12);
        const int m = int(mi - y * 12) + 1;
        const qint64 first = civil::daysFromCivil(y, m, 1);
        if (y > 9999 || (lastYear && y > lastYear) || pastLimit(first * kSecondsPerDay))
            break;
        const size_t before = m_starts.size();
        if (m_days.monthAllowed(m))
            walkMonth(y, m, first);
        endPeriod(before);
    }
}

/// The days of one month (first: the day number of its 1st) that the day parts
/// keep, in order.
void RuleExpansion::walkMonth(qint64 y, int m, qint64 first)
{
    bool exact = false;
    const std::uint32_t days = m_days.monthCandidates(y, m, first, exact);
    for (std::uint32_t rest = days; rest != 0 && !m_done; rest &= rest - 1) {
        const int day = std::countr_zero(rest);
        const qint64 d = first + day - 1;
        ++m_steps;
        if (dayEndsWalk(d))
            return;
        if (exact || m_days.passes(d, civil::Date{int(y), m, day}))
            emitTimes(d * kSecondsPerDay);
    }
}

void RuleExpansion::walkWeeks()
{
    const qint64 week0 =
        m_startDay - (civil::weekdayOf(m_startDay) - m_rule.weekStart + 7) % 7;
    if (m_days.weekdaysOnly() && !m_setPos) {
        walkPlainWeeks(week0);
        return;
    }
    const qint64 step = 7 * m_rule.interval;
    const qint64 wanted = wantedDay();
    for (qint64 ws = week0 + skipPeriods(stepsBefore(week0, wanted, step), 0, -1) * step;
         !m_done;) {
        if (ws > kLastDay || pastLimit(ws * kSecondsPerDay))
            break;
        const size_t before = m_starts.size();
        // Weeks without a day that can pass are jumped over in one step.
        if (const qint64 next = nextCandidateDay(ws); next > ws + 6) {
            ws += (next - ws - 6 + step - 1) / step * step;
            endPeriod(before);
            continue;
        }
        for (qint64 d = ws; d <= ws + 6 && !m_done; ++d) {
            ++m_steps;
            if (dayEndsWalk(d))
                break;
            if (m_days.passes(d))
                emitTimes(d * kSecondsPerDay);
        }
        ws += step;
        endPeriod(before);
    }
}

/// The weekly walk when weekdays are the only day filter: the days of every week
/// are the same offsets from the week start, whose weekday is WKST.
void RuleExpansion::walkPlainWeeks(qint64 week0)
{
    int offsets[7];
    int count = 0;
    for (int k = 0; k < 7; ++k)
        if (!m_days.anyDayPart() || ((m_days.plainDays() >> ((m_rule.weekStart + k) % 7)) & 1u))
            offsets[count++] = k;
    // Every week yields its days' times; DTSTART's week those from DTSTART on.
    const qint64 step = 7 * m_rule.interval;
    const bool fixed = m_times.back() < kSecondsPerDay;
    qint64 firstYield = 0;
    for (int k = 0; k < count; ++k) {
        const qint64 d = week0 + offsets[k];
        firstYield += d > m_startDay    ? qint64(m_times.size())
                      : d == m_startDay ? timesFrom(m_start - d * kSecondsPerDay)
                                        : 0;
    }
    const qint64 perWeek = fixed ? count * qint64(m_times.size()) : -1;
    if (fixed && fixedYieldPastCap(week0 * kSecondsPerDay, step * kSecondsPerDay, firstYield, perWeek))
        return;
    const qint64 wanted = wantedDay();
    const qint64 skipped = skipPeriods(stepsBefore(week0, wanted, step), firstYield, perWeek);
    for (qint64 ws = week0 + skipped * step; !m_done; ws += step) {
        if (ws > kLastDay || pastLimit(ws * kSecondsPerDay))
            break;
        const size_t before = m_starts.size();
        for (int k = 0; k < count && !m_done; ++k) {
            if (dayEndsWalk(ws + offsets[k]))
                break;
            emitTimes((ws + offsets[k]) * kSecondsPerDay);
        }
        endPeriod(before);
    }
}

void RuleExpansion::walkDays()
{
    if (fillFixedSteps(kSecondsPerDay))
        return;
    const qint64 step = m_rule.interval;
    const qint64 perDay = fixedTimes(kSecondsPerDay);
    const qint64 firstYield = timesFrom(m_start - m_startDay * kSecondsPerDay);
    if (fixedYieldPastCap(m_startDay * kSecondsPerDay, step * kSecondsPerDay, firstYield, perDay))
        return;
    const qint64 wanted = wantedDay();
    const qint64 skipped = skipPeriods(stepsBefore(m_startDay, wanted, step), firstYield, perDay);
    for (qint64 d = m_startDay + skipped * step; !m_done;) {
        if (d > kLastDay || pastLimit(d * kSecondsPerDay))
            break;
        const size_t before = m_starts.size();
        if (m_days.passes(d)) {
            emitTimes(d * kSecondsPerDay);
            d += step;
        } else {
            // On to the first day of the grid from the next that can pass.
            d += (nextCandidateDay(d + 1) - d + step - 1) / step * step;
        }
        endPeriod(before);
    }
}

/// The common rule of one start a day, hour or minute (unit seconds) with no
/// filter, written out in one go; false for any other rule.
bool RuleExpansion::fillFixedSteps(qint64 unit)
{
    const bool timeFilter = (unit <= 3600 && !m_rule.byHour.empty())
                            || (unit == 60 && !m_rule.byMinute.empty());
    if (m_days.anyDayPart() || m_setPos || m_times.size() != 1 || timeFilter)
        return false;
    const qint64 step = m_rule.interval * unit;
    qint64 t = civil::floorDiv(m_start, unit) * unit + m_times[0];
    if (t < m_start)
        t += step;
    // One start a step: the steps skipped are the starts before.
    t += skipPeriods(stepsBefore(t, m_bounds.walkFrom, step), 1, 1) * step;
    if (m_done)
        return true;
    qint64 n = t <= m_limit ? (m_limit - t) / step + 1 : 0;
    if (m_rule.limit == SeriesLimit::Count)
        n = std::min(n, m_rule.count - m_before);
    capFixedSteps(t, step, n);
    if (n > kMaxOccurrences)
        tooManyStarts();
    m_starts.resize(size_t(n));
    m_visits += n; // a period each
    // Four stores a round keep the loop bound by memory, not by how its few
    // instructions happen to fall in the code.
    qint64 *out = m_starts.data();
    qint64 k = 0;
    for (; k + 4 <= n; k += 4, t += 4 * step) {
        out[k] = t;
        out[k + 1] = t + step;
        out[k + 2] = t + 2 * step;
        out[k + 3] = t + 3 * step;
    }
    for (; k < n; ++k, t += step)
        out[k] = t;
    return true;
}

/// Drops the n starts t, t + step, ... when more of them than the cap lie in the
/// counted span.
void RuleExpansion::capFixedSteps(qint64 t, qint64 step, qint64 &n)
{
    const ExpansionBounds &b = m_bounds;
    if (!m_counting || n == 0 || b.countTo < b.countFrom)
        return;
    // Starts k with countFrom <= t + k * step <= countTo, k in [0, n).
    const qint64 first = t >= b.countFrom ? 0 : (b.countFrom - t + step - 1) / step;
    // A span without an end (a zone's cap) reaches past the last start.
    qint64 span = 0;
    if (__builtin_sub_overflow(b.countTo, t, &span))
        span = std::numeric_limits<qint64>::max();
    const qint64 last = t > b.countTo ? -1 : std::min(n - 1, span / step);
    // Known before a single start is written: none is, unless those up to
    // the cap are wanted.
    if (last - first + 1 > b.maxCounted) {
        n = b.startsUpToCap ? first + b.maxCounted + 1 : 0;
        m_capped = true;
    }
}

/// Periods are whole hours or minutes counted from DTSTART's; days that the day
/// parts refuse are jumped over, and within a day the walk goes straight to the
/// next period that BYHOUR and BYMINUTE allow.
void RuleExpansion::walkHoursOrMinutes()
{
    const bool minutely = m_rule.frequency == Frequency::Minutely;
    const qint64 unit = minutely ? 60 : 3600;
    if (fillFixedSteps(unit))
        return;
    const qint64 perDay = kSecondsPerDay / unit;
    const qint64 interval = m_rule.interval;
    const qint64 p0 = civil::floorDiv(m_start, unit);
    if (repeatsPastCap(p0, perDay, minutely)) {
        m_done = m_capped = true;
        return;
    }
    // Without BYHOUR and BYMINUTE every period yields the same times.
    const bool timeFilter = !m_rule.byHour.empty() || (minutely && !m_rule.byMinute.empty());
    const qint64 perPeriod = timeFilter ? -1 : fixedTimes(unit);
    const qint64 firstYield = timesFrom(m_start - p0 * unit);
    if (fixedYieldPastCap(p0 * unit, interval * unit, firstYield, perPeriod))
        return;
    qint64 n = skipPeriods(stepsBefore(p0, civil::floorDiv(m_bounds.walkFrom, unit), interval),
                           firstYield, perPeriod);
    auto firstFrom = [&](qint64 boundary) { // first n whose period starts at/after boundary (units)
        const qint64 need = boundary - p0;
        return std::max(n + 1, need <= 0 ? 0 : (need + interval - 1) / interval);
    };
    // A day's periods come one after another: its day parts are tested once.
    qint64 testedDay = std::numeric_limits<qint64>::min();
    bool dayPasses = false;
    while (!m_done) {
        const qint64 pu = p0 + n * interval;
        const qint64 day = civil::floorDiv(pu, perDay);
        if (day > kLastDay || pastLimit(pu * unit))
            break;
        const size_t before = m_starts.size();
        if (day != testedDay) {
            testedDay = day;
            dayPasses = m_days.passes(day);
        }
        if (!dayPasses) {
            n = firstFrom(nextCandidateDay(day + 1) * perDay);
        } else if (const std::optional<qint64> at = nextTimeInDay(day * perDay, pu, minutely)) {
            n = (*at - p0) / interval;
            emitTimes(*at * unit);
            ++n;
        } else {
            n = firstFrom((day + 1) * perDay);
        }
        endPeriod(before);
    }
}

/// Without day parts, BYSETPOS or COUNT, the periods that yield repeat every
/// lcm(INTERVAL, day) periods: whether the counted span holds more starts than
/// the cap, told from one such repeat instead of by collecting them (a rule of
/// one start an hour for two centuries).
bool RuleExpansion::repeatsPastCap(qint64 first, qint64 perDay, bool minutely) const
{
    if (!m_counting || m_days.anyDayPart() || m_setPos || m_rule.limit == SeriesLimit::Count
        || m_bounds.startsUpToCap)
        return false;
    const qint64 unit = kSecondsPerDay / perDay;
    const qint64 k = m_rule.interval;
    const qint64 points = perDay / std::gcd(k, perDay); // periods in one repeat
    qint64 yielding = 0;
    for (qint64 i = 0; i < points; ++i) {
        const qint64 u = (first + i * k) - civil::floorDiv(first + i * k, perDay) * perDay;
        const int hour = int(minutely ? u / 60 : u);
        if (((m_hourMask >> hour) & 1u) && (!minutely || ((m_minuteMask >> (u % 60)) & 1u)))
            ++yielding;
    }
    // Each yielding period gives at least one start of its own, and a span of
    // L periods holds at least L / repeat of each.
    const qint64 lo = std::max(m_bounds.countFrom, m_start);
    const qint64 hi = std::min(m_bounds.countTo, m_limit);
    if (hi <= lo || yielding == 0)
        return false;
    const qint64 repeats = (hi - lo) / unit / (k * points);
    return repeats > 0 && yielding > m_bounds.maxCounted / repeats;
}

/// The first period from from on (in hours or minutes, a period of the grid)
/// that starts in the day beginning at dayStart and whose hour
/// and minute the rule allows; none when there is none that day. Periods before
/// 1970 count below zero, so no number can stand for "none".
std::optional<qint64> RuleExpansion::nextTimeInDay(qint64 dayStart, qint64 from,
                                                   bool minutely) const
{
    const qint64 perHour = minutely ? 60 : 1;
    const qint64 dayEnd = dayStart + 24 * perHour;
    const qint64 step = m_rule.interval;
    for (qint64 u = from; u < dayEnd;) {
        ++m_steps;
        const int hour = int((u - dayStart) / perHour);
        if (!((m_hourMask >> hour) & 1u)) {
            const std::uint32_t later = m_hourMask & 0xFFFFFFu & (~std::uint32_t(1) << hour);
            if (later == 0)
                return std::nullopt;
            const qint64 hourStart = dayStart + std::countr_zero(later) * perHour;
            u += (hourStart - u + step - 1) / step * step;
            continue;
        }
        if (!minutely || ((m_minuteMask >> ((u - dayStart) % 60)) & 1u))
            return u;
        u += step;
    }
    return std::nullopt;
}

/// A bound on the number of starts, where one is cheap to know, so that a short
/// series fills its vector without regrowing it; 0 where none is known. Never
/// above kReserveCap, so a far range end costs little memory.
qint64 RuleExpansion::sizeGuess() const
{
    constexpr qint64 kReserveCap = 1024;
    const bool counted = m_rule.limit == SeriesLimit::Count;
    const qint64 guess = counted ? std::min(kReserveCap, std::max<qint64>(0, m_rule.count)) : 0;
    if (m_days.hasWeekOrYearDays() || m_setPos)
        return guess;
    qint64 periodDays = 0, perPeriod = 1;
    switch (m_rule.frequency) {
    case Frequency::Daily:
        if (!m_days.anyDayPart() && m_times.size() == 1)
            return 0; // fillFixedSteps sizes the list itself
        periodDays = 1;
        break;
    case Frequency::Weekly:
        periodDays = 7;
        perPeriod = m_days.hasByDay() ? std::popcount(m_days.plainDays() & 0x7Fu) : 7;
        break;
    case Frequency::Monthly:
    case Frequency::Yearly:
        // Without weekday lists a month yields at most its listed month days.
        if (m_days.hasByDay() || !m_days.hasMonthDays())
            return guess;
        periodDays = m_rule.frequency == Frequency::Monthly ? 28 : 365;
        perPeriod = m_days.monthDayCount();
        if (m_rule.frequency == Frequency::Yearly)
            perPeriod *= std::popcount(m_days.monthMask());
        break;
    default:
        return guess;
    }
    const qint64 span = std::max<qint64>(0, m_limit - m_start);
    const qint64 periods =
        std::min(kReserveCap, span / (periodDays * kSecondsPerDay * m_rule.interval) + 2);
    const qint64 perDay = std::min<qint64>(kReserveCap, qint64(m_times.size()));
    const qint64 bySpan = std::min(kReserveCap, periods * perPeriod * perDay);
    return counted ? std::min(guess, bySpan) : bySpan;
}

ExpandedStarts RuleExpansion::run()
{
    // Nothing is wanted after the series' last second, and a BYSETPOS that no
    // period can hold picks nothing.
    if ((m_rule.limit == SeriesLimit::Count && m_rule.count <= 0) || m_start > m_limit
        || m_limit < m_bounds.walkFrom || (m_setPos && !setPositionsCanPick())
        || !gridCanMeet(m_rule, m_start, m_days, m_hourMask, m_minuteMask))
        return {};
    // Known to pass the cap before a single step.
    qint64 block = 0;
    if (const qint64 least = leastPerBlock(block); least > 0 && fixedYieldPastCap(m_start, block, 0, least))
        return {{}, true, false, 0};
    if (spanPastCap() || m_overBudget) {
        ExpandedStarts out{{}, !m_overBudget, false, 0};
        out.steps = steps();
        out.overBudget = m_overBudget;
        return out;
    }
    m_starts.reserve(size_t(sizeGuess()));
    switch (m_rule.frequency) {
    case Frequency::Yearly:
        walkYears();
        break;
    case Frequency::Monthly:
        walkMonths();
        break;
    case Frequency::Weekly:
        walkWeeks();
        break;
    case Frequency::Daily:
        walkDays();
        break;
    case Frequency::Hourly:
    case Frequency::Minutely:
        walkHoursOrMinutes();
        break;
    case Frequency::Secondly:
    case Frequency::None:
        collect(m_start); // the series is DTSTART alone
        break;
    }
    ExpandedStarts out{std::move(m_starts), m_capped, m_cutShort, m_visits};
    out.steps = steps();
    out.overBudget = m_overBudget;
    if (m_overBudget)
        out.starts.clear();
    return out;
}

} // namespace

qint64 mostStartsInDay(const RecurrenceRule &rule)
{
    auto sizeOr1 = [](const std::vector<int> &v) { return std::max<qint64>(1, qint64(v.size())); };
    const qint64 k = rule.interval;
    const qint64 hours = sizeOr1(rule.byHour), minutes = sizeOr1(rule.byMinute);
    const qint64 seconds = sizeOr1(rule.bySecond);
    qint64 units = 1; // periods of the grid a day, times their times
    switch (rule.frequency) {
    case Frequency::Minutely:
        units = std::min(hours * minutes, (1440 + k - 1) / k) * seconds;
        break;
    case Frequency::Hourly:
        units = std::min(hours, (24 + k - 1) / k) * minutes * seconds;
        break;
    case Frequency::Secondly:
    case Frequency::None:
        return 1;
    default:
        units = hours * minutes * seconds;
        break;
    }
    // A second of 60 at the end of the day before lands on this one.
    return units + 1;
}

ExpandedStarts expandRule(const RecurrenceRule &rule, qint64 start, const ExpansionBounds &bounds,
                          const UtcToWall &utcToWall)
{
    const qint64 startDay = civil::dayOfWall(start);
    if (startDay < kFirstDay || startDay > kLastDay)
        throw RruleError(QStringLiteral("RRULE start lies outside the years 1 to 9999"));
    return RuleExpansion(rule, start, bounds, utcToWall).run();
}

} // namespace recurrence
