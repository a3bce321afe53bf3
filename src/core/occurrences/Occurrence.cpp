// Occurrences in the date range: the range test, the recurrence expansion with
// EXDATEs, the conversion to local time and the RECURRENCE-ID overrides.
#include "core/ics/DateText.h"
#include "core/ics/EventSeries.h"
#include "core/occurrences/Occurrence.h"
#include "core/ics/CalendarEvent.h"
#include "core/ics/ParsedCalendar.h"
#include "core/ics/ZoneTable.h"
#include "core/recurrence/CivilDate.h"
#include "core/recurrence/RuleExpansion.h"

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

// The EXDATEs of a series, as both its starts and the instances its overrides
// replace are tested against them: a date alone takes that day of the series'
// own calendar away, a time the same moment. Sorted, so that a long list costs
// a search per start.
class Exclusions {
public:
    Exclusions(const CalendarEvent &series, const Clock &clock)
    {
        for (const EventTime &x : series.exdates) {
            if (x.isDate)
                m_days.push_back(civil::dayOfWall(x.wall));
            else
                m_moments.push_back(clock.toLocal(x));
        }
        std::sort(m_days.begin(), m_days.end());
        std::sort(m_moments.begin(), m_moments.end());
    }
    /// Whether an instance is taken away that starts at own in the series' zone
    /// and at local in the computer's.
    bool excludes(qint64 own, qint64 local) const
    {
        return (!m_days.empty() && std::binary_search(m_days.begin(), m_days.end(), civil::dayOfWall(own)))
            || (!m_moments.empty() && std::binary_search(m_moments.begin(), m_moments.end(), local));
    }

private:
    std::vector<qint64> m_days;
    std::vector<qint64> m_moments;
};

// An overridden start of the series that is event `series`.
struct OverrideKey {
    int series;
    qint64 start;
    bool operator==(const OverrideKey &o) const { return start == o.start && series == o.series; }
};
inline size_t qHash(const OverrideKey &k, size_t seed = 0) { return qHashMulti(seed, k.series, k.start); }

// The starts the overrides take from their series, and the events no row comes
// from.
struct OverrideIndex {
    QSet<OverrideKey> starts;
    std::vector<int> series; // series with an override, ascending
    std::vector<int> hidden; // ascending
};

// Every override counts, also one outside the range: an instance moved to
// another day still takes its place in the series away. Only the series of an
// override (the one event without RECURRENCE-ID that has its UID) can lose an
// occurrence; an override is never removed. An override of an instance that
// its series excludes by EXDATE (the series changed after the override was
// written) is not shown.
OverrideIndex indexOverrides(const ParsedCalendar &cal, const Clock &clock)
{
    OverrideIndex index;
    index.hidden = cal.supersededEvents;
    for (size_t k = 0; k < cal.overrideEvents.size(); ++k) {
        const int series = cal.overrideSeries[k];
        if (series < 0)
            continue;
        const CalendarEvent &ev = cal.events[size_t(cal.overrideEvents[k])];
        const CalendarEvent &master = cal.events[size_t(series)];
        const EventTime &replaced = ev.recurrenceId;
        const qint64 local = clock.toLocal(replaced);
        if (!master.exdates.empty()) {
            const ZoneTable *zone = master.start.zone;
            const qint64 own = replaced.zone == zone ? replaced.wall
                : zone ? zone->utcToWall(clock.toUtc(replaced)) : local;
            if (Exclusions(master, clock).excludes(own, local)) {
                index.hidden.push_back(cal.overrideEvents[k]);
                continue;
            }
        }
        index.series.push_back(series);
        index.starts.insert({series, local});
    }
    std::sort(index.series.begin(), index.series.end());
    std::sort(index.hidden.begin(), index.hidden.end());
    return index;
}

