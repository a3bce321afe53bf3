// Event extraction: the VEVENT blocks of unfolded calendar text become events.
// Works on the UTF-8 bytes; texts are kept as UTF-8 and widened when read.
#include "core/ics/DateText.h"
#include "core/ics/EventSeries.h"
#include "core/ics/CalendarEvent.h"
#include "core/ics/ParsedCalendar.h"
#include "core/ics/CalendarRead.h"
#include "core/ics/IcsParser.h"
#include "core/ics/ByteScan.h"
#include "core/ics/PropertyLine.h"
#include "core/ics/Utf8.h"
#include "core/ics/ZoneTable.h"
#include "core/recurrence/CivilDate.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <bit>
#include <cstring>


namespace {

using bytescan::findEither;
using bytescan::isBlank;
using bytescan::nameEnd;

[[maybe_unused]] inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// An upper-case ASCII literal as a template argument, so that its lower-case
// form and the mask of its letters are known when compiling.
template <size_t N>
struct Upper {
    char s[N];
    consteval Upper(const char (&x)[N])
    {
        for (size_t i = 0; i < N; ++i)
            s[i] = x[i];
    }
    static constexpr size_t size = N - 1;
    // The bytes [off, off + len) as a little-endian word: lowered, or 0x20 where
    // a letter stands. A byte ORed with 0x20 equals a lower-case letter exactly
    // when it is that letter in either case.
    constexpr quint64 word(size_t off, size_t len, bool mask) const
    {
        quint64 w = 0;
        for (size_t k = 0; k < len; ++k) {
            const char c = s[off + k];
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            const unsigned char b = mask ? (letter ? 0x20 : 0) : (letter ? (c | 0x20) : c);
            w |= quint64(b) << (8 * k);
        }
        return w;
    }
};

template <size_t Len>
inline quint64 loadWord(const char *p)
{
    if constexpr (Len == 8) {
        quint64 v;
        std::memcpy(&v, p, 8);
        return v;
    } else if constexpr (Len == 4) {
        quint32 v;
        std::memcpy(&v, p, 4);
        return v;
    } else if constexpr (Len == 2) {
        quint16 v;
        std::memcpy(&v, p, 2);
        return v;
    } else {
        return uchar(p[0]);
    }
}

template <Upper L, size_t Off, size_t Len>
inline bool sameWord(const char *p)
{
    constexpr quint64 mask = L.word(Off, Len, true), lower = L.word(Off, Len, false);
    return (loadWord<Len>(p + Off) | mask) == lower;
}

// Case-insensitive equality with an upper-case ASCII literal, a word at a time
// (two words that may overlap).
template <Upper L>
inline bool is(QByteArrayView a)
{
    constexpr size_t n = L.size;
    static_assert(n >= 1 && n <= 16);
    if (a.size() != qsizetype(n))
        return false;
    const char *p = a.data();
    if constexpr (std::endian::native != std::endian::little) {
        for (size_t i = 0; i < n; ++i)
            if (lowerAscii(p[i]) != lowerAscii(L.s[i]))
                return false;
        return true;
    } else if constexpr (n >= 8) {
        return sameWord<L, 0, 8>(p) && sameWord<L, n - 8, 8>(p);
    } else if constexpr (n >= 4) {
        return sameWord<L, 0, 4>(p) && sameWord<L, n - 4, 4>(p);
    } else if constexpr (n >= 2) {
        return sameWord<L, 0, 2>(p) && sameWord<L, n - 2, 2>(p);
    } else {
        return sameWord<L, 0, 1>(p);
    }
}

inline QByteArrayView trimmed(QByteArrayView v)
{
    qsizetype b = 0, e = v.size();
    while (b < e && isBlank(v[b]))
        ++b;
    while (e > b && isBlank(v[e - 1]))
        --e;
    return v.sliced(b, e - b);
}

// The properties the import reads.
enum class Prop : unsigned char {
    Other, Uid, DtEnd, RRule, ExDate, DtStart, DtStamp, Summary, Location, Attendee, Duration,
    Sequence, Categories, Description, RecurrenceId, RDate
};

struct Property {
    Prop which = Prop::Other;
    QByteArrayView params; // from the first ";" up to the value's ":", or empty
    QByteArrayView value;  // after the first ":" outside quotes
};

// A property's name, by its length and spelling.
Prop readProperty(QByteArrayView name)
{
    switch (name.size()) {
    case 3: return is<"UID">(name) ? Prop::Uid : Prop::Other;
    case 5:
        return is<"DTEND">(name) ? Prop::DtEnd
             : is<"RRULE">(name) ? Prop::RRule
             : is<"RDATE">(name) ? Prop::RDate
                                 : Prop::Other;
    case 6: return is<"EXDATE">(name) ? Prop::ExDate : Prop::Other;
    case 7:
        return is<"DTSTART">(name) ? Prop::DtStart
             : is<"SUMMARY">(name) ? Prop::Summary
             : is<"DTSTAMP">(name) ? Prop::DtStamp
                                   : Prop::Other;
    case 8:
        return is<"LOCATION">(name) ? Prop::Location
             : is<"ATTENDEE">(name) ? Prop::Attendee
             : is<"DURATION">(name) ? Prop::Duration
             : is<"SEQUENCE">(name) ? Prop::Sequence
                                    : Prop::Other;
    case 10: return is<"CATEGORIES">(name) ? Prop::Categories : Prop::Other;
    case 11: return is<"DESCRIPTION">(name) ? Prop::Description : Prop::Other;
    case 13: return is<"RECURRENCE-ID">(name) ? Prop::RecurrenceId : Prop::Other;
    default: return Prop::Other;
    }
}



// A property line of a property the import reads, divided as PropertyLine.h
// says. Lines of properties the import does not read are not taken apart.
bool splitProperty(QByteArrayView line, Property &p)
{
    const qsizetype n = line.size();
    const char *d = line.data();
    const qsizetype i = nameEnd(d, n);
    if (i == n)
        return false;
    p.which = readProperty(line.first(i));
    if (p.which == Prop::Other)
        return false;
    const qsizetype colon = propertyline::valueColon(d, i, n);
    if (colon == n)
        return false;
    p.params = line.sliced(i, colon - i);
    p.value = line.sliced(colon + 1);
    return true;
}

// Calls f(key, value) for each parameter; quotes around a value removed.
template <typename F>
void forEachParam(QByteArrayView params, F f)
{
    const char *d = params.data();
    const qsizetype n = params.size();
    qsizetype i = 0;
    while (i < n) {
        if (d[i] == ';') {
            ++i;
            continue;
        }
        const qsizetype start = i;
        qsizetype eq = -1;
        i = findEither(d, i, n, ';', '=');
        if (i < n && d[i] == '=') {
            eq = i++;
            if (i < n && d[i] == '"') {
                const qsizetype close = findEither(d, i + 1, n, '"', '"');
                i = close < n ? close + 1 : n;
            }
            i = findEither(d, i, n, ';', ';');
        }
        QByteArrayView key = params.sliced(start, (eq < 0 ? i : eq) - start);
        QByteArrayView val = eq < 0 ? QByteArrayView() : params.sliced(eq + 1, i - eq - 1);
        if (val.size() >= 2 && val.front() == '"' && val.back() == '"')
            val = val.sliced(1, val.size() - 2);
        else if (!val.isEmpty() && val.front() == '"')
            val = val.sliced(1);
        f(key, val);
    }
}

template <Upper Wanted>
QByteArrayView paramValue(QByteArrayView params)
{
    QByteArrayView result;
    bool found = false;
    forEachParam(params, [&](QByteArrayView k, QByteArrayView v) {
        if (!found && is<Wanted>(k)) {
            result = v;
            found = true;
        }
    });
    return result;
}

// Each non-empty value of a list of values separated by ",".
template <typename F>
void forEachValue(QByteArrayView list, F &&f)
{
    while (true) {
        const qsizetype comma = list.indexOf(',');
        const QByteArrayView one = comma < 0 ? list : list.first(comma);
        if (!trimmed(one).isEmpty())
            f(one);
        if (comma < 0)
            return;
        list = list.sliced(comma + 1);
    }
}

// The value up to the first ":", compared with "missing value":
// some calendar programs write that text for a value they do not have.
bool isMissingValue(QByteArrayView value)
{
    // That text holds no ":", so the first one must follow it directly.
    return value.size() >= 13 && (value.size() == 13 || value[13] == ':')
        && is<"MISSING VALUE">(value.first(13));
}

enum class TextKind { Plain, SummaryOrDescription, Location, Categories };

// What the escape "\e" of a value becomes: the text written in its place, and
// whether e itself follows it as a character. "\\", "\;" and "\," become their
// characters. In a summary or description "\n" becomes a line feed and "\r" is
// dropped; in a location both become ", " (an address split over lines); other
// escaped characters lose their backslash. Categories keep every other escape
// as written. The one place that says what an escape means: both decoders
// below follow it.
struct Escape {
    const char *text;
    int size;
    bool keep;
};

template <TextKind Kind>
constexpr Escape escapeOf(uchar e)
{
    switch (e) {
    case '\\':
    case ';':
    case ',':
        return {"", 0, true};
    case 'n':
    case 'N':
        if (Kind == TextKind::SummaryOrDescription)
            return {"\n", 1, false};
        if (Kind == TextKind::Location)
            return {", ", 2, false};
        return {"\\", 1, true};
    case 'r':
        if (Kind == TextKind::Location)
            return {", ", 2, false};
        if (Kind == TextKind::Categories)
            return {"\\", 1, true};
        return {"", 0, false};
    default:
        return Kind == TextKind::Categories ? Escape{"\\", 1, true} : Escape{"", 0, true};
    }
}

// The escapes of a value resolved byte by byte, kept in the calendar's store.
// Bytes that are not UTF-8 are kept as they are: QString::fromUtf8 decides
// their replacement characters when the text is read.
template <TextKind Kind>
Utf8Text unescapeText(QByteArrayView v, TextStore &store)
{
    const qsizetype n = v.size();
    const char *src = v.data();
    const char *bs = n > 0 ? static_cast<const char *>(std::memchr(src, '\\', size_t(n))) : nullptr;
    if (!bs)
        return store.keepBytes(v);
    char *out = store.room(n); // no escape grows the text
    qsizetype w = bs - src;
    std::memcpy(out, src, size_t(w));
    for (qsizetype i = w; i < n; ++i) {
        const char c = src[i];
        if (c != '\\') {
            out[w++] = c;
            continue;
        }
        if (i + 1 >= n) {
            if (Kind == TextKind::Categories)
                out[w++] = c;
            break;
        }
        const char e = src[++i];
        const Escape x = escapeOf<Kind>(uchar(e));
        std::memcpy(out + w, x.text, size_t(x.size));
        w += x.size;
        if (x.keep)
            out[w++] = e;
    }
    return store.keep(w);
}

Utf8Text decodeText(QByteArrayView v, TextKind kind, TextStore &store)
{
    switch (kind) {
    case TextKind::Plain: break;
    case TextKind::SummaryOrDescription: return unescapeText<TextKind::SummaryOrDescription>(v, store);
    case TextKind::Location: return unescapeText<TextKind::Location>(v, store);
    case TextKind::Categories: return unescapeText<TextKind::Categories>(v, store);
    }
    return store.keepBytes(v);
}

// A number that UIDs equal but for letter case share (FNV-1a of the case-folded
// UTF-8); different UIDs share one rarely, and are told apart by their text.
quint64 uidKey(QByteArrayView v)
{
    constexpr quint64 kBasis = 14695981039346656037ull, kPrime = 1099511628211ull;
    quint64 h = kBasis;
    for (const char ch : v) {
        const uchar c = uchar(ch);
        if (c >= 0x80) {
            const QByteArray folded = QString::fromUtf8(v).toCaseFolded().toUtf8();
            h = kBasis;
            for (const char f : folded)
                h = (h ^ uchar(f)) * kPrime;
            return h;
        }
        h = (h ^ ((c >= 'A' && c <= 'Z') ? c + 32u : c)) * kPrime;
    }
    return h;
}

inline bool digits(QByteArrayView v, qsizetype from, qsizetype len, int &out)
{
    out = 0;
    for (qsizetype i = from; i < from + len; ++i) {
        const char c = v[i];
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

} // namespace

const ZoneTable *CalendarLineParser::zone(QByteArrayView tzid)
{
    // A calendar names few zones: the recent ones are compared without a key.
    for (const auto &[name, z] : m_recentZones)
        if (name.size() == tzid.size() && std::memcmp(name.constData(), tzid.data(), size_t(tzid.size())) == 0)
            return z;
    const QByteArray key = tzid.toByteArray();
    auto it = m_zones.constFind(key);
    const ZoneTable *z;
    if (it != m_zones.constEnd()) {
        z = it.value();
    } else {
        std::shared_ptr<const ZoneTable> table = ZoneTable::forTzid(QString::fromUtf8(key));
        if (!table)
            table = calendarZone(key.trimmed());
        z = table.get();
        if (table)
            m_cal->zones.push_back(std::move(table));
        m_zones.insert(key, z);
    }
    if (m_recentZones.size() < 16)
        m_recentZones.emplace_back(key, z);
    return z;
}

// The end of an event that lasts a DURATION of days and seconds from start.
static EventTime endAfter(const EventTime &start, qint64 days, qint64 seconds)
{
    EventTime e = start;
    e.wall += days * 86400;
    if (seconds != 0) {
        // The time part is exact time, the days are calendar days. A
        // floating time is taken in the computer's zone, as it is shown.
        std::shared_ptr<const ZoneTable> local;
        const ZoneTable *zone = e.zone;
        if (!zone && !e.isDate) {
            local = ZoneTable::local();
            zone = local.get();
        }
        e.wall = zone ? zone->utcToWall(zone->wallToUtc(e.wall) + seconds) : e.wall + seconds;
    }
    return e;
}

// A TZID the database does not list: a stand-in for the zone of the calendar's
// VTIMEZONE block of that name, wherever in the text that block comes.
std::shared_ptr<const ZoneTable> CalendarLineParser::calendarZone(const QByteArray &tzid)
{
    const auto known = m_pendingZones.constFind(tzid);
    if (known != m_pendingZones.constEnd())
        return known.value();
    std::shared_ptr<ZoneTable> standIn = ZoneTable::fromChanges(tzid, 0, {});
    m_pendingZones.insert(tzid, standIn);
    m_standIns.insert(standIn.get());
    return standIn;
}

// At END:VTIMEZONE. A name the database lists keeps the database's rules; of
// two blocks of one name the first counts.
void CalendarLineParser::zoneBlockRead()
{
    const QByteArray tzid = m_zoneReader.tzid();
    if (tzid.isEmpty() || m_ownZones.contains(tzid) || ZoneTable::forTzid(QString::fromUtf8(tzid)))
        return;
    // Kept as read: its table is made in join(), once the events in it are known.
    if (m_zoneReader.definition().givesOffsets())
        m_ownZones.insert(tzid, std::make_shared<const VTimeZone>(m_zoneReader.definition()));
}

// At the end of a part: a block left open is lost.
void CalendarLineParser::close()
{
    if (m_inEvent) {
        ++m_cal->badEvents; // a block that never ended
        m_inEvent = false;
    }
    if (m_inZone) {
        m_inZone = false;
        zoneBlockRead();
    }
}

static void resolveSeries(ParsedCalendar &cal, const std::vector<quint64> &keys);

std::shared_ptr<ParsedCalendar> CalendarLineParser::join(std::span<CalendarLineParser> parts)
{
    for (CalendarLineParser &p : parts)
        p.close();
    // Each stand-in takes the first block of its name in the text; times in a
    // zone that no block defines are floating.
    QHash<QByteArray, const VTimeZone *> defined;
    for (const CalendarLineParser &p : parts)
        for (auto it = p.m_ownZones.cbegin(); it != p.m_ownZones.cend(); ++it)
            if (!defined.contains(it.key()))
                defined.insert(it.key(), it.value().get());
    // A block's rules are worked out only for a zone that events name, from the
    // year of the earliest time given in it: a file may define hundreds of
    // zones, each with rules from the year 1.
    QHash<QByteArray, int> firstYear;
    for (CalendarLineParser &p : parts) {
        if (p.m_standIns.isEmpty())
            continue;
        QHash<const ZoneTable *, QByteArray> nameOf;
        for (auto it = p.m_pendingZones.cbegin(); it != p.m_pendingZones.cend(); ++it)
            nameOf.insert(it.value().get(), it.key());
        auto note = [&](const EventTime &t) {
            if (!t.zone || !p.m_standIns.contains(t.zone))
                return;
            const int year = civil::civilFromDays(civil::dayOfWall(t.wall)).year;
            auto it = firstYear.find(nameOf.value(t.zone));
            if (it == firstYear.end())
                firstYear.insert(nameOf.value(t.zone), year);
            else
                *it = std::min(*it, year);
        };
        // Not p.m_cal->events: its table of events is made only once joined.
        for (const CalendarEvent &ev : p.m_cal->events.building()) {
            note(ev.start);
            note(ev.end);
            note(ev.recurrenceId);
            for (const EventTime &x : ev.exdates)
                note(x);
            if (ev.more)
                for (const RecurrenceDate &r : ev.more->rdates) {
                    note(r.start);
                    note(r.end);
                }
        }
    }
    QHash<QByteArray, std::shared_ptr<const ZoneTable>> tables;
    for (auto it = firstYear.cbegin(); it != firstYear.cend(); ++it)
        if (const VTimeZone *d = defined.value(it.key()))
            if (std::shared_ptr<const ZoneTable> z = d->zone(it.key(), it.value()))
                tables.insert(it.key(), std::move(z));
    QSet<const ZoneTable *> undefined;
    for (CalendarLineParser &p : parts) {
        for (auto it = p.m_pendingZones.cbegin(); it != p.m_pendingZones.cend(); ++it) {
            if (const std::shared_ptr<const ZoneTable> z = tables.value(it.key()))
                *it.value() = *z;
            else
                undefined.insert(it.value().get());
        }
    }
    auto settle = [&](EventTime &t) {
        if (t.zone && undefined.contains(t.zone))
            t.zone = nullptr;
    };
    ParsedCalendar &cal = *parts.front().m_cal;
    std::vector<quint64> &uidKeys = parts.front().m_uidKeys;
    size_t keyCount = 0;
    for (const CalendarLineParser &p : parts)
        keyCount += p.m_uidKeys.size();
    uidKeys.reserve(keyCount);
    int lineOffset = 0;
    size_t first = 0; // events of the parts before
    for (size_t k = 0; k < parts.size(); ++k) {
        CalendarLineParser &p = parts[k];
        ParsedCalendar &part = *p.m_cal;
        EventList::Part &own = part.events.building();
        if (k > 0 || !undefined.isEmpty()) {
            for (CalendarEvent &ev : own) {
                ev.line += lineOffset;
                if (!undefined.isEmpty()) {
                    settle(ev.start);
                    settle(ev.end);
                    settle(ev.recurrenceId);
                    for (EventTime &x : ev.exdates)
                        settle(x);
                    if (ev.more)
                        for (RecurrenceDate &r : ev.more->rdates) {
                            settle(r.start);
                            settle(r.end);
                        }
                }
            }
        }
        for (const LateEnd &l : p.m_lateEnds) {
            CalendarEvent &ev = own[l.event];
            ev.end = endAfter(ev.start, l.days, l.seconds);
        }
        largeblocks::releaseSpare(own);
        const size_t count = own.size();
        if (k > 0) {
            cal.events.append(std::move(part.events));
            uidKeys.insert(uidKeys.end(), p.m_uidKeys.begin(), p.m_uidKeys.end());
            std::vector<quint64>().swap(p.m_uidKeys);
            for (const int i : part.overrideEvents)
                cal.overrideEvents.push_back(i + int(first));
            cal.badEvents += part.badEvents;
            cal.ruleEvents += part.ruleEvents;
            for (auto &z : part.zones)
                cal.zones.push_back(std::move(z));
            cal.texts.absorb(std::move(part.texts));
        }
        first += count;
        lineOffset += p.m_lineNo;
    }
    cal.events.seal();
    resolveSeries(cal, uidKeys);
    // The own zones' tables not named by any event need not stay, but they are
    // few; the stand-ins stay with the events that point to them.
    std::shared_ptr<ParsedCalendar> result = std::move(parts.front().m_cal);
    for (CalendarLineParser &p : parts) {
        std::vector<quint64>().swap(p.m_uidKeys);
        p.m_cal = std::make_shared<ParsedCalendar>();
        p.m_ownZones.clear();
        p.m_pendingZones.clear();
        p.m_standIns.clear();
        p.m_lateEnds.clear();
        p.m_zones.clear();
        p.m_recentZones.clear();
        p.m_lineNo = 0;
        p.m_bytesSeen = 0;
        p.m_eventsAhead.reset();
        p.m_uidKeysAhead.reset();
    }
    return result;
}

// Some calendar programs export an event twice without RECURRENCE-ID, an older
// and a newer copy of it; shown both, every occurrence of a series would show
// twice. Keeps the newest copy of each UID (the highest SEQUENCE, then the
// later DTSTAMP, then the later in the file) and finds each override's series.
// One pass over a table of the UIDs' keys: no UID is compared as text unless
// its key is shared.
static void resolveSeries(ParsedCalendar &cal, const std::vector<quint64> &keys)
{
    const EventList &events = cal.events;
    cal.supersededEvents.clear();
    cal.overrideSeries.assign(cal.overrideEvents.size(), -1);
    size_t keyed = 0;
    for (const CalendarEvent &ev : events)
        keyed += !ev.uid.isEmpty() && !ev.recurrenceId.present;
    if (keyed < 2 && cal.overrideEvents.empty())
        return;
    int bits = 4;
    while ((size_t(1) << bits) < 2 * keyed)
        ++bits;
    const size_t mask = (size_t(1) << bits) - 1;
    // Each slot an event, -1 when empty; its key is looked up in keys, which
    // keeps the table a quarter of the size of one of keys and events.
    std::vector<int> table;
    table.reserve(mask + 1);
    largeblocks::prefault(table.data(), (mask + 1) * sizeof(int));
    table.assign(mask + 1, -1);
    auto home = [&](quint64 key) { return size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - bits)); };
    auto sameUid = [&](int a, int b) {
        return events[size_t(a)].uid.toString().compare(events[size_t(b)].uid.toString(),
                                                         Qt::CaseInsensitive) == 0;
    };
    auto newer = [&](int a, int b) { // a comes later in the file than b
        const CalendarEvent &x = events[size_t(a)], &y = events[size_t(b)];
        if (x.sequence != y.sequence)
            return x.sequence > y.sequence;
        return x.stamp >= y.stamp;
    };
    for (int i = 0; i < int(events.size()); ++i) {
        const CalendarEvent &ev = events[size_t(i)];
        if (ev.uid.isEmpty() || ev.recurrenceId.present)
            continue;
        const quint64 key = keys[size_t(i)];
        for (size_t s = home(key);; s = (s + 1) & mask) {
            int &slot = table[s];
            if (slot < 0) {
                slot = i;
                break;
            }
            if (keys[size_t(slot)] == key && sameUid(slot, i)) {
                if (newer(i, slot)) {
                    cal.supersededEvents.push_back(slot);
                    slot = i;
                } else {
                    cal.supersededEvents.push_back(i);
                }
                break;
            }
        }
    }
    std::sort(cal.supersededEvents.begin(), cal.supersededEvents.end());
    for (size_t k = 0; k < cal.overrideEvents.size(); ++k) {
        const int o = cal.overrideEvents[k];
        const quint64 key = keys[size_t(o)];
        for (size_t s = home(key); table[s] >= 0; s = (s + 1) & mask) {
            if (keys[size_t(table[s])] == key && sameUid(table[s], o)) {
                cal.overrideSeries[k] = table[s];
                break;
            }
        }
    }
}

