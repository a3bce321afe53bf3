#include "core/recurrence/RuleReader.h"

#include "core/recurrence/CivilDate.h"

#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <limits>
#include <string_view>

namespace recurrence {

namespace {

std::atomic<quint64> g_rulesRead{0};

using namespace std::string_view_literals;

/// The first place of ch in text from from on, or -1. Rule texts are a few
/// characters long, where a plain loop beats the library's vectorised search.
qsizetype findChar(QStringView text, char16_t ch, qsizetype from = 0)
{
    const char16_t *data = text.utf16();
    for (qsizetype i = from; i < text.size(); ++i)
        if (data[i] == ch)
            return i;
    return -1;
}

/// sameUpper for a text as long as the literal.
bool sameUpperLetters(QStringView text, std::string_view upperLiteral)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t ch = text[i].unicode();
        if (ch >= u'a' && ch <= u'z')
            ch = char16_t(ch - (u'a' - u'A'));
        else if (ch >= 0x80)
            ch = QChar(ch).toUpper().unicode();
        if (ch != char16_t(upperLiteral[size_t(i)]))
            return false;
    }
    return true;
}

/// Whether text equals the upper-case ASCII literal, letter case ignored.
inline bool sameUpper(QStringView text, std::string_view upperLiteral)
{
    return text.size() == qsizetype(upperLiteral.size()) && sameUpperLetters(text, upperLiteral);
}

QLatin1String latin1(std::string_view text)
{
    return QLatin1String(text.data(), qsizetype(text.size()));
}

/// text without the blanks around it.
inline QStringView trimmedView(QStringView text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text[from].isSpace())
        ++from;
    while (to > from && text[to - 1].isSpace())
        --to;
    return text.sliced(from, to - from);
}

/// Calls f with each piece of text between the separators, in order; an empty
/// text has one empty piece.
template <typename F>
void forEachPiece(QStringView text, char16_t separator, F &&f)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype at = findChar(text, separator, from);
        f(text.sliced(from, (at < 0 ? text.size() : at) - from));
        if (at < 0)
            return;
        from = at + 1;
    }
}

enum class Key { Unknown, Freq, Interval, Count, Until, Wkst, ByDay, NumberList };

/// The BY parts that are lists of numbers: their range, whether 0 is taken (it
/// then matches nothing) and where the list goes.
struct NumberListPart
{
    std::string_view name;
    int lo, hi;
    bool zeroAllowed;
    std::vector<int> RecurrenceRule::*list;
};

constexpr NumberListPart kNumberLists[] = {
    {"BYSECOND", 0, 60, true, &RecurrenceRule::bySecond},
    {"BYMINUTE", 0, 59, true, &RecurrenceRule::byMinute},
    {"BYHOUR", 0, 23, true, &RecurrenceRule::byHour},
    {"BYWEEKNO", -53, 53, true, &RecurrenceRule::byWeekNo},
    {"BYMONTHDAY", -31, 31, true, &RecurrenceRule::byMonthDay},
    {"BYYEARDAY", -366, 366, true, &RecurrenceRule::byYearDay},
    {"BYMONTH", 1, 12, true, &RecurrenceRule::byMonth},
    {"BYYEAR", 1, 9999, false, &RecurrenceRule::byYear},
    {"BYSETPOS", -366, 366, false, &RecurrenceRule::bySetPos},
};

struct KeyName
{
    std::string_view name;
    Key key;
};

constexpr KeyName kKeys[] = {{"FREQ", Key::Freq},   {"INTERVAL", Key::Interval},
                             {"COUNT", Key::Count}, {"UNTIL", Key::Until},
                             {"WKST", Key::Wkst},   {"BYDAY", Key::ByDay}};

/// The key of a part, its upper-case name and, for a number list, its entry.
Key keyOf(QStringView name, std::string_view &upperName, const NumberListPart *&list)
{
    for (const KeyName &k : kKeys)
        if (sameUpper(name, k.name)) {
            upperName = k.name;
            return k.key;
        }
    for (const NumberListPart &l : kNumberLists)
        if (sameUpper(name, l.name)) {
            upperName = l.name;
            list = &l;
            return Key::NumberList;
        }
    return Key::Unknown;
}

/// The leading number of text: blanks skipped, then a sign and digits; what
/// follows is ignored, no number is 0. A number beyond 32 bits is refused.
qint64 readNumber(QStringView text, std::string_view part)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    qint64 value = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > std::numeric_limits<qint32>::max())
            throw RruleError(QStringLiteral("RRULE %1: number too large: %2")
                                 .arg(latin1(part), text.toString()));
    }
    return negative ? -value : value;
}

