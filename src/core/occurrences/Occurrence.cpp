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
#include <iterator>
#include <limits>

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

// How a series names its instances, for its EXDATEs and overrides: by the
// instant, or, where the series is floating, by the wall time as written (an
// hour that occurs twice holds two instances, an EXDATE or RECURRENCE-ID names
// one of them); a series of dates by the date, whatever time and zone a value
// naming one of its days is written with.
struct SeriesKeys {
    const Clock *clock;
    const ZoneTable *zone; // the series' own; nullptr: floating
    bool dates;
    SeriesKeys(const CalendarEvent &series, const Clock &c)
        : clock(&c), zone(series.start.zone), dates(series.start.isDate)
    {
    }
    // An instance that starts at own in the series' zone, which is the instant utc.
    qint64 ofInstance(qint64 own, qint64 utc) const
    {
        return dates ? civil::dayOfWall(own) : zone ? utc : own;
    }
    // The instance a value names.
    qint64 of(const EventTime &t) const
    {
        if (dates)
            return civil::dayOfWall(t.wall);
        if (zone)
            return clock->toUtc(t);
        return t.zone ? clock->toLocal(t) : t.wall;
    }
    // A value as a wall time of the series' zone.
    qint64 ownWall(const EventTime &t) const
    {
        if (dates || t.zone == zone)
            return t.wall;
        return zone ? zone->utcToWall(clock->toUtc(t)) : clock->toLocal(t);
    }
    qint64 utcOf(qint64 own) const { return (zone ? zone : clock->local)->wallToUtc(own); }
};

// The EXDATEs of a series, as both its starts and the instances its overrides
// replace are tested against them: a date alone takes that day of the series'
// own calendar away, a time the instance it names. Sorted, so that a long list
// costs a search per start.
class Exclusions {
public:
    Exclusions(const CalendarEvent &series, const SeriesKeys &keys)
    {
        for (const EventTime &x : series.exdates) {
            if (x.isDate)
                m_days.push_back(civil::dayOfWall(x.wall));
            else
                m_moments.push_back(keys.of(x));
        }
        std::sort(m_days.begin(), m_days.end());
        std::sort(m_moments.begin(), m_moments.end());
    }
    /// Whether an instance is taken away that starts at own in the series' zone
    /// and that the series names by key.
    bool excludes(qint64 own, qint64 key) const
    {
        return (!m_days.empty() && std::binary_search(m_days.begin(), m_days.end(), civil::dayOfWall(own)))
            || (!m_moments.empty() && std::binary_search(m_moments.begin(), m_moments.end(), key));
    }

private:
    std::vector<qint64> m_days;
    std::vector<qint64> m_moments;
};

// An overridden instance of the series that is event `series`.
struct OverrideKey {
    int series;
    qint64 instance;
    bool operator==(const OverrideKey &o) const { return instance == o.instance && series == o.series; }
};
inline size_t qHash(const OverrideKey &k, size_t seed = 0) { return qHashMulti(seed, k.series, k.instance); }

// An override that holds for the later instances too (RANGE=THISANDFUTURE):
// they move as it moved its own and take its texts and length.
struct LaterChange {
    int series;
    qint64 instance;
    qint64 shift; // in wall time of the series' zone
    int event;
    bool operator<(const LaterChange &o) const
    {
        return series != o.series ? series < o.series : instance < o.instance;
    }
};

// The instances the overrides take from their series, and the events no row
// comes from.
struct OverrideIndex {
    QSet<OverrideKey> starts;
    std::vector<int> series; // series with an override, ascending
    std::vector<int> hidden; // ascending
    std::vector<LaterChange> later; // ascending
};

