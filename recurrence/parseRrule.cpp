#include "recurrence/parseRrule.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

namespace parseRrule {

QStringList rr_result;

RruleError::RruleError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

namespace {

constexpr qint64 kDay = 86400;
// The series never runs past the last day of year 9999 (the four-digit years of
// iCalendar), and a single expansion never holds more than this many starts.
constexpr qint64 kMaxOccurrences = 10'000'000;
// Steps in a row that yield nothing before the expansion gives up. Day, hour and
// minute filters skip whole days or hours at once, so only a rule whose time
// filters can never meet its period grid (MINUTELY;INTERVAL=2;BYMINUTE=1) runs
// into it.
constexpr qint64 kIdleBudget = 20'000'000;

// ---- Calendar field helpers: proleptic Gregorian, wall-clock, day numbers from
// 1970-01-01. Integer arithmetic only, so no zone or daylight saving applies.

constexpr qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

constexpr qint64 mktime(qint64 year, qint64 month, qint64 day)
{
    // Days from civil (H. Hinnant's algorithm).
    year -= month <= 2;
    const qint64 era = floorDiv(year, 400);
    const qint64 yoe = year - era * 400;
    const qint64 doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil
{
    int year;
    int month; // 1..12
    int day;   // 1..31
};

constexpr Civil getdate(qint64 dayNo)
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

constexpr bool isLeap(qint64 y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr int kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr int daysInMonth(qint64 y, int m)
{
    return m == 2 && isLeap(y) ? 29 : kMonthLength[m - 1];
}

/// Weekday with Monday 0 .. Sunday 6 (1970-01-01 was a Thursday).
constexpr int weekdayOf(qint64 dayNo) { return int(((dayNo % 7) + 7 + 3) % 7); }

const qint64 kFirstDay = mktime(1, 1, 1);
const qint64 kLastDay = mktime(9999, 12, 31);

constexpr const char *kDayCodes[7] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

// ---- One expansion: the rule as parsed and the state of the walk.

class Expansion;

enum class Key { Unknown, Freq, Interval, Count, Until, Wkst, BySecond, ByMinute, ByHour, ByDay,
                 ByMonthDay, ByYearDay, ByWeekNo, ByMonth, ByYear, BySetPos };

/// The BY parts that are lists of numbers: their range, whether 0 is taken (it
/// then matches nothing) and where the list goes.
struct NumberList {
    Key key;
    const char *name;
    int lo, hi;
    bool zeroAllowed;
    std::vector<int> Expansion::*list;
};

class Expansion
{
public:
    Expansion(const QString &rule, const UtcToWall &utcToWall)
    {
        if (!local_parseQuick(rule, utcToWall)) {
            // Whatever the quick reader left behind is dropped; the full reader
            // starts from a clean state and raises the error, if there is one.
            *this = Expansion();
            local_parse(rule, utcToWall);
        }
    }

    /// endBounds: end is the bound even when it is 0 or below (a range that
    /// ends before 1970).
    std::vector<qint64> local_getDates(qint64 start, qint64 end, bool endBounds = false);
    bool weekStartsMonday() const { return rr_lineMonday; }

private:
    Expansion() = default;

    static const NumberList kNumberLists[9];

    // Rule state.
    char rr_freq = 0;          // y m w d h i; anything else does not step
    qint64 rr_interval = 1;
    qint64 rr_count = 0;
    qint64 rr_until = 0;
    char rr_repeatmode = 0;    // 'c' count, 'u' until, 0 neither (the later part decides)
    int rr_wkst = 0;           // week start, Monday 0 .. Sunday 6
    bool rr_lineMonday = true; // numbering of the result lines
    std::vector<int> rr_bysecond, rr_byminute, rr_byhour, rr_bysetpos;
    std::vector<int> rr_byweekno, rr_bymonthday, rr_byyearday, rr_byyear, rr_bymonth;
    bool rr_hasByday = false;
    unsigned rr_plainDays = 0;                 // bit per weekday, any ordinal
    std::vector<std::pair<int, int>> rr_nthDays; // (ordinal, weekday)

    // Filters derived from the lists for quick tests.
    unsigned m_monthMask = 0;                     // bit m for BYMONTH m
    std::bitset<64> m_mdayMask;                   // 32 + value, -31..31
    std::bitset<740> m_ydayMask;                  // 370 + value
    std::bitset<110> m_wnoMask;                   // 55 + value
    std::vector<bool> m_yearMask; // by year, sized only for a BYYEAR rule
    int m_maxYear = 0;
    unsigned m_hourMask = 0;
    std::uint64_t m_minuteMask = 0;
    bool m_nthYearScope = false;
    bool m_anyDayFilter = false;
    bool m_needCivil = false; // a filter other than plain weekdays
    bool m_listedDaysPass = false; // BYMONTHDAY's days of an allowed month pass every filter

    std::vector<int> m_times; // seconds of the day (or of the hour / minute), ascending

    // Walk state.
    std::vector<qint64> rr_dates;
    qint64 m_start = 0;
    qint64 m_limit = 0;
    bool m_done = false;
    qint64 m_idle = 0;
    std::vector<qint64> m_periodSet; // candidates of one period, for BYSETPOS

    void local_parse(const QString &rule, const UtcToWall &utcToWall);
    bool local_parseQuick(QStringView rule, const UtcToWall &utcToWall);
    void local_prepare(qint64 start);

    bool local_dayPasses(qint64 dayNo) const;
    bool local_dayPasses(qint64 dayNo, const Civil &c) const;
    void local_monthDays(qint64 y, int m);
    bool local_byYear(const Civil &c) const;
    bool local_byMonth(const Civil &c) const;
    bool local_byWeekNo(qint64 dayNo, const Civil &c) const;
    bool local_byYearDay(qint64 dayNo, const Civil &c) const;
    bool local_byMonthDay(const Civil &c) const;
    bool local_byDay(qint64 dayNo, const Civil &c) const;

    bool local_getDateFromDay(qint64 dayNo, const Civil &c, int weekday) const;
    void local_bySecond(int dtstartTime);
    bool local_byHour(int hour) const;
    bool local_byMinute(int minute) const;
    static void SortAndDeleteDuplicates(std::vector<qint64> &times);

    void local_emitDay(qint64 dayNo, qint64 base);
    void local_collect(qint64 t);
    void local_flushPeriod();
    bool local_maxDates() const;
    qint64 local_sizeGuess(qint64 start) const;
    void local_plainWeeks(qint64 week0);
};

// ---- Rule parser

QString upper(const QString &s) { return s.toUpper(); }

/// The leading number of a text without blanks (a sign, then digits; what follows
/// them is ignored); false when it does not fit 32 bits.
bool quickNumber(QStringView text, qint64 &out)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 value = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > std::numeric_limits<qint32>::max())
            return false;
        ++i;
    }
    out = negative ? -value : value;
    return true;
}

/// Reads the leading number of a text (blanks before it skipped, a fraction cut
/// off, no number: 0). A number beyond 32 bits is refused.
qint64 readNumber(const QString &text, const char *part)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    qint64 value = 0;
    if (!quickNumber(QStringView(text).sliced(i), value))
        throw RruleError(QStringLiteral("RRULE %1: number too large: %2").arg(QLatin1String(part), text));
    return value;
}

