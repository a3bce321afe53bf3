#pragma once
// One VEVENT block as the import reads it, and the list of a calendar's events.

#include "core/ics/LargeBlocks.h"
#include "core/ics/TextStore.h"

#include <QtGlobal>

#include <memory>
#include <vector>

class ZoneTable;
struct EventRule;

/// A DTSTART, DTEND, RECURRENCE-ID or EXDATE value: a wall time of its zone.
struct EventTime {
    /// Wall time as written (a date alone stands for 12:00:00 of its day).
    qint64 wall = 0;
    /// Zone of the wall time: UTC for a value ending in "Z", the zone its TZID
    /// names when the database knows it; nullptr for a floating time, a date or
    /// an unknown TZID, which are taken as local time as written.
    const ZoneTable *zone = nullptr;
    /// Written as a date alone.
    bool isDate = false;
    bool present = false;
};

/// A DURATION: whole days are days of the calendar, the rest exact seconds.
struct EventDuration {
    qint64 days = 0;
    qint64 seconds = 0;
};

/// One RDATE value: a start, and for a PERIOD the instance's own end, given
/// as an end or as a duration.
struct RecurrenceDate {
    EventTime start, end;
    EventDuration length;
    bool hasLength = false;
};

/// What few events have: rules, RDATEs, a DURATION. Kept apart, so that the
/// many events without them stay small.
struct SeriesParts {
    /// The first RRULE as read with the event (with a non-empty rule text).
    std::shared_ptr<const EventRule> rule;
    /// The RRULEs after the first, in file order.
    std::vector<std::shared_ptr<const EventRule>> moreRules;
    std::vector<RecurrenceDate> rdates;
    /// The DURATION the end was made from (none with a DTEND).
    EventDuration duration;
    bool hasDuration = false;
};

/// Frees an event's SeriesParts out of line: the many events without them are
/// made and dropped with no more than a test.
struct SeriesPartsDelete {
    void operator()(SeriesParts *parts) const;
};

/// One VEVENT block as read. Texts are UTF-8 in the calendar's store and made
/// QStrings only when a cell is read: with hundreds of thousands of events the
/// record's size is much of the import's time.
struct CalendarEvent {
    EventTime start, end, recurrenceId;
    std::vector<EventTime> exdates;
    /// Null for an event without a rule, RDATE or DURATION.
    std::unique_ptr<SeriesParts, SeriesPartsDelete> more;
    /// The rule as read with the event (with a non-empty rule text).
    const EventRule *parsedRule() const { return more ? more->rule.get() : nullptr; }
    /// Cell texts, escapes resolved.
    Utf8Text summary, categories, description, location, attendees;
    /// The rule text as written.
    Utf8Text rrule;
    /// As written: only ever compared, letter case aside.
    Utf8Text uid;
    /// DTSTAMP as written (seconds of its wall time; 0 without one) and
    /// SEQUENCE: which of two copies of one event is the newer.
    qint64 stamp = 0;
    int sequence = 0;
    /// Line of the block's BEGIN:VEVENT in the unfolded text, counted from 1.
    int line = 0;
    bool hasRrule = false;
    /// RECURRENCE-ID;RANGE=THISANDFUTURE: the changes hold for the later
    /// instances too.
    bool thisAndFuture = false;
};

/// The events of a calendar in file order. A file read in parts keeps each
/// part's list where that part wrote it, and one table of where each event
/// is: joining the parts moves no event.
class EventList {
public:
    using Part = std::vector<CalendarEvent, LargeBlockAllocator<CalendarEvent>>;
    EventList() = default;
    EventList(EventList &&) = default;
    EventList &operator=(EventList &&) = default;
    EventList(const EventList &) = delete;
    EventList &operator=(const EventList &) = delete;

    size_t size() const { return m_at.size(); }
    bool empty() const { return m_at.empty(); }
    const CalendarEvent &operator[](size_t i) const { return *m_at[i]; }
    CalendarEvent &operator[](size_t i) { return *m_at[i]; }

    class const_iterator {
    public:
        explicit const_iterator(std::vector<CalendarEvent *>::const_iterator it) : m_it(it) {}
        const CalendarEvent &operator*() const { return **m_it; }
        const_iterator &operator++()
        {
            ++m_it;
            return *this;
        }
        bool operator==(const const_iterator &o) const { return m_it == o.m_it; }

    private:
        std::vector<CalendarEvent *>::const_iterator m_it;
    };
    const_iterator begin() const { return const_iterator(m_at.cbegin()); }
    const_iterator end() const { return const_iterator(m_at.cend()); }

    /// The list a reader adds to, the last part's; the table follows at seal().
    Part &building()
    {
        if (m_parts.empty())
            m_parts.emplace_back();
        return m_parts.back();
    }
    /// Takes over the lists of another (before either is sealed): its events
    /// stay where they are and follow these.
    void append(EventList &&other)
    {
        for (auto &part : other.m_parts)
            m_parts.push_back(std::move(part));
        other.m_parts.clear();
    }
    /// Makes the table of the events of all parts; nothing is added after it.
    void seal()
    {
        size_t n = 0;
        for (const auto &part : m_parts)
            n += part.size();
        m_at.clear();
        m_at.reserve(n);
        largeblocks::prefault(m_at.data(), n * sizeof(CalendarEvent *));
        for (auto &part : m_parts)
            for (CalendarEvent &ev : part)
                m_at.push_back(&ev);
    }

private:
    std::vector<Part> m_parts;
    std::vector<CalendarEvent *> m_at;
};