void SeriesPartsDelete::operator()(SeriesParts *parts) const
{
    delete parts;
}

// UTC's table lives as long as the process: its address is taken once, not a
// reference per value, whose count all threads would share.
static const ZoneTable *utcZone()
{
    static const ZoneTable *const zone = ZoneTable::utc().get();
    return zone;
}

// A DTSTART, DTEND, RECURRENCE-ID or EXDATE value: "Z" marks UTC, a TZID names
// the zone, a date alone stands for 12:00:00 of its day and has no zone.
bool CalendarLineParser::dateValue(QByteArrayView raw, QByteArrayView params, EventTime &out)
{
    const QByteArrayView v = trimmed(raw);
    const bool utc = !v.isEmpty() && (v.back() == 'Z' || v.back() == 'z');
    DateFields f;
    bool isDate = false;
    int y, mo, d, h, mi, s;
    if (v.size() == 8 && digits(v, 0, 4, y) && digits(v, 4, 2, mo) && digits(v, 6, 2, d)) {
        f = {y, mo, d, 12, 0, 0};
        isDate = true;
    } else if ((v.size() == 15 || (v.size() == 16 && utc)) && (v[8] == 'T' || v[8] == 't')
               && digits(v, 0, 4, y) && digits(v, 4, 2, mo) && digits(v, 6, 2, d)
               && digits(v, 9, 2, h) && digits(v, 11, 2, mi) && digits(v, 13, 2, s)) {
        f = {y, mo, d, h, mi, s};
    } else {
        // Any other form: cut at the first "Z", drop every "T", complete a date
        // alone to noon, then read it as a date text.
        QString t = QString::fromUtf8(v);
        const qsizetype z = t.indexOf(u'Z', 0, Qt::CaseInsensitive);
        if (z >= 0)
            t.truncate(z);
        t.remove(QChar(u'T'), Qt::CaseInsensitive);
        if (t.size() == 8) {
            t += QLatin1String("120000");
            isDate = true;
        }
        if (!parseDateText(t, f))
            return false;
    }
    if (!validDateFields(f))
        return false;
    out.wall = wallSeconds(f);
    out.isDate = isDate;
    out.present = true;
    out.zone = nullptr;
    if (!isDate) {
        if (utc)
            out.zone = utcZone();
        else if (!params.isEmpty()) {
            const QByteArrayView tzid = paramValue<"TZID">(params);
            if (!tzid.isEmpty())
                out.zone = zone(tzid);
        }
    }
    return true;
}