int dayCode(const QString &code, const char *part)
{
    const QString u = code.trimmed().toUpper();
    for (int d = 0; d < 7; ++d)
        if (u == QLatin1String(kDayCodes[d]))
            return d;
    throw RruleError(QStringLiteral("RRULE %1: unknown day code \"%2\"")
                         .arg(QLatin1String(part), code));
}

/// Splits a BY value at "," into trimmed numbers; an empty piece reads as 0.
std::vector<int> readList(const QString &value, const char *part, int lo, int hi,
                          bool zeroAllowed)
{
    std::vector<int> out;
    if (value.isEmpty())
        return out;
    const QStringList pieces = value.split(u',');
    for (const QString &piece : pieces) {
        const qint64 v = readNumber(piece.trimmed(), part);
        if ((v == 0 && !zeroAllowed) || (v != 0 && (v < lo || v > hi)))
            throw RruleError(QStringLiteral("RRULE %1: value %2 out of range")
                                 .arg(QLatin1String(part), piece.trimmed()));
        out.push_back(int(v));
    }
    return out;
}

/// An UNTIL value without blanks (YYYYMMDD or YYYYMMDDTHHMMSS, optionally with a
/// trailing Z; a date alone means its last second), before the zone conversion;
/// false when it is none. utcTime: a date-time in UTC.
bool quickUntil(QStringView value, qint64 &out, bool &utcTime)
{
    const bool utc = !value.isEmpty() && (value.back() == u'Z' || value.back() == u'z');
    const QStringView body = utc ? value.chopped(1) : value;
    const bool hasTime = body.size() == 15 && (body[8] == u'T' || body[8] == u't');
    if (!(body.size() == 8 || hasTime))
        return false;
    for (qsizetype i = 0; i < body.size(); ++i)
        if (i != 8 && !(body[i] >= u'0' && body[i] <= u'9'))
            return false;
    auto num = [&](int from, int len) {
        int v = 0;
        for (int i = from; i < from + len; ++i)
            v = v * 10 + (body[i].unicode() - u'0');
        return v;
    };
    const int y = num(0, 4), mo = num(4, 2), d = num(6, 2);
    int h = 23, mi = 59, s = 59;
    if (hasTime) {
        h = num(9, 2);
        mi = num(11, 2);
        s = num(13, 2);
    }
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59
        || s > 60)
        return false;
    out = mktime(y, mo, d) * kDay + h * 3600 + mi * 60 + s;
    utcTime = utc && hasTime;
    return true;
}

qint64 readUntil(const QString &value, const UtcToWall &utcToWall)
{
    qint64 t = 0;
    bool utcTime = false;
    if (!quickUntil(QStringView(value).trimmed(), t, utcTime))
        throw RruleError(QStringLiteral("RRULE UNTIL: not a date or date-time: \"%1\"").arg(value));
    return utcTime && utcToWall ? utcToWall(t) : t;
}