/// Appends the numbers of a BY value split at ","; an empty piece reads as 0.
void readNumberList(QStringView value, const NumberListPart &part, std::vector<int> &out)
{
    if (value.isEmpty())
        return;
    forEachPiece(value, u',', [&](QStringView raw) {
        const QStringView piece = trimmedView(raw);
        const qint64 v = readNumber(piece, part.name);
        if ((v == 0 && !part.zeroAllowed) || (v != 0 && (v < part.lo || v > part.hi)))
            throw RruleError(QStringLiteral("RRULE %1: value %2 out of range")
                                 .arg(latin1(part.name), piece.toString()));
        out.push_back(int(v));
    });
}

/// Monday 0 .. Sunday 6 of a day code (blanks around it ignored).
int readDayCode(QStringView code, std::string_view part)
{
    const QStringView c = trimmedView(code);
    if (c.size() == 2) {
        // Both letters in upper case, as one number, against the seven codes.
        auto upper = [](QChar ch) {
            const char16_t u = ch.unicode();
            return u >= u'a' && u <= u'z' ? char16_t(u - (u'a' - u'A')) : QChar(u).toUpper().unicode();
        };
        const unsigned pair = unsigned(upper(c[0])) << 16 | upper(c[1]);
        for (int d = 0; d < 7; ++d)
            if (pair == (unsigned(char16_t(kDayCodes[d][0])) << 16 | char16_t(kDayCodes[d][1])))
                return d;
    }
    throw RruleError(QStringLiteral("RRULE %1: unknown day code \"%2\"")
                         .arg(latin1(part), code.toString()));
}

Frequency readFrequency(QStringView value)
{
    struct Name
    {
        std::string_view text;
        Frequency frequency;
    };
    static constexpr Name kNames[] = {
        {"YEARLY", Frequency::Yearly}, {"MONTHLY", Frequency::Monthly},
        {"WEEKLY", Frequency::Weekly}, {"DAILY", Frequency::Daily},
        {"HOURLY", Frequency::Hourly}, {"MINUTELY", Frequency::Minutely},
        {"SECONDLY", Frequency::Secondly}};
    if (value.isEmpty())
        return Frequency::None;
    for (const Name &n : kNames)
        if (sameUpper(value, n.text))
            return n.frequency;
    throw RruleError(QStringLiteral("RRULE FREQ: unknown frequency \"%1\"").arg(value.toString()));
}

/// An UNTIL value (YYYYMMDD or YYYYMMDDTHHMMSS, optionally with a trailing Z; a
/// date alone means its last second); false when it is none. utcTime: a
/// date-time in UTC.
bool parseUntil(QStringView value, qint64 &out, bool &utcTime)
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
    const int h = hasTime ? num(9, 2) : 23, mi = hasTime ? num(11, 2) : 59,
              s = hasTime ? num(13, 2) : 59;
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > civil::daysInMonth(y, mo) || h > 23
        || mi > 59 || s > 60)
        return false;
    out = civil::daysFromCivil(y, mo, d) * civil::kSecondsPerDay + h * 3600 + mi * 60 + s;
    utcTime = utc && hasTime;
    return true;
}

void readUntil(QStringView value, RecurrenceRule &rule)
{
    const QStringView trimmed = trimmedView(value);
    if (trimmed.isEmpty())
        throw RruleError(QStringLiteral("RRULE UNTIL is empty"));
    if (!parseUntil(trimmed, rule.until, rule.untilIsUtc))
        throw RruleError(
            QStringLiteral("RRULE UNTIL: not a date or date-time: \"%1\"").arg(value.toString()));
    rule.limit = SeriesLimit::Until;
}

/// One BYDAY entry: an optional signed ordinal, then a day code.
WeekdayNum readWeekdayNum(QStringView raw)
{
    const QStringView entry = trimmedView(raw);
    if (entry.size() < 2)
        throw RruleError(
            QStringLiteral("RRULE BYDAY: unknown day code \"%1\"").arg(raw.toString()));
    WeekdayNum w;
    w.weekday = readDayCode(entry.last(2), "BYDAY");
    const QStringView ordinal = entry.chopped(2);
    if (!ordinal.isEmpty()) {
        bool ok = false;
        const qint64 n = ordinal.toLongLong(&ok);
        if (!ok || n == 0 || n < -53 || n > 53)
            throw RruleError(
                QStringLiteral("RRULE BYDAY: ordinal out of range in \"%1\"").arg(raw.toString()));
        w.ordinal = int(n);
    }
    return w;
}