// ATTENDEE: the CN parameter (quoted or not) gives the name, an EMAIL parameter
// adds " (address)"; the calendar address after the ":" is not part of it.
void CalendarLineParser::attendee(QByteArrayView params)
{
    // Collected as UTF-8 for the whole block; made a text once at its end.
    if (m_hasAttendees)
        m_attendees.append(", ");
    const size_t own = m_attendees.size();
    auto add = [this](QByteArrayView v) { m_attendees.append(v.data(), size_t(v.size())); };
    forEachParam(params, [&](QByteArrayView k, QByteArrayView v) {
        if (is<"CN">(k)) {
            if (m_attendees.size() > own)
                m_attendees.append(", ");
            add(v);
        } else if (is<"EMAIL">(k)) {
            m_attendees.append(" (");
            add(v);
            m_attendees.push_back(')');
        }
    });
    // This attendee's text, trimmed.
    const QByteArrayView text(m_attendees.data() + own, qsizetype(m_attendees.size() - own));
    const QByteArrayView t = trimmed(text);
    if (t.size() != text.size()) {
        const std::string copy(t.data(), size_t(t.size()));
        m_attendees.resize(own);
        m_attendees.append(copy);
    }
    m_hasAttendees = true;
}

// Beyond any calendar: ten thousand years.
constexpr qint64 kMaxDurationDays = 3660000;