// Gathers the occurrences event by event, in event order.
class Collector {
public:
    Collector(const ParsedCalendar &cal, const QDate &from, const QDate &to)
        : m_cal(cal), m_localZone(ZoneTable::local()), m_clock{m_localZone.get()},
          m_lower(wallOfDate(from)), m_upper(wallOfDate(to, 23, 59, 59)),
          m_overrides(indexOverrides(cal, m_clock)),
          m_nextHidden(m_overrides.hidden.cbegin()), m_nextSeries(m_overrides.series.cbegin())
    {
        // At least one row per event, and a few dozen per rule, in most ranges
        // that are read whole; room never written takes no memory, while
        // growing moves every row again. Its pages are made present just ahead
        // of the rows.
        out.reserve(std::max(2 * cal.events.size(), cal.events.size() + 32 * cal.ruleEvents) + 64);
    }

    void add(int i)
    {
        if (m_nextHidden != m_overrides.hidden.cend() && *m_nextHidden == i) {
            while (m_nextHidden != m_overrides.hidden.cend() && *m_nextHidden == i)
                ++m_nextHidden;
            return;
        }
        const CalendarEvent &ev = m_cal.events[size_t(i)];
        if (m_clock.toLocal(ev.start) > m_upper)
            return;
        // An empty rule, as some holiday calendars publish it, and an override
        // that carries a copy of its series' rule are single events.
        if (!ev.hasRrule || ev.rrule.isEmpty() || ev.recurrenceId.present)
            addSingle(i, ev);
        else
            addSeries(i, ev);
    }

    OccurrenceList out;
    int failed = 0;
    int givenUp = 0;
    qint64 steps = 0;

private:
    Occurrence first(int i, const CalendarEvent &ev) const
    {
        Occurrence o;
        o.event = i;
        o.hasEnd = ev.end.present;
        o.start = m_clock.toLocal(ev.start);
        if (o.hasEnd)
            o.end = m_clock.toLocal(ev.end);
        return o;
    }

    void push(const Occurrence &o)
    {
        out.push_back(o);
        m_outAhead(out);
    }

    void addSingle(int i, const CalendarEvent &ev)
    {
        const Occurrence o = first(i, ev);
        // An event without an end lasts no longer than its start.
        if ((o.hasEnd ? o.end : o.start) < m_lower)
            return;
        const size_t before = out.size();
        push(o);
        ++m_unfiltered;
        removeOverridden(i, before);
    }

    void addSeries(int i, const CalendarEvent &ev)
    {
        const ZoneTable *zone = ev.start.zone;
        const ZoneTable &local = *m_localZone;
        auto inZone = [&](qint64 wall) { return zone ? zone->utcToWall(local.wallToUtc(wall)) : wall; };
        std::vector<qint64> starts;
        try {
            const ZoneTable *untilZone = zone ? zone : &local;
            const auto readNow = ev.parsedRule ? nullptr : readEventRule(ev.rrule.toString());
            const recurrence::RecurrenceRule *rule =
                ev.parsedRule ? (ev.parsedRule->rule ? &*ev.parsedRule->rule : nullptr)
                              : (readNow->rule ? &*readNow->rule : nullptr);
            SeriesStarts series = expandEventRule(
                ev.parsedRule ? *ev.parsedRule : *readNow, ev.start.wall, inZone(m_lower),
                inZone(m_upper), rule ? seriesRoom(ev, recurrence::mostStartsInDay(*rule)) : 0,
                [untilZone](qint64 utc) { return untilZone->utcToWall(utc); });
            steps += series.periodsVisited;
            if (series.tooMany || series.cutShort || series.overBudget) {
                ++failed;
                givenUp += series.cutShort;
                return;
            }
            starts = std::move(series.starts);
        } catch (...) {
            ++failed;
            return;
        }
        const Exclusions excluded(ev, m_clock);
        Occurrence o = first(i, ev);
        const qint64 duration = o.hasEnd ? m_clock.toUtc(ev.end) - m_clock.toUtc(ev.start) : 0;
        // A series of dates lasts whole calendar days in every copy, also over a
        // change to or from daylight saving time.
        const bool wholeDays = ev.start.isDate && ev.end.present && ev.end.isDate;
        const qint64 nominal = ev.end.wall - ev.start.wall;
        const size_t before = out.size();
        for (const qint64 w : starts) {
            const qint64 utc = zone ? zone->wallToUtc(w) : local.wallToUtc(w);
            const qint64 s = zone ? local.utcToWall(utc) : w;
            if (s < m_lower || s > m_upper || excluded.excludes(w, s))
                continue;
            o.start = s;
            if (o.hasEnd)
                o.end = wholeDays ? s + nominal : local.utcToWall(utc + duration);
            push(o);
        }
        const size_t added = out.size() - before;
        m_unfiltered += added;
        if (added > kMaxOccurrencesPerEvent || m_unfiltered > kMaxOccurrences) {
            out.resize(before);
            m_unfiltered -= added;
            ++failed;
            return;
        }
        removeOverridden(i, before);
    }