// Every override counts, also one outside the range: an instance moved to
// another day still takes its place in the series away. Only the series of an
// override (the one event without RECURRENCE-ID that has its UID) can lose an
// occurrence. An override of an instance that its series excludes by EXDATE
// (the series changed after the override was written) is not shown; of two
// overrides of one instance, the newer (SEQUENCE, then DTSTAMP, then the later
// in the file) is.
OverrideIndex indexOverrides(const ParsedCalendar &cal, const Clock &clock)
{
    OverrideIndex index;
    index.hidden = cal.supersededEvents;
    auto newer = [&](int a, int b) { // a comes later in the file than b
        const CalendarEvent &x = cal.events[size_t(a)], &y = cal.events[size_t(b)];
        if (x.sequence != y.sequence)
            return x.sequence > y.sequence;
        return x.stamp >= y.stamp;
    };
    QHash<OverrideKey, int> shown;
    for (size_t k = 0; k < cal.overrideEvents.size(); ++k) {
        const int series = cal.overrideSeries[k];
        if (series < 0)
            continue;
        const int event = cal.overrideEvents[k];
        const CalendarEvent &master = cal.events[size_t(series)];
        const SeriesKeys keys(master, clock);
        const EventTime &replaced = cal.events[size_t(event)].recurrenceId;
        const qint64 instance = keys.of(replaced);
        if (!master.exdates.empty() && Exclusions(master, keys).excludes(keys.ownWall(replaced), instance)) {
            index.hidden.push_back(event);
            continue;
        }
        const auto it = shown.find(OverrideKey{series, instance});
        if (it == shown.end()) {
            shown.insert(OverrideKey{series, instance}, event);
        } else {
            const bool wins = newer(event, *it);
            index.hidden.push_back(wins ? *it : event);
            if (wins)
                *it = event;
        }
    }
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        const OverrideKey &key = it.key();
        index.starts.insert(key);
        index.series.push_back(key.series);
        const CalendarEvent &ev = cal.events[size_t(it.value())];
        if (ev.thisAndFuture) {
            const SeriesKeys keys(cal.events[size_t(key.series)], clock);
            index.later.push_back({key.series, key.instance,
                                   keys.ownWall(ev.start) - keys.ownWall(ev.recurrenceId), it.value()});
        }
    }
    std::sort(index.series.begin(), index.series.end());
    std::sort(index.hidden.begin(), index.hidden.end());
    std::sort(index.later.begin(), index.later.end());
    return index;
}

// One RDATE of a series as an instance: where it starts and, for a PERIOD,
// where it ends.
struct DateInstance {
    qint64 own, utc, key;
    qint64 endUtc = 0;
    bool ownEnd = false;
};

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
        const bool rdates = ev.more && !ev.more->rdates.empty();
        if (!rdates && m_clock.toLocal(ev.start) > m_upper)
            return;
        // An empty rule, as some holiday calendars publish it, and an override
        // that carries a copy of its series' rule are single events.
        if (ev.recurrenceId.present || (!rdates && (!ev.hasRrule || ev.rrule.isEmpty())))
            addSingle(i, ev);
        else
            addSeries(i, ev);
    }

    OccurrenceList out;
    int failed = 0;
    int givenUp = 0;
    qint64 steps = 0;

