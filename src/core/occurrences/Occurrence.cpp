// Occurrences in the date range: the range test, the recurrence expansion with
// EXDATEs, the conversion to local time and the RECURRENCE-ID overrides.
#include "core/ics/DateText.h"
#include "core/ics/Expansion.h"
#include "core/occurrences/Occurrence.h"
#include "core/ics/CalendarEvent.h"
#include "core/ics/ParsedCalendar.h"
#include "core/ics/ZoneTable.h"
#include "core/recurrence/CivilDate.h"

#include <QHash>
#include <QSet>

#include <algorithm>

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

// Whether an EXDATE of the series takes the instance that starts at t away, as
// the expansion below tests its starts: a date alone the day in the series'
// own zone, a time the same moment.
bool excludedByExdate(const CalendarEvent &series, const EventTime &t, const Clock &clock)
{
    if (series.exdates.empty())
        return false;
    const ZoneTable *zone = series.start.zone;
    const qint64 local = clock.toLocal(t);
    const qint64 own = t.zone == zone ? t.wall : zone ? zone->utcToWall(clock.toUtc(t)) : local;
    for (const EventTime &x : series.exdates)
        if (x.isDate ? civil::dayOfWall(x.wall) == civil::dayOfWall(own) : clock.toLocal(x) == local)
            return true;
    return false;
}

// An overridden start of the series that is event `series`.
struct OverrideKey {
    int series;
    qint64 start;
    bool operator==(const OverrideKey &o) const { return start == o.start && series == o.series; }
};
inline size_t qHash(const OverrideKey &k, size_t seed = 0) { return qHashMulti(seed, k.series, k.start); }

} // namespace