void Expansion::local_parse(const QString &ruleText, const UtcToWall &utcToWall)
{
    QString rule = ruleText;
    rule.remove(u'\'');
    rule.remove(QStringLiteral("RRULE:"), Qt::CaseInsensitive);
    bool wkstGiven = false;
    bool bydayGiven = false;
    QString byday;

    const QStringList parts = rule.split(u';');
    for (const QString &part : parts) {
        const int eq = int(part.indexOf(u'='));
        const QString key = upper(eq < 0 ? part : part.left(eq));
        QString value;
        if (eq >= 0) {
            value = part.mid(eq + 1);
            const int eq2 = int(value.indexOf(u'='));
            if (eq2 >= 0)
                value = value.left(eq2);
        }
        static const QStringList keywords = {
            QStringLiteral("FREQ"),     QStringLiteral("INTERVAL"),  QStringLiteral("COUNT"),
            QStringLiteral("UNTIL"),    QStringLiteral("WKST"),      QStringLiteral("BYSECOND"),
            QStringLiteral("BYMINUTE"), QStringLiteral("BYHOUR"),    QStringLiteral("BYDAY"),
            QStringLiteral("BYMONTHDAY"), QStringLiteral("BYYEARDAY"), QStringLiteral("BYWEEKNO"),
            QStringLiteral("BYMONTH"),  QStringLiteral("BYYEAR"),    QStringLiteral("BYSETPOS")};
        if (!keywords.contains(key))
            continue;
        if (eq < 0)
            throw RruleError(QStringLiteral("RRULE %1 has no value").arg(key));

        const auto list = std::find_if(std::begin(kNumberLists), std::end(kNumberLists),
                                       [&key](const NumberList &l) { return key == QLatin1String(l.name); });
        if (list != std::end(kNumberLists)) {
            const std::vector<int> l = readList(value, list->name, list->lo, list->hi, list->zeroAllowed);
            std::vector<int> &into = this->*list->list;
            into.insert(into.end(), l.begin(), l.end());
        } else if (key == u"FREQ") {
            const QString f = value.toUpper();
            if (f == u"MINUTELY")
                rr_freq = 'i';
            else if (f.isEmpty())
                rr_freq = 0;
            else if (f == u"YEARLY" || f == u"MONTHLY" || f == u"WEEKLY" || f == u"DAILY"
                     || f == u"HOURLY" || f == u"SECONDLY")
                rr_freq = char(f[0].toLower().toLatin1());
            else
                throw RruleError(QStringLiteral("RRULE FREQ: unknown frequency \"%1\"").arg(value));
        } else if (key == u"INTERVAL") {
            rr_interval = std::max<qint64>(1, readNumber(value, "INTERVAL"));
        } else if (key == u"COUNT") {
            rr_count = readNumber(value, "COUNT");
            rr_repeatmode = 'c';
        } else if (key == u"UNTIL") {
            if (value.trimmed().isEmpty())
                throw RruleError(QStringLiteral("RRULE UNTIL is empty"));
            rr_until = readUntil(value, utcToWall);
            rr_repeatmode = 'u';
        } else if (key == u"WKST") {
            rr_wkst = dayCode(value, "WKST");
            wkstGiven = true;
        } else if (key == u"BYDAY") {
            // A later BYDAY replaces an earlier one.
            byday = value;
            bydayGiven = true;
        }
    }

    if (bydayGiven && !byday.isEmpty()) {
        for (const QString &raw : byday.split(u',')) {
            const QString entry = raw.trimmed();
            if (entry.size() < 2)
                throw RruleError(QStringLiteral("RRULE BYDAY: unknown day code \"%1\"").arg(raw));
            const int wd = dayCode(entry.right(2), "BYDAY");
            const QString ord = entry.left(entry.size() - 2);
            qint64 n = 0;
            if (!ord.isEmpty()) {
                bool ok = false;
                n = ord.toLongLong(&ok);
                if (!ok || n == 0 || n < -53 || n > 53)
                    throw RruleError(
                        QStringLiteral("RRULE BYDAY: ordinal out of range in \"%1\"").arg(raw));
            }
            rr_hasByday = true;
            // Ordinals count only within a month or a year.
            if (n == 0 || (rr_freq != 'y' && rr_freq != 'm'))
                rr_plainDays |= 1u << wd;
            else
                rr_nthDays.emplace_back(int(n), wd);
        }
    }
    // The weekday and week fields of the result lines count from Monday unless the
    // rule names another week start.
    rr_lineMonday = !wkstGiven || rr_wkst == 0;
}

// ---- Quick reader for the plain rules almost every calendar holds


/// The first place of ch in text from from on, or -1. The texts are a few
/// characters long, where a plain loop beats the library's vectorised search.
qsizetype findChar(QStringView text, char16_t ch, qsizetype from = 0)
{
    const char16_t *data = text.utf16();
    for (qsizetype i = from; i < text.size(); ++i)
        if (data[i] == ch)
            return i;
    return -1;
}

/// Whether the ASCII text equals the upper-case literal, ignoring case.
bool sameUpper(QStringView text, const char *upperLiteral)
{
    qsizetype i = 0;
    for (; upperLiteral[i]; ++i) {
        if (i >= text.size())
            return false;
        char16_t ch = text[i].unicode();
        if (ch >= u'a' && ch <= u'z')
            ch = char16_t(ch - (u'a' - u'A'));
        if (ch != char16_t(upperLiteral[i]))
            return false;
    }
    return i == text.size();
}

Key keyOf(QStringView name)
{
    struct Entry
    {
        qsizetype length;
        const char *text;
        Key key;
    };
    static constexpr Entry kKeys[] = {
        {4, "FREQ", Key::Freq},          {8, "INTERVAL", Key::Interval},
        {5, "COUNT", Key::Count},        {5, "UNTIL", Key::Until},
        {4, "WKST", Key::Wkst},          {8, "BYSECOND", Key::BySecond},
        {8, "BYMINUTE", Key::ByMinute},  {6, "BYHOUR", Key::ByHour},
        {5, "BYDAY", Key::ByDay},        {10, "BYMONTHDAY", Key::ByMonthDay},
        {9, "BYYEARDAY", Key::ByYearDay}, {8, "BYWEEKNO", Key::ByWeekNo},
        {7, "BYMONTH", Key::ByMonth},    {6, "BYYEAR", Key::ByYear},
        {8, "BYSETPOS", Key::BySetPos}};
    for (const Entry &e : kKeys)
        if (e.length == name.size() && sameUpper(name, e.text))
            return e.key;
    return Key::Unknown;
}


/// dayCode on a text without blanks; -1 where dayCode would throw.
int quickDayCode(QStringView code)
{
    for (int d = 0; d < 7; ++d)
        if (sameUpper(code, kDayCodes[d]))
            return d;
    return -1;
}

/// readList on a text without blanks, appending to out; false where readList would
/// throw.
bool quickList(QStringView value, int lo, int hi, bool zeroAllowed, std::vector<int> &out)
{
    if (value.isEmpty())
        return true;
    qsizetype from = 0;
    while (true) {
        const qsizetype comma = findChar(value, u',', from);
        const QStringView piece =
            value.sliced(from, (comma < 0 ? value.size() : comma) - from);
        qint64 v = 0;
        if (!quickNumber(piece, v) || (v == 0 && !zeroAllowed) || (v != 0 && (v < lo || v > hi)))
            return false;
        out.push_back(int(v));
        if (comma < 0)
            return true;
        from = comma + 1;
    }
}