/// Sorts a list and keeps each value once: a repeated value adds nothing to a
/// BY part, and a list of repeats must not multiply out in the expansion.
template <typename T>
void keepEachOnce(std::vector<T> &list)
{
    if (list.size() < 2)
        return;
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

/// Applies one key=value part to the rule. BYDAY is only remembered: the later
/// one replaces an earlier one, and it is read once the frequency is known.
void readPart(QStringView part, qsizetype eq, qsizetype eq2, RecurrenceRule &rule,
              QStringView &byDay)
{
    std::string_view name;
    const NumberListPart *list = nullptr;
    const Key key = keyOf(eq < 0 ? part : part.first(eq), name, list);
    if (key == Key::Unknown)
        return;
    if (eq < 0)
        throw RruleError(QStringLiteral("RRULE %1 has no value").arg(latin1(name)));
    const QStringView value = part.sliced(eq + 1, (eq2 < 0 ? part.size() : eq2) - eq - 1);
    switch (key) {
    case Key::Freq:
        rule.frequency = readFrequency(value);
        break;
    case Key::Interval:
        rule.interval = std::max<qint64>(1, readNumber(value, "INTERVAL"));
        break;
    case Key::Count:
        rule.count = readNumber(value, "COUNT");
        rule.limit = SeriesLimit::Count;
        break;
    case Key::Until:
        readUntil(value, rule);
        break;
    case Key::Wkst:
        rule.weekStart = readDayCode(value, "WKST");
        rule.weekStartGiven = true;
        break;
    case Key::ByDay:
        byDay = value;
        break;
    case Key::NumberList:
        readNumberList(value, *list, rule.*(list->list));
        break;
    case Key::Unknown:
        break;
    }
}

/// Calls f(part, eq, eq2) for each part of the rule between ";", with the places
/// of its first and second "=" (-1 for none), in one pass over the text. With
/// stopAtCleaning it stops, returning false, at a "'" or ":", which are to be
/// removed first; parts before that place are as in the cleaned text.
template <typename F>
bool forEachPart(QStringView rule, bool stopAtCleaning, F &&f)
{
    static constexpr std::array<char, 128> kClass = [] {
        std::array<char, 128> c{};
        c[';'] = ';';
        c['='] = '=';
        c['\''] = c[':'] = 'x';
        return c;
    }();
    const char16_t *data = rule.utf16();
    const qsizetype n = rule.size();
    qsizetype from = 0, eq = -1, eq2 = -1;
    for (qsizetype i = 0; i <= n; ++i) {
        const char cls = i == n ? ';' : data[i] < 128 ? kClass[data[i]] : 0;
        if (cls == 0)
            continue;
        if (cls == '=') {
            if (eq < 0)
                eq = i - from;
            else if (eq2 < 0)
                eq2 = i - from;
        } else if (cls == 'x') {
            if (stopAtCleaning)
                return false;
        } else {
            f(rule.sliced(from, i - from), eq, eq2);
            from = i + 1;
            eq = eq2 = -1;
        }
    }
    return true;
}

/// The rule text without "'" and "RRULE:".
QString cleaned(QStringView text)
{
    QString out = text.toString();
    out.remove(u'\'');
    out.remove(QStringLiteral("RRULE:"), Qt::CaseInsensitive);
    return out;
}

} // namespace

RecurrenceRule readRule(QStringView text)
{
    g_rulesRead.fetch_add(1, std::memory_order_relaxed);
    RecurrenceRule r;
    QStringView byDay;
    auto part = [&](QStringView p, qsizetype eq, qsizetype eq2) { readPart(p, eq, eq2, r, byDay); };
    QString cleanText;
    if (!forEachPart(text, true, part)) {
        r = RecurrenceRule();
        byDay = {};
        cleanText = cleaned(text);
        forEachPart(cleanText, false, part);
    }
    if (!byDay.isEmpty()) {
        r.byDay.reserve(size_t(byDay.count(u',')) + 1);
        forEachPiece(byDay, u',', [&](QStringView raw) { r.byDay.push_back(readWeekdayNum(raw)); });
    }

    for (const NumberListPart &l : kNumberLists)
        keepEachOnce(r.*(l.list));
    keepEachOnce(r.byDay);
    return r;
}

quint64 rulesRead()
{
    return g_rulesRead.load(std::memory_order_relaxed);
}

} // namespace recurrence
