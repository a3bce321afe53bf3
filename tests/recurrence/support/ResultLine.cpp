#include "RuleText.h"

#include "core/recurrence/CivilDate.h"

namespace recurrence {

namespace {

/// Week of the year as the result lines count it: weeks begin on Sunday, the
/// first is the one holding 1 January; with weekStartsMonday a year beginning on
/// Friday or Saturday counts its first days as week 53.
int weekOfYear(qint64 day, const civil::Date &c, bool weekStartsMonday)
{
    // Weekdays as 1 = Sunday .. 7 = Saturday.
    const int dow = (civil::weekdayOf(day) + 1) % 7 + 1;
    const qint64 jan1 = civil::daysFromCivil(c.year, 1, 1);
    const int jan1Dow = (civil::weekdayOf(jan1) + 1) % 7 + 1;
    const int yday = int(day - jan1) + 1;
    int week = (yday + 6) / 7 + (dow < jan1Dow ? 1 : 0);
    if (weekStartsMonday && (jan1Dow == 6 || jan1Dow == 7)) {
        --week;
        if (week <= 0)
            week = 53;
    }
    return week;
}

} // namespace

QString resultLine(qint64 t, bool weekStartsMonday)
{
    const qint64 day = civil::dayOfWall(t);
    const int tod = int(t - day * civil::kSecondsPerDay);
    const civil::Date c = civil::civilFromDays(day);
    const int wdMon = civil::weekdayOf(day); // Monday 0
    const int week = weekOfYear(day, c, weekStartsMonday);
    const int wdayNo = wdMon == 6 ? (weekStartsMonday ? 7 : 0) : wdMon + 1;

    char buf[48];
    char *p = buf;
    auto two = [&p](int v) {
        *p++ = char('0' + v / 10);
        *p++ = char('0' + v % 10);
    };
    two(c.year / 100);
    two(c.year % 100);
    *p++ = '-';
    two(c.month);
    *p++ = '-';
    two(c.day);
    *p++ = ' ';
    two(tod / 3600);
    *p++ = ':';
    two((tod / 60) % 60);
    *p++ = ':';
    two(tod % 60);
    *p++ = ' ';
    *p++ = kDayCodes[wdMon][0];
    *p++ = kDayCodes[wdMon][1];
    *p++ = ' ';
    *p++ = '(';
    *p++ = char('0' + wdayNo);
    *p++ = ')';
    *p++ = ',';
    *p++ = ' ';
    if (week >= 10)
        *p++ = char('0' + week / 10);
    *p++ = char('0' + week % 10);
    return QString::fromLatin1(buf, qsizetype(p - buf));
}

} // namespace recurrence
