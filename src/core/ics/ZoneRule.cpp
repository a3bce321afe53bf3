/*
 * Turns a POSIX TZ text into a standard offset, a daylight offset and two yearly change days, then
 * works out the UTC instants of a given year's changes from them. A zone name leads to a zone
 * file, the file to its footer, and the footer to parse. The small readers take the text by
 * reference and cut off what they have read, so they must be called in the order of the text. One
 * that fails may leave the text partly consumed, and parse then gives no rule at all.
 */
#include "core/ics/ZoneRule.h"

#include "core/recurrence/CivilDate.h"

#include <QFile>

#include <algorithm>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A zone's abbreviation: "<+0330>" or three letters or more.
bool skipName(std::string_view &s)
{
    if (!s.empty() && s.front() == '<') {
        // With '<' at index 0, a '>' at index 4 or later leaves at least three characters between
        // them.
        const size_t close = s.find('>');
        if (close == std::string_view::npos || close < 4)
            return false;
        s.remove_prefix(close + 1);
        return true;
    }
    size_t n = 0;
    while (n < s.size() && isAlpha(s[n]))
        ++n;
    if (n < 3)
        return false;
    s.remove_prefix(n);
    return true;
}

bool readNumber(std::string_view &s, int max, int &out)
{
    size_t n = 0;
    int v = 0;
    // Stopping after three digits keeps v at 999 or less, so it cannot overflow; a fourth digit
    // stays in s.
    while (n < s.size() && isDigit(s[n]) && n < 3)
        v = v * 10 + (s[n++] - '0');
    if (n == 0 || v > max)
        return false;
    s.remove_prefix(n);
    out = v;
    return true;
}

// [+-]hh[:mm[:ss]] in seconds; hours up to maxHours.
bool readTime(std::string_view &s, int maxHours, int &out)
{
    int sign = 1;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        sign = s.front() == '-' ? -1 : 1;
        s.remove_prefix(1);
    }
    int h = 0, m = 0, sec = 0;
    if (!readNumber(s, maxHours, h))
        return false;
    if (!s.empty() && s.front() == ':') {
        s.remove_prefix(1);
        if (!readNumber(s, 59, m))
            return false;
        if (!s.empty() && s.front() == ':') {
            s.remove_prefix(1);
            if (!readNumber(s, 59, sec))
                return false;
        }
    }
    // The sign covers minutes and seconds too: "-1:30" gives -5400, not -1800.
    out = sign * (h * 3600 + m * 60 + sec);
    return true;
}

} // namespace

// Reads one change day and its optional time, leaving s at whatever follows: "M10.5.0/3" gives a
// 10, b 5, c 0 and time 10800.
bool ZoneRule::parseWhen(std::string_view &s, When &w)
{
    if (s.empty())
        return false;
    if (s.front() == 'M') {
        s.remove_prefix(1);
        w.kind = 'M';
        if (!readNumber(s, 12, w.a) || w.a < 1 || s.empty() || s.front() != '.')
            return false;
        s.remove_prefix(1);
        if (!readNumber(s, 5, w.b) || w.b < 1 || s.empty() || s.front() != '.')
            return false;
        s.remove_prefix(1);
        if (!readNumber(s, 6, w.c))
            return false;
    } else if (s.front() == 'J') {
        s.remove_prefix(1);
        w.kind = 'J';
        if (!readNumber(s, 365, w.a) || w.a < 1)
            return false;
    } else {
        w.kind = 'D';
        if (!readNumber(s, 365, w.a))
            return false;
    }
    w.time = 2 * 3600;
    if (!s.empty() && s.front() == '/') {
        s.remove_prefix(1);
        // TZif footers allow -167 to 167 hours here.
        if (!readTime(s, 167, w.time))
            return false;
    }
    return true;
}

std::optional<ZoneRule> ZoneRule::parse(std::string_view s)
{
    ZoneRule r;
    int west = 0;
    if (!skipName(s) || !readTime(s, 24, west))
        return std::nullopt;
    // POSIX counts offsets positive to the west, the members count east: "CET-1" reads as -3600
    // and is stored as 3600.
    r.m_std = -west;
    if (s.empty())
        return r;
    if (!skipName(s))
        return std::nullopt;
    r.m_hasDst = true;
    // Without an offset of its own, daylight time is one hour ahead of standard time.
    r.m_dst = r.m_std + 3600;
    if (!s.empty() && s.front() != ',') {
        if (!readTime(s, 24, west))
            return std::nullopt;
        r.m_dst = -west;
    }
    if (s.empty()) {
        // No rule given: POSIX leaves it to the system; the United States' one.
        r.m_start = When{'M', 3, 2, 0, 2 * 3600};
        r.m_end = When{'M', 11, 1, 0, 2 * 3600};
        return r;
    }
    s.remove_prefix(1); // the ','
    if (!parseWhen(s, r.m_start) || s.empty() || s.front() != ',')
        return std::nullopt;
    s.remove_prefix(1);
    // Text left over after the second day makes the whole rule invalid.
    if (!parseWhen(s, r.m_end) || !s.empty())
        return std::nullopt;
    return r;
}