// An RFC 5545 duration: [+|-]P followed by weeks, or by days and a time part.
bool parseDuration(QByteArrayView raw, qint64 &days, qint64 &seconds)
{
    const QByteArrayView v = trimmed(raw);
    qsizetype i = 0;
    int sign = 1;
    if (i < v.size() && (v[i] == '+' || v[i] == '-'))
        sign = v[i++] == '-' ? -1 : 1;
    if (i >= v.size() || (v[i] != 'P' && v[i] != 'p'))
        return false;
    ++i;
    days = 0;
    seconds = 0;
    bool inTime = false, any = false;
    while (i < v.size()) {
        char c = v[i];
        if (c == 'T' || c == 't') {
            if (inTime)
                return false;
            inTime = true;
            ++i;
            continue;
        }
        qint64 n = 0;
        int nd = 0;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
            if (++nd > 9)
                return false; // beyond any calendar
            n = n * 10 + (v[i++] - '0');
        }
        if (nd == 0 || i >= v.size())
            return false;
        const char unit = char(v[i++] & ~0x20);
        if (!inTime && unit == 'W')
            days += 7 * n;
        else if (!inTime && unit == 'D')
            days += n;
        else if (inTime && unit == 'H')
            seconds += 3600 * n;
        else if (inTime && unit == 'M')
            seconds += 60 * n;
        else if (inTime && unit == 'S')
            seconds += n;
        else
            return false;
        // Checked at each step: a long list of parts must not overflow the sums.
        if (days > kMaxDurationDays || seconds > kMaxDurationDays * 86400)
            return false;
        any = true;
    }
    if (!any)
        return false;
    days *= sign;
    seconds *= sign;
    return true;
}