const NumberList Expansion::kNumberLists[] = {
    {Key::BySecond, "BYSECOND", 0, 60, true, &Expansion::rr_bysecond},
    {Key::ByMinute, "BYMINUTE", 0, 59, true, &Expansion::rr_byminute},
    {Key::ByHour, "BYHOUR", 0, 23, true, &Expansion::rr_byhour},
    {Key::ByWeekNo, "BYWEEKNO", -53, 53, true, &Expansion::rr_byweekno},
    {Key::ByMonthDay, "BYMONTHDAY", -31, 31, true, &Expansion::rr_bymonthday},
    {Key::ByYearDay, "BYYEARDAY", -366, 366, true, &Expansion::rr_byyearday},
    {Key::ByMonth, "BYMONTH", 1, 12, true, &Expansion::rr_bymonth},
    {Key::ByYear, "BYYEAR", 1, 9999, false, &Expansion::rr_byyear},
    {Key::BySetPos, "BYSETPOS", -366, 366, false, &Expansion::rr_bysetpos},
};

/// Reads a rule of printable ASCII without blanks, quotes or colons straight from
/// the text, as local_parse would. Returns false, with the state half set, for any
/// other rule and for any rule local_parse refuses; the caller then runs
/// local_parse, which keeps the odd cases and the error messages in one place.
bool Expansion::local_parseQuick(QStringView rule, const UtcToWall &utcToWall)
{
    static constexpr std::array<bool, 128> kPlain = [] {
        std::array<bool, 128> t{};
        for (int c = 0x21; c < 0x7f; ++c)
            t[size_t(c)] = c != '\'' && c != ':';
        return t;
    }();
    const char16_t *text = rule.utf16();
    for (qsizetype i = 0; i < rule.size(); ++i)
        if (text[i] >= 128 || !kPlain[text[i]])
            return false;
    bool wkstGiven = false;
    bool bydayGiven = false;
    bool untilUtc = false;
    QStringView byday;

    qsizetype from = 0;
    while (from <= rule.size()) {
        qsizetype semi = findChar(rule, u';', from);
        if (semi < 0)
            semi = rule.size();
        const QStringView part = rule.sliced(from, semi - from);
        from = semi + 1;

        const qsizetype eq = findChar(part, u'=');
        const Key key = keyOf(eq < 0 ? part : part.first(eq));
        if (key == Key::Unknown)
            continue;
        if (eq < 0)
            return false;
        QStringView value = part.sliced(eq + 1);
        const qsizetype eq2 = findChar(value, u'=');
        if (eq2 >= 0)
            value = value.first(eq2);

        switch (key) {
        case Key::Freq:
            if (sameUpper(value, "MINUTELY"))
                rr_freq = 'i';
            else if (value.isEmpty())
                rr_freq = 0;
            else if (sameUpper(value, "YEARLY") || sameUpper(value, "MONTHLY")
                     || sameUpper(value, "WEEKLY") || sameUpper(value, "DAILY")
                     || sameUpper(value, "HOURLY") || sameUpper(value, "SECONDLY"))
                rr_freq = char(QChar(value[0]).toLower().toLatin1());
            else
                return false;
            break;
        case Key::Interval: {
            qint64 v = 0;
            if (!quickNumber(value, v))
                return false;
            rr_interval = std::max<qint64>(1, v);
            break;
        }
        case Key::Count:
            if (!quickNumber(value, rr_count))
                return false;
            rr_repeatmode = 'c';
            break;
        case Key::Until:
            if (!quickUntil(value, rr_until, untilUtc))
                return false;
            rr_repeatmode = 'u';
            break;
        case Key::Wkst:
            rr_wkst = quickDayCode(value);
            if (rr_wkst < 0)
                return false;
            wkstGiven = true;
            break;
        case Key::ByDay:
            byday = value;
            bydayGiven = true;
            break;
        case Key::Unknown:
            break;
        default: {
            const auto list = std::find_if(std::begin(kNumberLists), std::end(kNumberLists),
                                           [key](const NumberList &l) { return l.key == key; });
            if (list != std::end(kNumberLists)
                && !quickList(value, list->lo, list->hi, list->zeroAllowed, this->*list->list))
                return false;
            break;
        }
        }
    }

    if (bydayGiven && !byday.isEmpty()) {
        qsizetype at = 0;
        while (true) {
            const qsizetype comma = findChar(byday, u',', at);
            const QStringView entry =
                byday.sliced(at, (comma < 0 ? byday.size() : comma) - at);
            if (entry.size() < 2)
                return false;
            const int wd = quickDayCode(entry.last(2));
            if (wd < 0)
                return false;
            // Only a plain signed number is read here; whatever else the full
            // reader's number conversion may take is left to it.
            const QStringView ord = entry.chopped(2);
            qint64 n = 0;
            if (!ord.isEmpty()) {
                const bool negative = ord[0] == u'-';
                const QStringView digits = negative ? ord.sliced(1) : ord;
                if (digits.isEmpty() || digits.size() > 2 || digits[0] == u'0')
                    return false;
                for (QChar ch : digits) {
                    if (ch < u'0' || ch > u'9')
                        return false;
                    n = n * 10 + (ch.unicode() - u'0');
                }
                if (negative)
                    n = -n;
                if (n == 0 || n < -53 || n > 53)
                    return false;
            }
            rr_hasByday = true;
            if (n == 0 || (rr_freq != 'y' && rr_freq != 'm'))
                rr_plainDays |= 1u << wd;
            else
                rr_nthDays.emplace_back(int(n), wd);
            if (comma < 0)
                break;
            at = comma + 1;
        }
    }
    // Done last, so that a rule the full reader takes over is not converted twice.
    if (rr_repeatmode == 'u' && untilUtc && utcToWall)
        rr_until = utcToWall(rr_until);
    rr_lineMonday = !wkstGiven || rr_wkst == 0;
    return true;
}

