#pragma once
// All that the import keeps of one calendar file.

#include "core/ics/CalendarEvent.h"
#include "core/ics/TextStore.h"

#include <memory>
#include <vector>

class ZoneTable;
struct OccurrenceMemo;

/// All events of one calendar file.
struct ParsedCalendar {
    /// Holds the events' texts; first, so that it goes last.
    TextStore texts;
    EventList events;
    /// Indexes into events of those with a RECURRENCE-ID and a UID, ascending.
    std::vector<int> overrideEvents;
    /// For each of overrideEvents, the event of its series: the one without a
    /// RECURRENCE-ID that has its UID (letter case aside); -1 when none has.
    std::vector<int> overrideSeries;
    /// Events without a RECURRENCE-ID whose UID a newer copy has (a higher
    /// SEQUENCE, else a later DTSTAMP, else later in the file), ascending:
    /// one event per UID is shown.
    std::vector<int> supersededEvents;
    /// VEVENT blocks that could not be read (a bad date or duration).
    int badEvents = 0;
    /// Events with a rule: what the list of occurrences is sized by.
    size_t ruleEvents = 0;
    /// Keeps the zones the events point to alive.
    std::vector<std::shared_ptr<const ZoneTable>> zones;
    /// The occurrences of the last range asked for.
    mutable std::shared_ptr<const OccurrenceMemo> occurrences;
};