void CalendarLineParser::property(QByteArrayView line)
{
    Property p;
    if (!splitProperty(line, p))
        return;
    switch (p.which) {
    case Prop::Uid:
        m_ev.uid = m_cal->texts.keepBytes(p.value);
        m_uidKey = uidKey(p.value);
        return;
    case Prop::DtStamp: {
        EventTime t;
        if (dateValue(p.value, {}, t))
            m_ev.stamp = t.wall;
        return; // only ever compared: a broken one counts as none
    }
    case Prop::Sequence: {
        const QByteArrayView v = trimmed(p.value);
        int n = 0;
        if (v.size() <= 9 && digits(v, 0, v.size(), n))
            m_ev.sequence = n;
        return;
    }
    case Prop::DtEnd:
        if (!dateValue(p.value, p.params, m_ev.end))
            m_bad = true;
        return;
    case Prop::RRule:
        // The set is the union of every rule's starts: a rule after the
        // first adds to it.
        if (m_ev.hasRrule && !m_ev.rrule.isEmpty()) {
            if (!trimmed(p.value).isEmpty())
                m_moreRules.push_back(trimmed(p.value).toByteArray());
            return;
        }
        m_ev.rrule = m_cal->texts.keepBytes(trimmed(p.value));
        m_ev.hasRrule = true;
        return;
    case Prop::ExDate:
        forEachValue(p.value, [&](QByteArrayView one) {
            EventTime t;
            if (dateValue(one, p.params, t))
                m_ev.exdates.push_back(t);
            else
                m_bad = true;
        });
        return;
    case Prop::RDate:
        forEachValue(p.value, [&](QByteArrayView one) {
            RecurrenceDate r;
            const qsizetype slash = one.indexOf('/');
            bool ok = dateValue(slash < 0 ? one : one.first(slash), p.params, r.start);
            if (ok && slash >= 0) {
                // A PERIOD: its own end, or its own duration.
                const QByteArrayView rest = trimmed(one.sliced(slash + 1));
                const bool isLength = !rest.isEmpty()
                    && (rest[0] == 'P' || rest[0] == 'p' || rest[0] == '+' || rest[0] == '-');
                ok = isLength ? parseDuration(rest, r.length.days, r.length.seconds)
                              : dateValue(rest, p.params, r.end);
                r.hasLength = isLength;
            }
            if (ok)
                seriesParts().rdates.push_back(r);
            else
                m_bad = true;
        });
        return;
    case Prop::DtStart:
        if (!dateValue(p.value, p.params, m_ev.start))
            m_bad = true;
        return;
    case Prop::Summary:
        if (!isMissingValue(p.value))
            m_ev.summary = decodeText(trimmed(p.value), TextKind::SummaryOrDescription, m_cal->texts);
        return;
    case Prop::Location:
        if (!isMissingValue(p.value))
            m_ev.location = decodeText(p.value, TextKind::Location, m_cal->texts);
        return;
    case Prop::Attendee:
        attendee(p.params);
        return;
    case Prop::Duration:
        m_duration = p.value.toByteArray(); // the line goes, the block stays
        m_hasDuration = true;
        return;
    case Prop::Categories:
        if (!isMissingValue(p.value))
            m_ev.categories = decodeText(p.value, TextKind::Categories, m_cal->texts);
        return;
    case Prop::Description:
        if (!isMissingValue(p.value))
            m_ev.description = decodeText(trimmed(p.value), TextKind::SummaryOrDescription, m_cal->texts);
        return;
    case Prop::RecurrenceId:
        if (!dateValue(p.value, p.params, m_ev.recurrenceId))
            m_bad = true;
        m_ev.thisAndFuture = is<"THISANDFUTURE">(trimmed(paramValue<"RANGE">(p.params)));
        return;
    case Prop::Other:
        return;
    }
}