std::optional<ZoneRule> ZoneRule::fromZoneFile(const QByteArray &tzif)
{
    // Version 2 and later end with "\n<rule>\n" after the data.
    if (tzif.size() < 44 || !tzif.startsWith("TZif") || tzif[4] < '2' || !tzif.endsWith('\n'))
        return std::nullopt;
    // The search starts before the final newline, so it finds the one that opens the footer; the
    // length below leaves out both.
    const qsizetype open = tzif.lastIndexOf('\n', tzif.size() - 2);
    if (open < 0)
        return std::nullopt;
    const QByteArray footer = tzif.mid(open + 1, tzif.size() - open - 2);
    if (footer.isEmpty() || footer.size() > 200)
        return std::nullopt;
    return parse(std::string_view(footer.constData(), size_t(footer.size())));
}

std::optional<ZoneRule> ZoneRule::ofSystemZone(const QByteArray &ianaId)
{
    // Only a name of the database, never a path of the caller's choosing.
    if (ianaId.isEmpty() || ianaId.startsWith('/') || ianaId.contains("..")
        || ianaId.contains('\\'))
        return std::nullopt;
    // Where Qt looks for the zone files, in its order.
    for (const char *dir : {"/usr/share/zoneinfo/", "/usr/lib/zoneinfo/", "/usr/share/lib/zoneinfo/"}) {
        QFile file(QString::fromLatin1(dir) + QString::fromUtf8(ianaId));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Zone files are a few kilobytes; a larger one is not read whole.
        if (file.size() > (1 << 20))
            return std::nullopt;
        // The first file that opens decides: if its footer gives no rule, the later directories
        // are not tried.
        return fromZoneFile(file.readAll());
    }
    return std::nullopt;
}

qint64 ZoneRule::dayOf(const When &w, int year)
{
    const qint64 jan1 = civil::daysFromCivil(year, 1, 1);
    switch (w.kind) {
    case 'J':
        // 29 February is never counted: day 60 is always 1 March.
        return jan1 + w.a - 1 + (civil::isLeapYear(year) && w.a >= 60 ? 1 : 0);
    case 'D':
        // Counts from 0 and includes 29 February: 59 is that day in a leap year and 1 March in
        // others.
        return jan1 + w.a;
    default: {
        const qint64 first = civil::daysFromCivil(year, w.a, 1);
        const int sundayBased = (civil::weekdayOf(first) + 1) % 7;
        // M10.5.0 in 2024: 1 October is a Tuesday (2), so the first Sunday is 5 days on, the 6th.
        // Four weeks more pass the month's end, and the loop steps back to the 27th.
        qint64 day = first + (w.c - sundayBased + 7) % 7 + qint64(w.b - 1) * 7;
        const qint64 next = first + civil::daysInMonth(year, w.a);
        while (day >= next)
            day -= 7;
        return day;
    }
    }
}

std::vector<ZoneRule::Change> ZoneRule::changesOfYear(int year) const
{
    if (!m_hasDst)
        return {};
    // Times are simply added to the day, so a negative one or one beyond 24 hours lands on a
    // neighbouring day.
    const qint64 startWall = dayOf(m_start, year) * civil::kSecondsPerDay + m_start.time;
    const qint64 endWall = dayOf(m_end, year) * civil::kSecondsPerDay + m_end.time;
    // Each wall time is read with the offset in force before its change. For
    // "CET-1CEST,M3.5.0,M10.5.0/3", 02:00 less one hour and 03:00 less two both give 01:00 UTC.
    std::vector<Change> out{{startWall - m_std, m_dst}, {endWall - m_dst, m_std}};
    // South of the equator daylight time ends before it starts in the year.
    std::stable_sort(out.begin(), out.end(),
                     [](const Change &a, const Change &b) { return a.at < b.at; });
    return out;
}