void Expansion::local_prepare(qint64 start)
{
    const qint64 startDay = floorDiv(start, kDay);
    const int tod = int(start - startDay * kDay);
    const Civil c = getdate(startDay);

    // RFC 5545: what the rule does not say is taken from DTSTART.
    const bool noDayParts = rr_byweekno.empty() && rr_byyearday.empty() && rr_bymonthday.empty()
                            && !rr_hasByday;
    if (noDayParts) {
        if (rr_freq == 'y') {
            if (rr_bymonth.empty())
                rr_bymonth.push_back(c.month);
            rr_bymonthday.push_back(c.day);
        } else if (rr_freq == 'm') {
            rr_bymonthday.push_back(c.day);
        } else if (rr_freq == 'w') {
            rr_plainDays = 1u << weekdayOf(startDay);
            rr_hasByday = true;
        }
    }

    for (int m : rr_bymonth)
        if (m > 0)
            m_monthMask |= 1u << m;
    for (int v : rr_bymonthday)
        if (v != 0)
            m_mdayMask.set(size_t(32 + v));
    for (int v : rr_byyearday)
        if (v != 0)
            m_ydayMask.set(size_t(370 + v));
    for (int v : rr_byweekno)
        if (v != 0)
            m_wnoMask.set(size_t(55 + v));
    if (!rr_byyear.empty())
        m_yearMask.assign(10000, false);
    for (int v : rr_byyear) {
        m_yearMask[size_t(v)] = true;
        m_maxYear = std::max(m_maxYear, v);
    }
    for (int v : rr_byhour)
        m_hourMask |= 1u << v;
    for (int v : rr_byminute)
        m_minuteMask |= std::uint64_t(1) << v;
    m_nthYearScope = rr_freq == 'y' && rr_bymonth.empty();
    m_anyDayFilter = !rr_bymonth.empty() || !rr_bymonthday.empty() || !rr_byyearday.empty()
                     || !rr_byweekno.empty() || !rr_byyear.empty() || rr_hasByday;
    m_needCivil = !rr_bymonth.empty() || !rr_bymonthday.empty() || !rr_byyearday.empty()
                  || !rr_byweekno.empty() || !rr_byyear.empty() || !rr_nthDays.empty();

    m_listedDaysPass = !rr_bymonthday.empty() && rr_byweekno.empty() && rr_byyearday.empty()
                       && rr_byyear.empty() && !rr_hasByday;

    local_bySecond(tod);
}

/// The times within one period, ascending: hour x minute x second for a period of
/// a day or longer, minute x second within an hour, the seconds within a minute.
/// What the rule leaves open comes from DTSTART's time of day.
void Expansion::local_bySecond(int dtstartTime)
{
    const int h0 = dtstartTime / 3600, mi0 = (dtstartTime / 60) % 60, s0 = dtstartTime % 60;
    static constexpr int kZero = 0;
    auto listOr = [](const std::vector<int> &list, const int &single) {
        return list.empty() ? std::span<const int>(&single, 1) : std::span<const int>(list);
    };
    std::span<const int> hours = listOr(rr_byhour, h0);
    std::span<const int> minutes = listOr(rr_byminute, mi0);
    const std::span<const int> seconds = listOr(rr_bysecond, s0);
    if (rr_freq == 'h' || rr_freq == 'i')
        hours = std::span<const int>(&kZero, 1);
    if (rr_freq == 'i')
        minutes = std::span<const int>(&kZero, 1);
    m_times.clear();
    m_times.reserve(hours.size() * minutes.size() * seconds.size());
    for (int h : hours)
        for (int mi : minutes)
            for (int sec : seconds)
                m_times.push_back(h * 3600 + mi * 60 + sec);
    if (m_times.size() > 1) {
        std::sort(m_times.begin(), m_times.end());
        m_times.erase(std::unique(m_times.begin(), m_times.end()), m_times.end());
    }
}

bool Expansion::local_byHour(int hour) const
{
    return rr_byhour.empty() || ((m_hourMask >> hour) & 1u);
}

bool Expansion::local_byMinute(int minute) const
{
    return rr_byminute.empty() || ((m_minuteMask >> minute) & 1u);
}

// ---- The BY stages for one day. Each answers whether the day is kept; a stage
// whose list is empty keeps every day.

bool Expansion::local_byYear(const Civil &c) const
{
    return rr_byyear.empty() || (c.year >= 1 && c.year <= 9999 && m_yearMask[size_t(c.year)]);
}

bool Expansion::local_byMonth(const Civil &c) const
{
    return rr_bymonth.empty() || ((m_monthMask >> c.month) & 1u);
}

bool Expansion::local_byMonthDay(const Civil &c) const
{
    if (rr_bymonthday.empty())
        return true;
    const int len = daysInMonth(c.year, c.month);
    return m_mdayMask.test(size_t(32 + c.day)) || m_mdayMask.test(size_t(32 + c.day - len - 1));
}

bool Expansion::local_byYearDay(qint64 dayNo, const Civil &c) const
{
    if (rr_byyearday.empty())
        return true;
    const int yday = int(dayNo - mktime(c.year, 1, 1)) + 1;
    const int ylen = isLeap(c.year) ? 366 : 365;
    return m_ydayMask.test(size_t(370 + yday)) || m_ydayMask.test(size_t(370 + yday - ylen - 1));
}

bool Expansion::local_byWeekNo(qint64 dayNo, const Civil &c) const
{
    if (rr_byweekno.empty())
        return true;
    // RFC 5545 week numbers: weeks start on WKST; week 1 is the first week with at
    // least four days in the year. A day can belong to the week-year before or after.
    auto week1Start = [this](qint64 y) {
        const qint64 jan1 = mktime(y, 1, 1);
        const int offset = (weekdayOf(jan1) - rr_wkst + 7) % 7; // days since week start
        const qint64 ws = jan1 - offset;
        return offset <= 3 ? ws : ws + 7;
    };
    qint64 wy = c.year;
    qint64 w1 = week1Start(wy);
    if (dayNo < w1) {
        --wy;
        w1 = week1Start(wy);
    } else {
        const qint64 next = week1Start(wy + 1);
        if (dayNo >= next) {
            ++wy;
            w1 = next;
        }
    }
    const int week = int((dayNo - w1) / 7) + 1;
    const int weeks = int((week1Start(wy + 1) - w1) / 7);
    return m_wnoMask.test(size_t(55 + week)) || m_wnoMask.test(size_t(55 + week - weeks - 1));
}

bool Expansion::local_byDay(qint64 dayNo, const Civil &c) const
{
    if (!rr_hasByday)
        return true;
    const int wd = weekdayOf(dayNo);
    if ((rr_plainDays >> wd) & 1u)
        return true;
    return !rr_nthDays.empty() && local_getDateFromDay(dayNo, c, wd);
}