void CalendarLineParser::finish()
{
    if (!m_bad && !m_ev.end.present && m_hasDuration && m_ev.start.present) {
        qint64 days = 0, secs = 0;
        if (!parseDuration(m_duration, days, secs)) {
            m_bad = true;
        } else {
            m_ev.end = endAfter(m_ev.start, days, secs);
            // Each instance of a series ends by the same nominal duration.
            seriesParts().duration = {days, secs};
            seriesParts().hasDuration = true;
            if (secs != 0 && m_ev.start.zone && m_standIns.contains(m_ev.start.zone))
                m_lateEnds.push_back({m_cal->events.building().size(), days, secs});
        }
    }
    // A block without a start has nothing to place in time: it is not
    // readable either.
    if (m_bad || !m_ev.start.present) {
        ++m_cal->badEvents;
        if (!m_lateEnds.empty() && m_lateEnds.back().event == m_cal->events.building().size())
            m_lateEnds.pop_back();
        return;
    }
    if (m_hasAttendees)
        m_ev.attendees = decodeText(QByteArrayView(m_attendees.data(), qsizetype(m_attendees.size())),
                                    TextKind::Plain, m_cal->texts);
    if (m_ev.hasRrule && !m_ev.rrule.isEmpty()) {
        seriesParts().rule = readEventRule(m_ev.rrule.toString());
        ++m_cal->ruleEvents;
    }
    if (!m_moreRules.empty()) {
        for (const QByteArray &text : m_moreRules)
            seriesParts().moreRules.push_back(readEventRule(QString::fromUtf8(text)));
        m_moreRules.clear();
    }
    if (m_ev.recurrenceId.present && !m_ev.uid.isEmpty())
        m_cal->overrideEvents.push_back(int(m_cal->events.building().size()));
    m_uidKeys.push_back(m_ev.uid.isEmpty() ? 0 : m_uidKey);
    m_uidKeysAhead(m_uidKeys);
    EventList::Part &events = m_cal->events.building();
    if (events.size() == events.capacity())
        reserveEvents(events);
    events.push_back(std::move(m_ev));
    m_eventsAhead(events);
}