private:
    // How the instances of an event end, worked out once per event.
    struct Ends {
        enum Kind : char { None, WholeDays, Nominal, Exact } kind = None;
        qint64 length = 0; // wall seconds (WholeDays), exact seconds (Exact, Nominal's rest)
        qint64 days = 0;   // Nominal
        const ZoneTable *zone = nullptr; // Nominal: the zone its days are counted in
    };
    Ends endsOf(const CalendarEvent &ev) const
    {
        Ends e;
        if (!ev.end.present)
            return e;
        // A series of dates lasts whole calendar days in every copy, also over a
        // change to or from daylight saving time.
        if (ev.start.isDate && ev.end.isDate) {
            e.kind = Ends::WholeDays;
            e.length = ev.end.wall - ev.start.wall;
        } else if (ev.more && ev.more->hasDuration) {
            // Days of the calendar, then exact time.
            e.kind = Ends::Nominal;
            e.days = ev.more->duration.days;
            e.length = ev.more->duration.seconds;
            e.zone = ev.start.zone ? ev.start.zone : m_localZone.get();
        } else {
            e.kind = Ends::Exact;
            e.length = m_clock.toUtc(ev.end) - m_clock.toUtc(ev.start);
        }
        return e;
    }

    // Where an instance that starts at the instant utc (at own in the zone of
    // its event's start, at o.start here) ends.
    void setEnd(Occurrence &o, const Ends &e, qint64 own, qint64 utc) const
    {
        switch (e.kind) {
        case Ends::None: o.hasEnd = false; return;
        case Ends::WholeDays:
            o.hasEnd = true;
            o.end = o.start + e.length;
            return;
        case Ends::Nominal:
            setEndAt(o, (e.days == 0 ? utc : e.zone->wallToUtc(own + e.days * civil::kSecondsPerDay)) + e.length);
            return;
        case Ends::Exact: setEndAt(o, utc + e.length); return;
        }
    }
    void setEndAt(Occurrence &o, qint64 endUtc) const
    {
        o.hasEnd = true;
        o.end = m_localZone->utcToWall(endUtc, o.endLater);
    }

    void push(const Occurrence &o)
    {
        out.push_back(o);
        m_outAhead(out);
    }

    // Whether event i is the series of an override.
    bool hasOverrides(int i)
    {
        const std::vector<int> &series = m_overrides.series;
        while (m_nextSeries != series.cend() && *m_nextSeries < i)
            ++m_nextSeries;
        return m_nextSeries != series.cend() && *m_nextSeries == i;
    }

    void addSingle(int i, const CalendarEvent &ev)
    {
        Occurrence o;
        o.event = i;
        const qint64 utc = m_clock.toUtc(ev.start);
        o.start = ev.start.zone ? m_localZone->utcToWall(utc, o.startLater) : ev.start.wall;
        if (ev.more && ev.more->hasDuration)
            setEnd(o, endsOf(ev), ev.start.wall, utc);
        else if (ev.end.zone)
            setEndAt(o, m_clock.toUtc(ev.end));
        else if ((o.hasEnd = ev.end.present))
            o.end = ev.end.wall; // floating: as written
        // An event without an end lasts no longer than its start.
        if ((o.hasEnd ? o.end : o.start) < m_lower)
            return;
        ++m_unfiltered;
        if (hasOverrides(i)) {
            const SeriesKeys keys(ev, m_clock);
            if (m_overrides.starts.contains({i, keys.ofInstance(ev.start.wall, utc)}))
                return;
        }
        push(o);
    }

    // The starts of every rule of a series in the range, as wall times of its
    // own zone, ascending and each once; DTSTART alone without a rule. Throws
    // where a rule cannot be read or evaluated.
    SeriesStarts ruleStarts(const CalendarEvent &ev)
    {
        SeriesStarts all;
        if (!ev.hasRrule || ev.rrule.isEmpty()) {
            all.starts.push_back(ev.start.wall);
            return all;
        }
        const ZoneTable *zone = ev.start.zone;
        const ZoneTable &local = *m_localZone;
        auto inZone = [&](qint64 wall) { return zone ? zone->utcToWall(local.wallToUtc(wall)) : wall; };
        const ZoneTable *untilZone = zone ? zone : &local;
        const auto readNow = ev.parsedRule() ? nullptr : readEventRule(ev.rrule.toString());
        const EventRule &first = ev.parsedRule() ? *ev.parsedRule() : *readNow;
        // A date EXDATE may take away what every rule gives that day.
        qint64 mostInDay = first.rule ? recurrence::mostStartsInDay(*first.rule) : 0;
        if (ev.more)
            for (const auto &rule : ev.more->moreRules)
                if (rule->rule)
                    mostInDay += recurrence::mostStartsInDay(*rule->rule);
        const size_t maxInRange = seriesRoom(ev, mostInDay);
        auto expand = [&](const EventRule &rule) {
            SeriesStarts one = expandEventRule(
                rule, ev.start.wall, inZone(m_lower), inZone(m_upper), maxInRange,
                [untilZone](qint64 utc) { return untilZone->utcToWall(utc); }, ev.start.isDate);
            steps += one.periodsVisited;
            all.tooMany |= one.tooMany;
            all.cutShort |= one.cutShort;
            return one;
        };
        all.starts = std::move(expand(first).starts);
        if (ev.more) {
            // Each rule gets the event's whole room; what they give together
            // is held to it once they are joined.
            for (const auto &rule : ev.more->moreRules) {
                if (all.tooMany || all.cutShort)
                    break;
                const SeriesStarts more = expand(*rule);
                std::vector<qint64> joined;
                joined.reserve(all.starts.size() + more.starts.size());
                std::set_union(all.starts.begin(), all.starts.end(), more.starts.begin(),
                               more.starts.end(), std::back_inserter(joined));
                all.starts = std::move(joined);
            }
        }
        return all;
    }

    // The RDATEs of a series as instances, in the order of their keys, each once.
    std::vector<DateInstance> dateInstances(const CalendarEvent &ev, const SeriesKeys &keys) const
    {
        std::vector<DateInstance> list;
        if (!ev.more)
            return list;
        for (const RecurrenceDate &r : ev.more->rdates) {
            DateInstance d;
            // A series of dates keeps each date's day as written; its time of
            // day is the series' own.
            if (keys.dates) {
                d.own = civil::dayOfWall(r.start.wall) * civil::kSecondsPerDay
                    + (ev.start.wall - civil::dayOfWall(ev.start.wall) * civil::kSecondsPerDay);
                d.utc = keys.utcOf(d.own);
            } else {
                d.own = keys.ownWall(r.start);
                d.utc = r.start.zone || keys.zone ? m_clock.toUtc(r.start) : keys.utcOf(d.own);
            }
            d.key = keys.ofInstance(d.own, d.utc);
            if (r.hasLength) {
                const ZoneTable &zone = r.start.zone ? *r.start.zone : *m_localZone;
                d.endUtc = (r.length.days == 0 ? d.utc
                                                : zone.wallToUtc(r.start.wall + r.length.days * civil::kSecondsPerDay))
                    + r.length.seconds;
                d.ownEnd = true;
            } else if (r.end.present) {
                d.endUtc = m_clock.toUtc(r.end);
                d.ownEnd = true;
            }
            list.push_back(d);
        }
        std::stable_sort(list.begin(), list.end(),
                         [](const DateInstance &a, const DateInstance &b) { return a.key < b.key; });
        list.erase(std::unique(list.begin(), list.end(),
                               [](const DateInstance &a, const DateInstance &b) { return a.key == b.key; }),
                   list.end());
        return list;
    }

    void addSeries(int i, const CalendarEvent &ev)
    {
        const ZoneTable *zone = ev.start.zone;
        const ZoneTable &local = *m_localZone;
        std::vector<qint64> starts;
        try {
            SeriesStarts series = ruleStarts(ev);
            if (series.tooMany || series.cutShort) {
                ++failed;
                givenUp += series.cutShort && !series.tooMany;
                return;
            }
            starts = std::move(series.starts);
        } catch (...) {
            ++failed;
            return;
        }
        const SeriesKeys keys(ev, m_clock);
        const Exclusions excluded(ev, keys);
        const std::vector<DateInstance> dates = dateInstances(ev, keys);
        const bool overrides = hasOverrides(i);
        // The overrides that hold for later instances too, by instance.
        auto laterFrom = m_overrides.later.cend(), laterTo = laterFrom;
        if (overrides) {
            laterFrom = std::lower_bound(m_overrides.later.cbegin(), m_overrides.later.cend(),
                                         LaterChange{i, std::numeric_limits<qint64>::min(), 0, 0});
            laterTo = std::lower_bound(laterFrom, m_overrides.later.cend(),
                                       LaterChange{i + 1, std::numeric_limits<qint64>::min(), 0, 0});
        }
        const Ends ends = endsOf(ev);
        const size_t before = out.size();
        size_t inRange = 0;
        auto instance = [&](qint64 w, qint64 utc, qint64 key, const DateInstance *date) {
            bool again = false;
            const qint64 s = zone ? local.utcToWall(utc, again) : w;
            if (s < m_lower || s > m_upper || excluded.excludes(w, key))
                return;
            ++inRange;
            if (overrides && m_overrides.starts.contains({i, key}))
                return;
            Occurrence o;
            o.event = i;
            o.start = s;
            o.startLater = again;
            if (laterFrom != laterTo) {
                // The last override before it that holds for it too.
                auto c = std::lower_bound(laterFrom, laterTo, LaterChange{i, key, 0, 0});
                if (c != laterFrom) {
                    --c;
                    const CalendarEvent &changed = m_cal.events[size_t(c->event)];
                    const qint64 moved = w + c->shift;
                    const qint64 movedUtc = keys.utcOf(moved);
                    o.event = c->event;
                    o.startLater = false;
                    o.start = zone ? local.utcToWall(movedUtc, o.startLater) : moved;
                    if (o.start < m_lower || o.start > m_upper)
                        return;
                    const qint64 own = changed.start.zone == zone || !changed.start.zone
                        ? moved : changed.start.zone->utcToWall(movedUtc);
                    setEnd(o, endsOf(changed), own, movedUtc);
                    push(o);
                    return;
                }
            }
            if (date && date->ownEnd)
                setEndAt(o, date->endUtc);
            else
                setEnd(o, ends, w, utc);
            push(o);
        };
        // The rules' starts and the RDATEs, joined in order.
        auto d = dates.cbegin();
        qint64 lastKey = std::numeric_limits<qint64>::min();
        for (const qint64 w : starts) {
            const qint64 utc = keys.utcOf(w);
            const qint64 key = keys.ofInstance(w, utc);
            // A wall time the clock skips is the instant of the one an hour on:
            // the set holds it once.
            if (key == lastKey)
                continue;
            lastKey = key;
            for (; d != dates.cend() && d->key <= key; ++d)
                if (d->key < key)
                    instance(d->own, d->utc, d->key, &*d);
                else
                    instance(w, utc, key, &*d);
            if (d == dates.cbegin() || (d - 1)->key != key)
                instance(w, utc, key, nullptr);
        }
        for (; d != dates.cend(); ++d)
            instance(d->own, d->utc, d->key, &*d);
        m_unfiltered += inRange;
        if (inRange > kMaxOccurrencesPerEvent || m_unfiltered > kMaxOccurrences) {
            out.resize(before);
            m_unfiltered -= inRange;
            ++failed;
            return;
        }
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

qint64 occurrenceDuration(const Occurrence &o, const CalendarEvent &ev, const ZoneTable &local)
{
    if (!o.hasEnd)
        return 0;
    // A day of the calendar is as long in every copy.
    if (ev.start.isDate)
        return eventDuration(ev, local);
    const qint64 end = o.endLater ? local.laterWallToUtc(o.end) : local.wallToUtc(o.end);
    const qint64 start = o.startLater ? local.laterWallToUtc(o.start) : local.wallToUtc(o.start);
    return end - start;
}

qint64 eventDuration(const CalendarEvent &ev, const ZoneTable &local)
{
    if (!ev.end.present)
        return 0;
    const Clock clock{&local};
    return clock.toUtc(ev.end) - clock.toUtc(ev.start);
}
