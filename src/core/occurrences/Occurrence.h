#pragma once
// The occurrences of a calendar's events in a date range: recurrences expanded,
// EXDATEs and RECURRENCE-ID overrides applied.

#include "core/ics/LargeBlocks.h"

#include <QByteArray>
#include <QDate>

#include <vector>

class ZoneTable;
struct CalendarEvent;
struct ParsedCalendar;

/// One occurrence in the range: an event or one start of its rule, in local
/// wall time.
struct Occurrence {
    qint64 start = 0;
    qint64 end = 0;
    int event = 0;
    bool hasEnd = false;
    /// The start (end) is the second of a wall time that occurs twice here.
    bool startLater = false, endLater = false;
};

using OccurrenceList = std::vector<Occurrence, LargeBlockAllocator<Occurrence>>;

/// The occurrences of one range, kept with the events: view changes that keep
/// the range (columns, separator, sorting) do not expand the series again.
struct OccurrenceMemo {
    QDate from, to;
    QByteArray zone; // the computer's time zone they were converted to
    OccurrenceList list;
    int skipped = 0;
    int cutShort = 0; // of them, rules given up for finding nothing too long
};

/// The occurrences of the events in the range, in event order and, within a
/// recurring event, by start; overridden occurrences removed. *skipped counts
/// events whose rule could not be evaluated; *cutShort those of them whose rule
/// was given up because it found no start for too long; *periodsVisited the
/// steps the expansions of all rules took.
OccurrenceList collectOccurrences(const ParsedCalendar &calendar, const QDate &from,
                                  const QDate &to, int *skipped, int *cutShort = nullptr,
                                  qint64 *periodsVisited = nullptr);

/// End minus start of one occurrence of event in elapsed seconds (local is
/// the computer's zone the occurrence was listed in); 0 without an end.
qint64 occurrenceDuration(const Occurrence &o, const CalendarEvent &event, const ZoneTable &local);

/// End minus start of an event in elapsed seconds, both converted from their
/// zones (local is the computer's zone); 0 without an end.
qint64 eventDuration(const CalendarEvent &event, const ZoneTable &local);