CalendarLineParser::CalendarLineParser() : m_cal(std::make_shared<ParsedCalendar>()) {}

void CalendarLineParser::line(QByteArrayView line)
{
    ++m_lineNo;
    m_bytesSeen += line.size() + 2;
    if (m_inZone) {
        // A VTIMEZONE block runs to its END line; an event that begins
        // before it ends it all the same.
        const bool eventBegins = line.size() == 12 && is<"BEGIN:VEVENT">(line);
        if (!eventBegins && m_zoneReader.line(line))
            return;
        m_inZone = false;
        zoneBlockRead();
        if (!eventBegins)
            return;
    }
    if (line.size() == 12 && is<"BEGIN:VEVENT">(line)) {
        if (m_inEvent)
            ++m_cal->badEvents; // the block before never ended
        m_ev = CalendarEvent();
        m_ev.line = m_lineNo;
        m_uidKey = 0;
        m_bad = false;
        m_hasDuration = false;
        if (!m_moreRules.empty()) // of a block that never ended
            m_moreRules.clear();
        m_hasAttendees = false;
        m_attendees.clear();
        m_inEvent = m_outsideAlarm = true;
    } else if (line.size() == 12 && is<"BEGIN:VALARM">(line)) {
        m_outsideAlarm = false;
    } else if (line.size() == 10 && is<"END:VALARM">(line)) {
        m_outsideAlarm = true;
    } else if (!m_inEvent) {
        if (line.size() == 15 && is<"BEGIN:VTIMEZONE">(line)) {
            m_zoneReader.begin();
            m_inZone = true;
        }
    } else if (!m_outsideAlarm) {
        return;
    } else if (line.size() == 10 && is<"END:VEVENT">(line)) {
        m_inEvent = false;
        finish();
    } else {
        property(line);
    }
}