/// Whether the day is the n-th (or n-th last) of its weekday that an ordinal BYDAY
/// entry names: within the month, or within the year for a yearly rule without
/// BYMONTH.
bool Expansion::local_getDateFromDay(qint64 dayNo, const Civil &c, int weekday) const
{
    int pos, len;
    if (m_nthYearScope) {
        pos = int(dayNo - mktime(c.year, 1, 1)) + 1;
        len = isLeap(c.year) ? 366 : 365;
    } else {
        pos = c.day;
        len = daysInMonth(c.year, c.month);
    }
    const int fwd = (pos - 1) / 7 + 1;
    const int back = -((len - pos) / 7 + 1);
    for (const auto &[n, d] : rr_nthDays)
        if (d == weekday && (n == fwd || n == back))
            return true;
    return false;
}

bool Expansion::local_dayPasses(qint64 dayNo) const
{
    if (!m_anyDayFilter)
        return true;
    if (!m_needCivil)
        return (rr_plainDays >> weekdayOf(dayNo)) & 1u;
    return local_dayPasses(dayNo, getdate(dayNo));
}

bool Expansion::local_dayPasses(qint64 dayNo, const Civil &c) const
{
    if (!m_needCivil)
        return (rr_plainDays >> weekdayOf(dayNo)) & 1u;
    return local_byYear(c) && local_byMonth(c) && local_byWeekNo(dayNo, c)
           && local_byYearDay(dayNo, c) && local_byMonthDay(c) && local_byDay(dayNo, c);
}

/// The days of one calendar month, whose fields are known without conversion.
/// With BYMONTHDAY only the listed days are looked at. Callers pass only months
/// that BYMONTH allows.
void Expansion::local_monthDays(qint64 y, int m)
{
    const qint64 first = mktime(y, m, 1);
    const int len = daysInMonth(y, m);
    auto visit = [&](int day) {
        const qint64 d = first + day - 1;
        // BYSETPOS counts from the end of the whole period, so it is completed.
        if (rr_bysetpos.empty() && d * kDay > m_limit) {
            m_done = true;
            return;
        }
        if (!m_anyDayFilter || local_dayPasses(d, Civil{int(y), m, day}))
            local_emitDay(d, d * kDay);
    };
    if (rr_bymonthday.empty()) {
        if (m_anyDayFilter && !m_needCivil) {
            // Weekdays are the only filter: the weekday is counted along instead of
            // worked out for each day. A refused day past the limit does not end the
            // walk here, but the next day taken, or the next period, does so before
            // anything else is kept.
            int wd = weekdayOf(first);
            for (int day = 1; day <= len && !m_done; ++day, wd = wd == 6 ? 0 : wd + 1) {
                if (!((rr_plainDays >> wd) & 1u))
                    continue;
                const qint64 d = first + day - 1;
                if (rr_bysetpos.empty() && d * kDay > m_limit) {
                    m_done = true;
                    return;
                }
                local_emitDay(d, d * kDay);
            }
            return;
        }
        for (int day = 1; day <= len && !m_done; ++day)
            visit(day);
        return;
    }
    std::uint32_t days = 0; // bit per day of this month
    for (int v : rr_bymonthday) {
        const int day = v > 0 ? v : len + 1 + v;
        if (v != 0 && day >= 1 && day <= len)
            days |= std::uint32_t(1) << day;
    }
    if (m_listedDaysPass) {
        // The listed days pass every filter; only the limit is left to check.
        for (std::uint32_t rest = days; rest != 0 && !m_done; rest &= rest - 1) {
            const qint64 d = first + std::countr_zero(rest) - 1;
            if (rr_bysetpos.empty() && d * kDay > m_limit) {
                m_done = true;
                return;
            }
            local_emitDay(d, d * kDay);
        }
        return;
    }
    for (std::uint32_t rest = days; rest != 0 && !m_done; rest &= rest - 1)
        visit(std::countr_zero(rest));
}

// ---- Limit test and collection

bool Expansion::local_maxDates() const
{
    return rr_repeatmode == 'c' && qint64(rr_dates.size()) >= rr_count;
}

void Expansion::local_collect(qint64 t)
{
    if (m_done)
        return;
    if (t < m_start)
        return; // nothing lies before DTSTART
    if (t > m_limit) {
        m_done = true; // candidates come in time order: all later ones lie beyond too
        return;
    }
    if (!rr_dates.empty() && t <= rr_dates.back())
        return; // a second of 60 can meet the next minute's 0
    if (qint64(rr_dates.size()) >= kMaxOccurrences)
        throw RruleError(QStringLiteral("RRULE yields more than %1 occurrences").arg(kMaxOccurrences));
    rr_dates.push_back(t);
    m_idle = 0;
    if (local_maxDates())
        m_done = true;
}

/// One day of a period: each time of the day, or into the period set for BYSETPOS.
void Expansion::local_emitDay(qint64 dayNo, qint64 base)
{
    (void)dayNo;
    if (rr_bysetpos.empty()) {
        for (int tod : m_times) {
            local_collect(base + tod);
            if (m_done)
                return;
        }
    } else {
        for (int tod : m_times)
            m_periodSet.push_back(base + tod);
    }
}

void Expansion::SortAndDeleteDuplicates(std::vector<qint64> &times)
{
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
}

/// BYSETPOS picks from the whole period's set, before DTSTART and the limits apply.
void Expansion::local_flushPeriod()
{
    if (rr_bysetpos.empty() || m_periodSet.empty()) {
        m_periodSet.clear();
        return;
    }
    const qint64 n = qint64(m_periodSet.size());
    std::vector<qint64> picked;
    for (int p : rr_bysetpos) {
        const qint64 i = p > 0 ? p - 1 : n + p;
        if (i >= 0 && i < n)
            picked.push_back(m_periodSet[size_t(i)]);
    }
    SortAndDeleteDuplicates(picked);
    m_periodSet.clear();
    for (qint64 t : picked) {
        local_collect(t);
        if (m_done)
            return;
    }
}

