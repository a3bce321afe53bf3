// Occurrences in the date range: the range test, the recurrence expansion with
// EXDATEs, the conversion to local time and the RECURRENCE-ID overrides.
#include "import/DateText.h"
#include "import/Expansion.h"
#include "import/IcsImport.h"
#include "import/ZoneTable.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <unordered_set>

namespace {

struct Clock {
    const ZoneTable *local;
    // Local wall time of a value: converted from its zone, or as written.
    qint64 toLocal(const EventTime &t) const
    {
        return t.zone ? local->utcToWall(t.zone->wallToUtc(t.wall)) : t.wall;
    }
    qint64 toUtc(const EventTime &t) const
    {
        return t.zone ? t.zone->wallToUtc(t.wall) : local->wallToUtc(t.wall);
    }
};

// A list of more rows than anyone can read is a broken rule (a series of every
// minute for decades), not a calendar: such an event counts as unreadable, and
// the whole list stays within memory.
constexpr size_t kMaxOccurrencesPerEvent = 1'000'000;
constexpr size_t kMaxOccurrences = 8'000'000;

inline qint64 dayOf(qint64 wall) { return wall >= 0 ? wall / 86400 : (wall - 86399) / 86400; }

struct OverrideKey {
    QString uid; // case-folded
    qint64 start;
    bool operator==(const OverrideKey &o) const { return start == o.start && uid == o.uid; }
};
inline size_t qHash(const OverrideKey &k, size_t seed = 0) { return qHashMulti(seed, k.uid, k.start); }

struct ViewHash {
    size_t operator()(QStringView v) const { return qHash(v); }
};

// The case-folded form of an ASCII text (only A..Z change); false for any other
// text, which needs the full folding.
bool asciiFolded(const QString &text, std::vector<char16_t> &out)
{
    out.resize(size_t(text.size()));
    const QChar *s = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c >= 0x80)
            return false;
        out[size_t(i)] = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    }
    return true;
}

} // namespace

std::vector<Occurrence> collectOccurrences(const ParsedCalendar &cal, const QDate &from,
                                           const QDate &to, int *skipped)
{
    const std::shared_ptr<const ZoneTable> localZone = ZoneTable::local();
    const Clock clock{localZone.get()};
    const qint64 lower = wallOfDate(from);
    const qint64 upper = wallOfDate(to, 23, 59, 59);
    int failed = 0;

    // Every override counts, also one outside the range: an instance moved to
    // another day still takes its place in the series away.
    QSet<OverrideKey> overrides;
    for (const int i : cal.overrideEvents) {
        const CalendarEvent &ev = cal.events[size_t(i)];
        overrides.insert({ev.uid.toCaseFolded(), clock.toLocal(ev.recurrenceId)});
    }
    // Only entries whose UID some override names can lose an occurrence. An
    // entry without a UID is never matched; an override is never removed.
    std::vector<QString> namedUids;
    namedUids.reserve(size_t(overrides.size()));
    for (const OverrideKey &k : std::as_const(overrides))
        namedUids.push_back(k.uid);
    const std::unordered_set<QStringView, ViewHash> named(namedUids.begin(), namedUids.end());
    std::vector<Occurrence> out;
    std::vector<char16_t> buffer;
    QString folded;
    // Removes the overridden ones among out[from..]: the occurrences of event ev.
    auto removeOverridden = [&](const CalendarEvent &ev, size_t from) {
        if (named.empty() || ev.recurrenceId.present || ev.uid.isEmpty())
            return;
        // Most UIDs are ASCII: folded on the stack, made a text only when named.
        if (asciiFolded(ev.uid, buffer)) {
            const QStringView key(buffer.data(), qsizetype(buffer.size()));
            if (!named.count(key))
                return;
            folded = key.toString();
        } else {
            folded = ev.uid.toCaseFolded();
            if (!named.count(QStringView(folded)))
                return;
        }
        out.erase(std::remove_if(out.begin() + qsizetype(from), out.end(),
                                 [&](const Occurrence &o) { return overrides.contains({folded, o.start}); }),
                  out.end());
    };

    std::vector<qint64> exact;
    std::vector<qint64> days;
    // The length the list would have with no override applied yet: the bound on
    // the whole list counts those too.
    size_t unfiltered = 0;
    const int count = int(cal.events.size());
    for (int i = 0; i < count; ++i) {
        const CalendarEvent &ev = cal.events[size_t(i)];
        const qint64 start = clock.toLocal(ev.start);
        if (start > upper)
            continue;
        Occurrence o;
        o.event = i;
        o.hasEnd = ev.end.present;
        const qint64 duration = o.hasEnd ? clock.toUtc(ev.end) - clock.toUtc(ev.start) : 0;
        if (!ev.hasRrule) {
            o.start = start;
            if (o.hasEnd) {
                o.end = clock.toLocal(ev.end);
                if (o.end < lower)
                    continue;
            } else if (start < lower) {
                continue; // an event without an end lasts no longer than its start
            }
            const size_t before = out.size();
            out.push_back(o);
            ++unfiltered;
            removeOverridden(ev, before);
            continue;
        }
        if (ev.rrule.isEmpty())
            continue;
        const ZoneTable *zone = ev.start.zone;
        const qint64 endWall = zone ? zone->utcToWall(localZone->wallToUtc(upper)) : upper;
        std::vector<qint64> starts;
        try {
            const ZoneTable *untilZone = zone ? zone : localZone.get();
            starts = expandRuleStarts(ev.start.wall, endWall, ev.rrule,
                                      [untilZone](qint64 utc) { return untilZone->utcToWall(utc); });
        } catch (...) {
            ++failed;
            continue;
        }
        exact.clear();
        days.clear();
        for (const EventTime &x : ev.exdates) {
            if (x.isDate)
                days.push_back(dayOf(x.wall));
            else
                exact.push_back(clock.toLocal(x));
        }
        // A series of dates lasts whole calendar days in every copy, also over a
        // change to or from daylight saving time.
        const bool wholeDays = ev.start.isDate && ev.end.present && ev.end.isDate;
        const qint64 nominal = ev.end.wall - ev.start.wall;
        const size_t before = out.size();
        for (const qint64 w : starts) {
            // A date alone excludes that day of the series' own calendar.
            if (!days.empty() && std::find(days.begin(), days.end(), dayOf(w)) != days.end())
                continue;
            const qint64 utc = zone ? zone->wallToUtc(w) : localZone->wallToUtc(w);
            const qint64 s = zone ? localZone->utcToWall(utc) : w;
            if (s < lower || s > upper)
                continue;
            if (!exact.empty() && std::find(exact.begin(), exact.end(), s) != exact.end())
                continue;
            o.start = s;
            if (o.hasEnd)
                o.end = wholeDays ? s + nominal : localZone->utcToWall(utc + duration);
            out.push_back(o);
        }
        const size_t added = out.size() - before;
        unfiltered += added;
        if (added > kMaxOccurrencesPerEvent || unfiltered > kMaxOccurrences) {
            out.resize(before);
            unfiltered -= added;
            ++failed;
            continue;
        }
        removeOverridden(ev, before);
    }
    // The list is kept with the events for later runs. Its spare capacity is
    // never touched, so it takes no memory; a copy to shed it would briefly
    // take the list twice, at the import's peak.
    if (skipped)
        *skipped = failed;
    return out;
}

qint64 eventDuration(const CalendarEvent &ev, const ZoneTable &local)
{
    if (!ev.end.present)
        return 0;
    const Clock clock{&local};
    return clock.toUtc(ev.end) - clock.toUtc(ev.start);
}