void CalendarLineParser::expectBytes(qint64 bytes, bool wholeText)
{
    m_expectedBytes = std::max<qint64>(bytes, 0);
    m_wholeText = wholeText;
}

// Growing a list of a hundred thousand events moves every one of them again
// and again into fresh memory, which is much of the reading's cost. So the
// list is made as long as the text's events need, estimated from the bytes
// per event read so far (calendars differ from 300 bytes to several KB per
// event), with an eighth more for texts that change along the way. Room never
// written takes no memory.
void CalendarLineParser::reserveEvents(EventList::Part &events)
{
    const size_t have = events.size();
    size_t want = std::max<size_t>(2 * have, 64);
    if (m_expectedBytes > m_bytesSeen && m_bytesSeen > 0 && have > 0) {
        const double perByte = double(have) / double(m_bytesSeen);
        const double estimate = perByte * double(m_expectedBytes) * 1.125 + 16;
        want = std::max(want, size_t(std::min(estimate, 50e6)));
        if (have < 64 && m_bytesSeen < 32768)
            want = std::min<size_t>(want, 256); // too few seen to tell
    }
    // A whole calendar's list of a quarter of a 2 MB page or more fills the
    // page, which comes at once (the faults of its 4 KB pages cost more than
    // the room left over). Not the list of a part: the parts of one file
    // would leave that room over in each of their pages.
    constexpr size_t kPageEvents = largeblocks::kPage / sizeof(CalendarEvent);
    if (m_wholeText && want >= kPageEvents / 4 && want < kPageEvents)
        want = kPageEvents;
    events.reserve(want);
    m_uidKeys.reserve(want);
}

std::shared_ptr<ParsedCalendar> CalendarLineParser::take()
{
    return join(std::span(this, 1));
}

std::shared_ptr<ParsedCalendar> parseCalendarText(const QByteArray &unfolded)
{
    CalendarLineParser parser;
    parser.expectBytes(unfolded.size());
    const char *d = unfolded.constData();
    const qsizetype n = unfolded.size();
    qsizetype r = 0;
    while (r < n) {
        const char *lf = static_cast<const char *>(std::memchr(d + r, '\n', size_t(n - r)));
        const qsizetype e = lf ? lf - d : n;
        parser.line(QByteArrayView(d + r, e - r));
        r = e + 1;
    }
    return parser.take();
}