OccurrenceList collectOccurrences(const ParsedCalendar &cal, const QDate &from,
                                  const QDate &to, int *skipped, int *cutShort,
                                  qint64 *periodsVisited)
{
    const std::shared_ptr<const ZoneTable> localZone = ZoneTable::local();
    const Clock clock{localZone.get()};
    const qint64 lower = wallOfDate(from);
    const qint64 upper = wallOfDate(to, 23, 59, 59);
    int failed = 0;
    int givenUp = 0;
    qint64 steps = 0;

    // Every override counts, also one outside the range: an instance moved to
    // another day still takes its place in the series away. Only the series of
    // an override (the one event without RECURRENCE-ID that has its UID) can
    // lose an occurrence; an override is never removed. An override of an
    // instance that its series excludes by EXDATE (the series changed after
    // the override was written) is not shown.
    QSet<OverrideKey> overrides;
    std::vector<int> seriesWithOverrides, droppedOverrides;
    for (size_t k = 0; k < cal.overrideEvents.size(); ++k) {
        const int series = cal.overrideSeries[k];
        if (series < 0)
            continue;
        const CalendarEvent &ev = cal.events[size_t(cal.overrideEvents[k])];
        const CalendarEvent &master = cal.events[size_t(series)];
        if (excludedByExdate(master, ev.recurrenceId, clock)) {
            droppedOverrides.push_back(cal.overrideEvents[k]);
            continue;
        }
        seriesWithOverrides.push_back(series);
        overrides.insert({series, clock.toLocal(ev.recurrenceId)});
    }
    std::sort(seriesWithOverrides.begin(), seriesWithOverrides.end());
    // Events that no row comes from, ascending.
    std::vector<int> hidden = droppedOverrides;
    hidden.insert(hidden.end(), cal.supersededEvents.begin(), cal.supersededEvents.end());
    std::sort(hidden.begin(), hidden.end());
    auto nextHidden = hidden.cbegin();
    auto nextSeries = seriesWithOverrides.cbegin();
    OccurrenceList out;
    // At least one row per event, and a few dozen per rule, in most ranges that
    // are read whole; room never written takes no memory, while growing moves
    // every row again. Its pages are made present just ahead of the rows.
    out.reserve(std::max(2 * cal.events.size(), cal.events.size() + 32 * cal.ruleEvents) + 64);
    largeblocks::PagesAhead outAhead;
    // Removes the overridden ones among out[first..]: the occurrences of event i.
    auto removeOverridden = [&](int i, size_t first) {
        while (nextSeries != seriesWithOverrides.cend() && *nextSeries < i)
            ++nextSeries;
        if (nextSeries == seriesWithOverrides.cend() || *nextSeries != i)
            return;
        out.erase(std::remove_if(out.begin() + qsizetype(first), out.end(),
                                 [&](const Occurrence &o) { return overrides.contains({i, o.start}); }),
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
        if (nextHidden != hidden.cend() && *nextHidden == i) {
            while (nextHidden != hidden.cend() && *nextHidden == i)
                ++nextHidden;
            continue;
        }
        const qint64 start = clock.toLocal(ev.start);
        if (start > upper)
            continue;
        Occurrence o;
        o.event = i;
        o.hasEnd = ev.end.present;
        const qint64 duration = o.hasEnd ? clock.toUtc(ev.end) - clock.toUtc(ev.start) : 0;
        // An empty rule, as some holiday calendars publish it, and an override
        // that carries a copy of its series' rule are single events.
        if (!ev.hasRrule || ev.rrule.isEmpty() || ev.recurrenceId.present) {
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
            outAhead(out);
            ++unfiltered;
            removeOverridden(i, before);
            continue;
        }
        const ZoneTable *zone = ev.start.zone;
        auto inZone = [&](qint64 wall) { return zone ? zone->utcToWall(localZone->wallToUtc(wall)) : wall; };
        std::vector<qint64> starts;
        try {
            const ZoneTable *untilZone = zone ? zone : localZone.get();
            const auto readNow = ev.parsedRule ? nullptr : readEventRule(ev.rrule.toString());
            // Every EXDATE may take one start away before the row limit is reached.
            // The list's own limit is the tighter one once it is nearly full:
            // an event it would drop anyway stops as soon as that is sure, and
            // once it is full, every later series stops at its first start in
            // the range. Not with a date EXDATE, which can take a whole day's
            // starts away.
            size_t room = kMaxOccurrencesPerEvent;
            const bool dateExdate = std::any_of(ev.exdates.begin(), ev.exdates.end(),
                                                [](const EventTime &x) { return x.isDate; });
            if (!dateExdate)
                room = std::min(room, kMaxOccurrences - std::min(unfiltered, kMaxOccurrences));
            SeriesStarts series = expandEventRule(
                ev.parsedRule ? *ev.parsedRule : *readNow, ev.start.wall, inZone(lower),
                inZone(upper), room + ev.exdates.size(),
                [untilZone](qint64 utc) { return untilZone->utcToWall(utc); });
            steps += series.periodsVisited;
            if (series.tooMany || series.cutShort) {
                ++failed;
                givenUp += series.cutShort;
                continue;
            }
            starts = std::move(series.starts);
        } catch (...) {
            ++failed;
            continue;
        }
        exact.clear();
        days.clear();
        for (const EventTime &x : ev.exdates) {
            if (x.isDate)
                days.push_back(civil::dayOfWall(x.wall));
            else
                exact.push_back(clock.toLocal(x));
        }
        // Sorted, so that a long list costs a search per start.
        std::sort(days.begin(), days.end());
        std::sort(exact.begin(), exact.end());
        // A series of dates lasts whole calendar days in every copy, also over a
        // change to or from daylight saving time.
        const bool wholeDays = ev.start.isDate && ev.end.present && ev.end.isDate;
        const qint64 nominal = ev.end.wall - ev.start.wall;
        const size_t before = out.size();
        for (const qint64 w : starts) {
            // A date alone excludes that day of the series' own calendar.
            if (!days.empty() && std::binary_search(days.begin(), days.end(), civil::dayOfWall(w)))
                continue;
            const qint64 utc = zone ? zone->wallToUtc(w) : localZone->wallToUtc(w);
            const qint64 s = zone ? localZone->utcToWall(utc) : w;
            if (s < lower || s > upper)
                continue;
            if (!exact.empty() && std::binary_search(exact.begin(), exact.end(), s))
                continue;
            o.start = s;
            if (o.hasEnd)
                o.end = wholeDays ? s + nominal : localZone->utcToWall(utc + duration);
            out.push_back(o);
            outAhead(out);
        }
        const size_t added = out.size() - before;
        unfiltered += added;
        if (added > kMaxOccurrencesPerEvent || unfiltered > kMaxOccurrences) {
            out.resize(before);
            unfiltered -= added;
            ++failed;
            continue;
        }
        removeOverridden(i, before);
    }
    // The list is kept with the events for later runs. Its spare capacity is
    // never touched, so it takes no memory; a copy to shed it would briefly
    // take the list twice, at the import's peak.
    if (skipped)
        *skipped = failed;
    if (cutShort)
        *cutShort = givenUp;
    if (periodsVisited)
        *periodsVisited = steps;
    return out;
}

qint64 eventDuration(const CalendarEvent &ev, const ZoneTable &local)
{
    if (!ev.end.present)
        return 0;
    const Clock clock{&local};
    return clock.toUtc(ev.end) - clock.toUtc(ev.start);
}