/// A bound on the number of starts, where one is cheap to know, so that a short
/// series fills its vector without regrowing it; 0 where none is known. Never
/// above kReserveCap, so a far range end costs little memory.
qint64 Expansion::local_sizeGuess(qint64 start) const
{
    constexpr qint64 kReserveCap = 1024;
    const qint64 guess =
        rr_repeatmode == 'c' ? std::min(kReserveCap, std::max<qint64>(0, rr_count)) : 0;
    if (!rr_byweekno.empty() || !rr_byyearday.empty() || !rr_bysetpos.empty())
        return guess;
    const qint64 span = std::max<qint64>(0, m_limit - start);
    qint64 periodDays = 0, perPeriod = 1;
    switch (rr_freq) {
    case 'd':
        if (!m_anyDayFilter && m_times.size() == 1)
            return 0; // the walk without filters sizes the vector itself
        periodDays = 1;
        break;
    case 'w':
        periodDays = 7;
        perPeriod = rr_hasByday ? std::popcount(rr_plainDays & 0x7Fu) : 7;
        break;
    case 'm':
    case 'y':
        // Without weekday lists a month yields at most its listed month days.
        if (rr_hasByday || rr_bymonthday.empty())
            return guess;
        periodDays = rr_freq == 'm' ? 28 : 365;
        perPeriod = std::min<qint64>(kReserveCap, qint64(rr_bymonthday.size()));
        if (rr_freq == 'y')
            perPeriod *= rr_bymonth.empty() ? 12 : std::popcount(m_monthMask);
        break;
    default:
        return guess;
    }
    const qint64 periods = std::min(kReserveCap, span / (periodDays * kDay * rr_interval) + 2);
    const qint64 perDay = std::min<qint64>(kReserveCap, qint64(m_times.size()));
    const qint64 bySpan = std::min(kReserveCap, periods * perPeriod * perDay);
    return rr_repeatmode == 'c' ? std::min(guess, bySpan) : bySpan;
}

// ---- Period stepping and the walk

/// The weekly walk when weekdays are the only day filter: the days of every week
/// are the same offsets from the week start, whose weekday is WKST. Kept apart
/// from local_getDates, whose other loops it would otherwise crowd.
void Expansion::local_plainWeeks(qint64 week0)
{
    int offsets[7];
    int count = 0;
    for (int k = 0; k < 7; ++k)
        if (!m_anyDayFilter || ((rr_plainDays >> ((rr_wkst + k) % 7)) & 1u))
            offsets[count++] = k;
    for (qint64 ws = week0; !m_done; ws += 7 * rr_interval) {
        if (ws > kLastDay || ws * kDay > m_limit)
            break;
        const size_t before = rr_dates.size();
        for (int k = 0; k < count && !m_done; ++k) {
            const qint64 d = ws + offsets[k];
            // A day past the limit ends the series, as in the general weekly walk.
            if (d * kDay > m_limit) {
                m_done = true;
                break;
            }
            local_emitDay(d, d * kDay);
        }
        if (rr_dates.size() == before && ++m_idle > kIdleBudget)
            m_done = true;
    }
}

