#pragma once
// Which days of the calendar a rule's day parts (BYYEAR, BYMONTH, BYWEEKNO,
// BYYEARDAY, BYMONTHDAY, BYDAY) keep, for one expansion from one start.

#include "core/recurrence/CivilDate.h"
#include "core/recurrence/RecurrenceRule.h"

#include <bitset>
#include <cstdint>
#include <vector>

namespace recurrence {

class DayFilter
{
public:
    /// The rule's day parts, with what they leave open taken from the first
    /// start's day as RFC 5545 says (the month and day of a yearly rule, the day
    /// of a monthly one, the weekday of a weekly one).
    DayFilter(const RecurrenceRule &rule, qint64 startDay);

    /// Whether the day passes every day part.
    bool passes(qint64 dayNo) const;
    bool passes(qint64 dayNo, const civil::Date &c) const;

    /// The days of month m of year y worth looking at, a bit per day of the month
    /// (bit 1 is the first); exact when each of them passes every day part.
    /// Parts that count within the year narrow them to the days they name.
    std::uint32_t monthCandidates(qint64 y, int m, qint64 firstDay, bool &exact) const;

    /// Whether some day of month m, in some year, can pass BYMONTH, BYMONTHDAY
    /// and BYDAY counted within the month: false where they never meet (30
    /// February, the first Monday on the 8th).
    bool monthCanPass(int m) const;
    /// Whether some day of some year can pass the parts that count within the
    /// year (BYWEEKNO, BYYEARDAY, a yearly BYDAY's ordinals) together with the
    /// others, BYYEAR aside: false where they never meet (week 1 and the 200th
    /// day, the first Monday of the year on the 8th). True for a rule without
    /// such parts; monthCanPass judges those.
    bool someYearCanPass() const;
    /// The first year from y on that BYYEAR allows; 0 when there is none.
    qint64 allowedYearFrom(qint64 y) const;

    bool anyDayPart() const { return m_anyDayFilter; }
    /// The work the tests of civil dates and the month candidates have taken,
    /// in steps of about the cost of a plain one (see RuleExpansion.cpp).
    qint64 work() const { return m_work; }
    /// Whether, in a month and a year that BYMONTH and BYYEAR allow, every
    /// candidate of monthCandidates() passes: no part besides those and plain
    /// weekdays.
    bool monthAndYearDecide() const { return m_monthAndYearDecide; }
    /// Whether only plain weekdays filter days (no other day part).
    bool weekdaysOnly() const { return !m_needCivil; }
    bool hasByDay() const { return m_hasByDay; }
    bool hasMonthDays() const { return m_monthDays != 0; }
    bool hasWeekOrYearDays() const { return m_hasWeekNos || m_hasYearDays; }
    bool monthAllowed(int m) const { return !m_hasMonths || ((m_monthMask >> m) & 1u); }
    /// Months allowed, a bit per month (bit 1 is January).
    unsigned monthMask() const { return m_hasMonths ? (m_monthMask & 0x1FFEu) : 0x1FFEu; }
    bool yearAllowed(qint64 y) const;
    /// The last year BYYEAR allows; 0 without BYYEAR.
    int lastYear() const { return m_byYear->empty() ? 0 : m_byYear->back(); }
    /// Weekdays every such day of the period passes, a bit per weekday (Monday 0).
    unsigned plainDays() const { return m_plainDays; }
    /// How many month days BYMONTHDAY lists.
    int monthDayCount() const { return m_monthDays; }

private:
    void takeDayFromStart(Frequency f, qint64 startDay);
    bool passesBesidesYear(qint64 dayNo, const civil::Date &c) const;
    std::vector<qint64> yearScopeSeeds(qint64 year) const;
    std::uint32_t seedsOfMonth(qint64 year, int month) const;
    std::uint32_t candidatesInMonth(qint64 y, int m, qint64 firstDay, bool &exact) const;
    void addWeekSeeds(qint64 year, std::vector<qint64> &out) const;
    bool byYear(const civil::Date &c) const;
    bool byMonth(const civil::Date &c) const;
    bool byWeekNo(qint64 dayNo, const civil::Date &c) const;
    bool byYearDay(qint64 dayNo, const civil::Date &c) const;
    bool byMonthDay(const civil::Date &c) const;
    bool byDay(qint64 dayNo, const civil::Date &c) const;
    bool nthWeekday(qint64 dayNo, const civil::Date &c, int weekday) const;
    qint64 weekOneStart(qint64 year) const;
    std::uint32_t listedMonthDays(int len) const;
    std::uint32_t nthDaysOfMonth(int firstWeekday, int len) const;
    static std::uint32_t weekdaysOfMonth(qint64 firstDay, unsigned weekdays);

    const std::vector<int> *m_byYear;
    const std::vector<WeekdayNum> *m_byDay;
    int m_weekStart;
    bool m_hasMonths = false, m_hasYearDays = false, m_hasWeekNos = false, m_hasByDay = false;
    unsigned m_monthMask = 0;         // bit m for BYMONTH m
    std::uint32_t m_monthDayPos = 0;  // bit d for BYMONTHDAY d
    std::uint32_t m_monthDayNeg = 0;  // bit d for BYMONTHDAY -d
    int m_monthDays = 0;
    std::bitset<740> m_ydayMask;      // 370 + value
    std::bitset<110> m_wnoMask;       // 55 + value
    unsigned m_plainDays = 0;         // bit per weekday, any ordinal
    unsigned m_byDayWeekdays = 0;     // bit per weekday BYDAY names, with or without ordinal
    bool m_nthDays = false;           // ordinals count (a monthly or yearly rule)
    bool m_nthYearScope = false;      // ordinals count within the year
    bool m_anyDayFilter = false;
    bool m_needCivil = false;         // a filter other than plain weekdays
    bool m_listedDaysPass = false;    // BYMONTHDAY's days of an allowed month pass every filter
    bool m_yearScope = false;         // BYWEEKNO, BYYEARDAY or ordinals of the year name the days
    bool m_monthAndYearDecide = false; // no day part but BYMONTH, BYYEAR and plain weekdays
    // The days those name in one year, a bit per day of each month; the walk
    // asks for one year at a time.
    mutable qint64 m_seedYear = 0;
    mutable qint64 m_work = 0;
    int m_civilTestWork = 1;
    mutable std::uint32_t m_seedMonths[13] = {};
};

} // namespace recurrence
