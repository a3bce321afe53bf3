#include "core/recurrence/DayFilter.h"

#include <algorithm>
#include <bit>

namespace recurrence {

using civil::Date;

DayFilter::DayFilter(const RecurrenceRule &rule, qint64 startDay)
    : m_byYear(&rule.byYear), m_byDay(&rule.byDay), m_weekStart(rule.weekStart)
{
    const Frequency f = rule.frequency;
    m_nthDays = f == Frequency::Yearly || f == Frequency::Monthly;
    bool hasNth = false;
    for (const WeekdayNum &w : rule.byDay) {
        if (w.ordinal == 0 || !m_nthDays)
            m_plainDays |= 1u << w.weekday;
        else
            hasNth = true;
        m_byDayWeekdays |= 1u << w.weekday;
    }
    m_hasByDay = !rule.byDay.empty();
    for (int m : rule.byMonth)
        m_monthMask |= 1u << m; // 0 matches no month
    for (int v : rule.byMonthDay) {
        if (v > 0)
            m_monthDayPos |= std::uint32_t(1) << v;
        else if (v < 0)
            m_monthDayNeg |= std::uint32_t(1) << -v;
    }
    m_monthDays = int(rule.byMonthDay.size());
    for (int v : rule.byYearDay)
        if (v != 0)
            m_ydayMask.set(size_t(370 + v));
    for (int v : rule.byWeekNo)
        if (v != 0)
            m_wnoMask.set(size_t(55 + v));
    m_hasMonths = !rule.byMonth.empty();
    m_hasYearDays = !rule.byYearDay.empty();
    m_hasWeekNos = !rule.byWeekNo.empty();

    if (!m_hasWeekNos && !m_hasYearDays && m_monthDays == 0 && !m_hasByDay)
        takeDayFromStart(f, startDay);
    m_nthYearScope = f == Frequency::Yearly && !m_hasMonths;
    const bool civilParts = m_hasMonths || m_monthDays != 0 || m_hasYearDays || m_hasWeekNos
                            || !m_byYear->empty();
    m_anyDayFilter = civilParts || m_hasByDay;
    m_needCivil = civilParts || hasNth;
    m_listedDaysPass = m_monthDays != 0 && !m_hasWeekNos && !m_hasYearDays
                       && m_byYear->empty() && !m_hasByDay;
    m_yearScope = m_hasYearDays || m_hasWeekNos || (m_nthYearScope && hasNth && m_plainDays == 0);
    m_monthAndYearDecide = m_monthDays == 0 && !m_hasYearDays && !m_hasWeekNos && !hasNth;
    // A civil date's test costs more for week numbers (the first week of
    // three years), year days and ordinals.
    m_civilTestWork = 1 + (m_hasWeekNos ? 6 : 0) + (m_hasYearDays ? 1 : 0) + (hasNth ? 2 : 0);
}

/// RFC 5545: the day a rule without day parts does not name is DTSTART's.
void DayFilter::takeDayFromStart(Frequency f, qint64 startDay)
{
    const Date c = civil::civilFromDays(startDay);
    if (f == Frequency::Yearly || f == Frequency::Monthly) {
        if (f == Frequency::Yearly && !m_hasMonths) {
            m_monthMask = 1u << c.month;
            m_hasMonths = true;
        }
        m_monthDayPos = std::uint32_t(1) << c.day;
        m_monthDays = 1;
    } else if (f == Frequency::Weekly) {
        m_plainDays = m_byDayWeekdays = 1u << civil::weekdayOf(startDay);
        m_hasByDay = true;
    }
}

bool DayFilter::yearAllowed(qint64 y) const
{
    return m_byYear->empty() || std::binary_search(m_byYear->begin(), m_byYear->end(), int(y));
}

qint64 DayFilter::allowedYearFrom(qint64 y) const
{
    if (m_byYear->empty())
        return y;
    const auto it = std::lower_bound(m_byYear->begin(), m_byYear->end(), int(y));
    return it == m_byYear->end() ? 0 : *it;
}

bool DayFilter::monthCanPass(int m) const
{
    if (!monthAllowed(m))
        return false;
    // Ordinals counted within the month, and no plain weekday beside them.
    const bool nthOnly = m_hasByDay && m_nthDays && !m_nthYearScope && m_plainDays == 0;
    if (m_monthDays == 0 && !nthOnly)
        return true;
    // Every length the month has and every weekday of its 1st occur in some year.
    const int lengths[2] = {civil::daysInMonth(2001, m), civil::daysInMonth(2004, m)};
    for (const int len : lengths) {
        const std::uint32_t days = m_monthDays != 0 ? listedMonthDays(len)
                                                    : (std::uint32_t(2) << len) - 2;
        if (!nthOnly && days != 0)
            return true;
        for (int first = 0; nthOnly && first < 7; ++first)
            if ((days & nthDaysOfMonth(first, len)) != 0)
                return true;
    }
    return false;
}

/// The days that an ordinal BYDAY entry names in a month of len days whose 1st
/// has weekday firstWeekday, a bit per day.
std::uint32_t DayFilter::nthDaysOfMonth(int firstWeekday, int len) const
{
    std::uint32_t out = 0;
    for (const WeekdayNum &w : *m_byDay) {
        if (w.ordinal == 0)
            continue;
        const int firstOfThem = 1 + (w.weekday - firstWeekday + 7) % 7;
        const int howMany = (len - firstOfThem) / 7 + 1;
        const int index = w.ordinal > 0 ? w.ordinal - 1 : howMany + w.ordinal;
        if (index >= 0 && index < howMany)
            out |= std::uint32_t(1) << (firstOfThem + 7 * index);
    }
    return out;
}

bool DayFilter::passes(qint64 dayNo) const
{
    if (!m_anyDayFilter)
        return true;
    if (!m_needCivil)
        return (m_plainDays >> civil::weekdayOf(dayNo)) & 1u;
    return passes(dayNo, civil::civilFromDays(dayNo));
}

bool DayFilter::passes(qint64 dayNo, const Date &c) const
{
    if (!m_anyDayFilter)
        return true;
    if (!m_needCivil)
        return (m_plainDays >> civil::weekdayOf(dayNo)) & 1u;
    m_work += m_civilTestWork;
    return byYear(c) && passesBesidesYear(dayNo, c);
}

bool DayFilter::passesBesidesYear(qint64 dayNo, const Date &c) const
{
    return byMonth(c) && byWeekNo(dayNo, c) && byYearDay(dayNo, c) && byMonthDay(c)
           && byDay(dayNo, c);
}

namespace {

/// One year of each kind that the parts counting within the year can tell
/// apart: the weekday of its 1 January and whether it, the year before and the
/// year after are leap years (the week numbers of its first and last days
/// belong to those neighbours). The Gregorian cycle of 400 years holds every
/// kind that occurs.
const std::vector<qint64> &yearOfEachKind()
{
    static const std::vector<qint64> years = [] {
        std::vector<qint64> out;
        bool seen[7][8] = {};
        for (qint64 y = 2001; y <= 2400; ++y) {
            const int wd = civil::weekdayOf(civil::daysFromCivil(y, 1, 1));
            const int leaps = civil::isLeapYear(y - 1) | civil::isLeapYear(y) << 1
                              | civil::isLeapYear(y + 1) << 2;
            if (!seen[wd][leaps]) {
                seen[wd][leaps] = true;
                out.push_back(y);
            }
        }
        return out;
    }();
    return years;
}

} // namespace

bool DayFilter::someYearCanPass() const
{
    if (!m_yearScope)
        return true;
    // Only the few days that the most selective of those parts names in each
    // kind of year need the other parts' test.
    for (const qint64 y : yearOfEachKind())
        for (const qint64 d : yearScopeSeeds(y))
            if (passesBesidesYear(d, civil::civilFromDays(d)))
                return true;
    return false;
}

/// The days of year y that BYYEARDAY names, or else the weeks of BYWEEKNO, or
/// else a yearly BYDAY's ordinals: whichever names the fewest; every day that
/// can pass is among them.
std::vector<qint64> DayFilter::yearScopeSeeds(qint64 year) const
{
    const qint64 jan1 = civil::daysFromCivil(year, 1, 1);
    const qint64 next = civil::daysFromCivil(year + 1, 1, 1);
    std::vector<qint64> out;
    const size_t yearDays = m_ydayMask.count();
    const size_t weekDays = 7 * m_wnoMask.count();
    size_t ordinals = 0;
    for (const WeekdayNum &w : *m_byDay)
        ordinals += w.ordinal != 0;
    const bool byOrdinals = m_nthYearScope && m_plainDays == 0 && ordinals != 0;
    if (m_hasYearDays && (!m_hasWeekNos || yearDays <= weekDays)
        && (!byOrdinals || yearDays <= ordinals)) {
        for (int v = -366; v <= 366; ++v)
            if (v != 0 && m_ydayMask.test(size_t(370 + v)))
                out.push_back(v > 0 ? jan1 + v - 1 : next + v);
    } else if (m_hasWeekNos && (!byOrdinals || weekDays <= ordinals)) {
        addWeekSeeds(year, out);
    } else {
        for (const WeekdayNum &w : *m_byDay) {
            if (w.ordinal == 0)
                continue;
            const qint64 firstOfThem = jan1 + (w.weekday - civil::weekdayOf(jan1) + 7) % 7;
            const qint64 lastOfThem = next - 1 - (civil::weekdayOf(next - 1) - w.weekday + 7) % 7;
            out.push_back(w.ordinal > 0 ? firstOfThem + 7 * (w.ordinal - 1)
                                        : lastOfThem + 7 * (w.ordinal + 1));
        }
    }
    std::erase_if(out, [&](qint64 d) { return d < jan1 || d >= next; });
    return out;
}

/// The days of month m of year y that the parts counting within the year name.
std::uint32_t DayFilter::seedsOfMonth(qint64 year, int month) const
{
    if (m_seedYear != year || m_seedMonths[0] == 0) {
        m_seedYear = year;
        std::fill(std::begin(m_seedMonths), std::end(m_seedMonths), 0u);
        m_seedMonths[0] = 1; // filled
        const std::vector<qint64> seeds = yearScopeSeeds(year);
        m_work += 16 + 2 * qint64(seeds.size());
        for (const qint64 d : seeds) {
            const Date c = civil::civilFromDays(d);
            m_seedMonths[c.month] |= std::uint32_t(1) << c.day;
        }
    }
    return m_seedMonths[month];
}

/// The days of year y in the weeks BYWEEKNO lists, counted in the week-years
/// that overlap it.
void DayFilter::addWeekSeeds(qint64 year, std::vector<qint64> &out) const
{
    for (qint64 wy = year - 1; wy <= year + 1; ++wy) {
        const qint64 w1 = weekOneStart(wy);
        const int weeks = int((weekOneStart(wy + 1) - w1) / 7);
        for (int v = -54; v <= 54; ++v) {
            if (v == 0 || !m_wnoMask.test(size_t(55 + v)))
                continue;
            const int week = v > 0 ? v : weeks + v + 1;
            if (week < 1 || week > weeks)
                continue;
            for (int k = 0; k < 7; ++k)
                out.push_back(w1 + 7 * (week - 1) + k);
        }
    }
}

// ---- The day parts. Each answers whether the day is kept; a part the rule does
// not have keeps every day.

bool DayFilter::byYear(const Date &c) const
{
    return yearAllowed(c.year);
}

bool DayFilter::byMonth(const Date &c) const
{
    return monthAllowed(c.month);
}

bool DayFilter::byMonthDay(const Date &c) const
{
    if (m_monthDays == 0)
        return true;
    const int fromEnd = civil::daysInMonth(c.year, c.month) + 1 - c.day;
    return ((m_monthDayPos >> c.day) & 1u) || ((m_monthDayNeg >> fromEnd) & 1u);
}

bool DayFilter::byYearDay(qint64 dayNo, const Date &c) const
{
    if (!m_hasYearDays)
        return true;
    const int yday = int(dayNo - civil::daysFromCivil(c.year, 1, 1)) + 1;
    const int ylen = civil::daysInYear(c.year);
    return m_ydayMask.test(size_t(370 + yday)) || m_ydayMask.test(size_t(370 + yday - ylen - 1));
}

/// The first day of week 1 of a year: weeks start on WKST, and week 1 is the
/// first week with at least four days in the year (RFC 5545).
qint64 DayFilter::weekOneStart(qint64 year) const
{
    const qint64 jan1 = civil::daysFromCivil(year, 1, 1);
    const int offset = (civil::weekdayOf(jan1) - m_weekStart + 7) % 7; // days since week start
    const qint64 ws = jan1 - offset;
    return offset <= 3 ? ws : ws + 7;
}

bool DayFilter::byWeekNo(qint64 dayNo, const Date &c) const
{
    if (!m_hasWeekNos)
        return true;
    // A day can belong to the week-year before or after its own year.
    qint64 wy = c.year;
    qint64 w1 = weekOneStart(wy);
    if (dayNo < w1) {
        --wy;
        w1 = weekOneStart(wy);
    } else if (const qint64 next = weekOneStart(wy + 1); dayNo >= next) {
        ++wy;
        w1 = next;
    }
    const int week = int((dayNo - w1) / 7) + 1;
    const int weeks = int((weekOneStart(wy + 1) - w1) / 7);
    return m_wnoMask.test(size_t(55 + week)) || m_wnoMask.test(size_t(55 + week - weeks - 1));
}

bool DayFilter::byDay(qint64 dayNo, const Date &c) const
{
    if (!m_hasByDay)
        return true;
    const int wd = civil::weekdayOf(dayNo);
    if ((m_plainDays >> wd) & 1u)
        return true;
    return m_nthDays && nthWeekday(dayNo, c, wd);
}

/// Whether the day is the n-th (or n-th last) of its weekday that an ordinal BYDAY
/// entry names: within the month, or within the year for a yearly rule without
/// BYMONTH.
bool DayFilter::nthWeekday(qint64 dayNo, const Date &c, int weekday) const
{
    int pos, len;
    if (m_nthYearScope) {
        pos = int(dayNo - civil::daysFromCivil(c.year, 1, 1)) + 1;
        len = civil::daysInYear(c.year);
    } else {
        pos = c.day;
        len = civil::daysInMonth(c.year, c.month);
    }
    const int forward = (pos - 1) / 7 + 1;
    const int back = -((len - pos) / 7 + 1);
    for (const WeekdayNum &w : *m_byDay)
        if (w.ordinal != 0 && w.weekday == weekday && (w.ordinal == forward || w.ordinal == back))
            return true;
    return false;
}

/// The days BYMONTHDAY names in a month of len days, a bit per day.
std::uint32_t DayFilter::listedMonthDays(int len) const
{
    const std::uint32_t inMonth = (std::uint32_t(2) << len) - 2; // bits 1..len
    std::uint32_t days = m_monthDayPos & inMonth;
    for (std::uint32_t rest = m_monthDayNeg; rest != 0; rest &= rest - 1) {
        const int back = std::countr_zero(rest);
        if (back <= len)
            days |= std::uint32_t(1) << (len + 1 - back);
    }
    return days;
}

/// The days of a month whose weekday is in the mask, a bit per day.
std::uint32_t DayFilter::weekdaysOfMonth(qint64 firstDay, unsigned weekdays)
{
    // The weekdays repeat every seven days. The first week (bit k: day 1 + k) is
    // the weekday mask turned to start at the 1st's weekday: no branch per day,
    // whose pattern changes from month to month.
    const int first = civil::weekdayOf(firstDay);
    const unsigned mask = weekdays & 0x7Fu;
    const std::uint64_t week = ((mask >> first) | (mask << (7 - first))) & 0x7Fu;
    return std::uint32_t((week | week << 7 | week << 14 | week << 21 | week << 28) << 1);
}

std::uint32_t DayFilter::monthCandidates(qint64 y, int m, qint64 firstDay, bool &exact) const
{
    ++m_work;
    const std::uint32_t named = m_yearScope ? seedsOfMonth(y, m) : ~std::uint32_t(0);
    return named & candidatesInMonth(y, m, firstDay, exact);
}

std::uint32_t DayFilter::candidatesInMonth(qint64 y, int m, qint64 firstDay, bool &exact) const
{
    const int len = civil::daysInMonth(y, m);
    if (m_monthDays != 0) {
        exact = m_listedDaysPass;
        return listedMonthDays(len);
    }
    const std::uint32_t all = (std::uint32_t(2) << len) - 2;
    exact = !m_needCivil;
    if (!m_hasByDay)
        return all;
    // Only days of a weekday that BYDAY names can pass; with plain weekdays as
    // the only filter, all of them do.
    return all & weekdaysOfMonth(firstDay, m_needCivil ? m_byDayWeekdays : m_plainDays);
}

} // namespace recurrence