std::vector<qint64> Expansion::local_getDates(qint64 start, qint64 end, bool endBounds)
{
    const qint64 startDay = floorDiv(start, kDay);
    if (startDay < kFirstDay || startDay > kLastDay)
        throw RruleError(QStringLiteral("RRULE start lies outside the years 1 to 9999"));
    local_prepare(start);
    m_start = start;
    m_limit = kLastDay * kDay + kDay - 1;
    if (end > 0 || endBounds)
        m_limit = std::min(m_limit, end);
    if (rr_repeatmode == 'u')
        m_limit = std::min(m_limit, rr_until);
    if (rr_repeatmode == 'c' && rr_count <= 0)
        return {};
    if (start > m_limit)
        return {};

    const Civil c0 = getdate(startDay);
    const qint64 I = rr_interval;
    rr_dates.reserve(size_t(local_sizeGuess(start)));

    auto dayRange = [&](qint64 first, qint64 last) {
        for (qint64 d = first; d <= last && !m_done; ++d) {
            if (rr_bysetpos.empty() && d * kDay > m_limit) {
                m_done = true;
                break;
            }
            if (local_dayPasses(d))
                local_emitDay(d, d * kDay);
        }
        local_flushPeriod();
    };
    auto idle = [&]() {
        if (++m_idle > kIdleBudget)
            m_done = true;
    };

    switch (rr_freq) {
    case 'y':
        for (qint64 y = c0.year; !m_done; y += I) {
            if (y > 9999 || (m_maxYear && y > m_maxYear) || mktime(y, 1, 1) * kDay > m_limit)
                break;
            if (!rr_byyear.empty() && !m_yearMask[size_t(y)])
                continue;
            const size_t before = rr_dates.size();
            const unsigned months = rr_bymonth.empty() ? 0x1FFEu : (m_monthMask & 0x1FFEu);
            for (unsigned rest = months; rest != 0 && !m_done; rest &= rest - 1)
                local_monthDays(y, std::countr_zero(rest));
            local_flushPeriod();
            if (rr_dates.size() == before)
                idle();
        }
        break;
    case 'm':
        for (qint64 mi = qint64(c0.year) * 12 + (c0.month - 1); !m_done; mi += I) {
            const qint64 y = floorDiv(mi, 12);
            const int m = int(mi - y * 12) + 1;
            if (y > 9999 || (m_maxYear && y > m_maxYear))
                break;
            const qint64 first = mktime(y, m, 1);
            if (first * kDay > m_limit)
                break;
            const size_t before = rr_dates.size();
            if (rr_bymonth.empty() || ((m_monthMask >> m) & 1u))
                local_monthDays(y, m);
            local_flushPeriod();
            if (rr_dates.size() == before)
                idle();
        }
        break;
    case 'w': {
        const qint64 week0 = startDay - (weekdayOf(startDay) - rr_wkst + 7) % 7;
        if (!m_needCivil && rr_bysetpos.empty()) {
            local_plainWeeks(week0);
            break;
        }
        for (qint64 ws = week0; !m_done; ws += 7 * I) {
            if (ws > kLastDay || ws * kDay > m_limit)
                break;
            const size_t before = rr_dates.size();
            dayRange(ws, ws + 6);
            if (rr_dates.size() == before)
                idle();
        }
        break;
    }
    case 'd':
        if (!m_anyDayFilter && rr_bysetpos.empty() && m_times.size() == 1) {
            // The common case: one start a day, no filter.
            const qint64 step = I * kDay;
            const qint64 last = std::min(m_limit, qint64(kLastDay) * kDay + kDay - 1);
            qint64 t = startDay * kDay + m_times[0];
            if (t < start)
                t += step;
            qint64 n = t <= last ? (last - t) / step + 1 : 0;
            if (rr_repeatmode == 'c')
                n = std::min(n, rr_count);
            if (n > kMaxOccurrences)
                throw RruleError(
                    QStringLiteral("RRULE yields more than %1 occurrences").arg(kMaxOccurrences));
            rr_dates.resize(size_t(n));
            // Four stores a round keep the loop bound by memory, not by how its
            // few instructions happen to fall in the code.
            qint64 *out = rr_dates.data();
            qint64 k = 0;
            for (; k + 4 <= n; k += 4, t += 4 * step) {
                out[k] = t;
                out[k + 1] = t + step;
                out[k + 2] = t + 2 * step;
                out[k + 3] = t + 3 * step;
            }
            for (; k < n; ++k, t += step)
                out[k] = t;
            break;
        }
        for (qint64 d = startDay; !m_done; d += I) {
            if (d > kLastDay || d * kDay > m_limit)
                break;
            const size_t before = rr_dates.size();
            if (local_dayPasses(d)) {
                local_emitDay(d, d * kDay);
                local_flushPeriod();
            }
            if (rr_dates.size() == before)
                idle();
        }
        break;
    case 'h':
    case 'i': {
        // Periods are whole hours or minutes counted from DTSTART's; a day, hour or
        // minute that the filters refuse is skipped in one jump.
        const qint64 unit = rr_freq == 'h' ? 3600 : 60;
        const qint64 p0 = floorDiv(start, unit);
        qint64 n = 0;
        qint64 cachedDay = std::numeric_limits<qint64>::min();
        bool cachedPass = false;
        auto skipTo = [&](qint64 boundary) { // first n whose period starts at/after boundary
            const qint64 need = floorDiv(boundary, unit) - p0;
            return need <= 0 ? n + 1 : std::max(n + 1, (need + I - 1) / I);
        };
        while (!m_done) {
            const qint64 ps = (p0 + n * I) * unit;
            if (ps > m_limit || floorDiv(ps, kDay) > kLastDay)
                break;
            const qint64 day = floorDiv(ps, kDay);
            if (day != cachedDay) {
                cachedDay = day;
                cachedPass = local_dayPasses(day);
            }
            idle();
            if (!cachedPass) {
                n = skipTo((day + 1) * kDay);
                continue;
            }
            const int hour = int((ps - day * kDay) / 3600);
            if (!local_byHour(hour)) {
                n = skipTo(day * kDay + (hour + 1) * 3600);
                continue;
            }
            if (rr_freq == 'i') {
                const int minute = int((ps - day * kDay) / 60 % 60);
                if (!local_byMinute(minute)) {
                    ++n;
                    continue;
                }
            }
            local_emitDay(day, ps);
            local_flushPeriod();
            ++n;
        }
        break;
    }
    default:
        // SECONDLY, or no frequency at all: the series is DTSTART alone.
        local_collect(start);
        break;
    }
    return std::move(rr_dates);
}

} // namespace

std::vector<qint64> expandStarts(qint64 start, qint64 end, const QString &rule,
                                 const UtcToWall &utcToWall)
{
    if (rule.isEmpty())
        return {};
    Expansion e(rule, utcToWall);
    return e.local_getDates(start, end);
}

std::vector<qint64> expandStartsTo(qint64 start, qint64 end, const QString &rule,
                                   const UtcToWall &utcToWall)
{
    if (rule.isEmpty())
        return {};
    Expansion e(rule, utcToWall);
    return e.local_getDates(start, end, true);
}

QString resultLine(qint64 t, bool weekStartsMonday)
{
    const qint64 day = floorDiv(t, kDay);
    const int tod = int(t - day * kDay);
    const Civil c = getdate(day);
    const int wdMon = weekdayOf(day); // Monday 0
    // Weekday as 1 = Sunday .. 7 = Saturday, for the week-of-year rule.
    const int dow = (wdMon + 1) % 7 + 1;
    const qint64 jan1 = mktime(c.year, 1, 1);
    const int jan1Dow = (weekdayOf(jan1) + 1) % 7 + 1;
    const int yday = int(day - jan1) + 1;
    int week = (yday + 6) / 7 + (dow < jan1Dow ? 1 : 0);
    if (weekStartsMonday && (jan1Dow == 6 || jan1Dow == 7)) {
        --week;
        if (week <= 0)
            week = 53;
    }
    int wdayNo = dow - 1; // Sunday 0
    if (weekStartsMonday && wdayNo == 0)
        wdayNo = 7;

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

void local_getDates(double start, double end, const QString &rule, const UtcToWall &utcToWall)
{
    if (rule.isEmpty()) {
        rr_result.clear();
        return;
    }
    // Beyond about three million years either way no date can be formed.
    constexpr double kFar = 1e14;
    if (!(std::abs(start) < kFar) || !(std::abs(end) < kFar))
        throw RruleError(QStringLiteral("RRULE start or range end is not a date"));
    Expansion e(rule, utcToWall);
    const std::vector<qint64> starts =
        e.local_getDates(qint64(std::floor(start)), qint64(std::floor(end)));
    QStringList lines;
    lines.reserve(qsizetype(starts.size()));
    const bool monday = e.weekStartsMonday();
    for (qint64 t : starts)
        lines.append(resultLine(t, monday));
    rr_result = std::move(lines);
}

} // namespace parseRrule