    // The starts a series may have in the range, known before it is expanded:
    // the per-event cap or, once the list is nearly full, what is left of its
    // room (a series dropped after its expansion gave its rows back). Its
    // EXDATEs may take starts away before the rows are counted, but no more
    // than they name: a moment one start, a date one day's starts at the most,
    // so that an event the caps drop anyway stops as soon as that is sure.
    // mostInDay: the most starts the whole series can have in one day.
    size_t seriesRoom(const CalendarEvent &ev, qint64 mostInDay) const
    {
        const size_t room = std::min(kMaxOccurrencesPerEvent,
                                     kMaxOccurrences - std::min(m_unfiltered, kMaxOccurrences));
        const size_t perDay = size_t(mostInDay);
        size_t taken = 0;
        for (const EventTime &x : ev.exdates)
            taken += x.isDate ? perDay : 1;
        return room + std::min(taken, kMaxOccurrencesPerEvent);
    }

    // Removes the overridden ones among out[first..]: the occurrences of event i.
    void removeOverridden(int i, size_t first)
    {
        const std::vector<int> &series = m_overrides.series;
        while (m_nextSeries != series.cend() && *m_nextSeries < i)
            ++m_nextSeries;
        if (m_nextSeries == series.cend() || *m_nextSeries != i)
            return;
        out.erase(std::remove_if(out.begin() + qsizetype(first), out.end(),
                                 [&](const Occurrence &o) { return m_overrides.starts.contains({i, o.start}); }),
                  out.end());
    }

    const ParsedCalendar &m_cal;
    const std::shared_ptr<const ZoneTable> m_localZone;
    const Clock m_clock;
    const qint64 m_lower, m_upper;
    const OverrideIndex m_overrides;
    std::vector<int>::const_iterator m_nextHidden, m_nextSeries;
    largeblocks::PagesAhead m_outAhead;
    // The length the list would have with no override applied yet: the bound
    // on the whole list counts those too.
    size_t m_unfiltered = 0;
};

} // namespace

OccurrenceList collectOccurrences(const ParsedCalendar &cal, const QDate &from,
                                  const QDate &to, int *skipped, int *cutShort,
                                  qint64 *periodsVisited)
{
    Collector collect(cal, from, to);
    for (int i = 0; i < int(cal.events.size()); ++i)
        collect.add(i);
    if (skipped)
        *skipped = collect.failed;
    if (cutShort)
        *cutShort = collect.givenUp;
    if (periodsVisited)
        *periodsVisited = collect.steps;
    // The list is kept with the events for later runs. Its spare capacity is
    // never touched, so it takes no memory; a copy to shed it would briefly
    // take the list twice, at the import's peak.
    return std::move(collect.out);
}

qint64 eventDuration(const CalendarEvent &ev, const ZoneTable &local)
{
    if (!ev.end.present)
        return 0;
    const Clock clock{&local};
    return clock.toUtc(ev.end) - clock.toUtc(ev.start);
}
