#pragma once
// Expands a RecurrenceRule from a first start into the occurrence starts.
//
// Times: every start, end and result is a WALL-CLOCK date-time, counted in seconds
// since 1970-01-01 00:00:00 as if it were UTC. All arithmetic is done on the
// calendar date and time of day, so a daylight-saving change moves no series; the
// caller converts each start to the zone it shows.

#include "core/recurrence/RecurrenceRule.h"
#include "core/recurrence/RruleError.h"

#include <QtGlobal>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace recurrence {

/// Converts a UTC instant (seconds since 1970) into wall-clock seconds of the
/// event's zone; used only for an UNTIL with a trailing "Z". Without it a UTC
/// UNTIL is read as if it were wall-clock.
using UtcToWall = std::function<qint64(qint64 utcSeconds)>;

/// Where an expansion stops besides the rule's own COUNT and UNTIL.
struct ExpansionBounds
{
    /// The last second asked for; none: the series runs to its own end (an
    /// endless series is then an error).
    std::optional<qint64> end;
    /// The expansion stops early, capped, once more than maxCounted starts from
    /// countFrom to countTo have been found: a caller with a limit of its own
    /// needs to know no more than that it is passed.
    qint64 countFrom = std::numeric_limits<qint64>::min();
    qint64 countTo = std::numeric_limits<qint64>::max();
    qint64 maxCounted = std::numeric_limits<qint64>::max();
    /// Whether the starts up to the cap are wanted when it is passed (a zone
    /// keeps its first changes). Otherwise a series known to pass the cap
    /// ends before its walk, with no starts.
    bool startsUpToCap = false;
    /// Starts before this are not wanted (they are left out): the walk
    /// begins at the period of its grid that holds this time, instead of at
    /// DTSTART's (an event from the year 1 shown for a few recent years, a
    /// zone's rules from 1601). Whole periods before it are counted, not
    /// walked; with COUNT their starts count toward it. Where the periods
    /// cannot be counted (a second of 60 that runs a period's last time into
    /// the next), the walk begins at DTSTART and counts the starts before
    /// this without keeping them.
    qint64 walkFrom = std::numeric_limits<qint64>::min();
};

struct ExpandedStarts
{
    /// Ascending, without repeats; none after the end.
    std::vector<qint64> starts;
    /// Stopped at maxCounted: starts holds the first maxCounted + 1 counted ones,
    /// or, unless startsUpToCap, none where the count was clear without
    /// collecting them (periods that each yield the same or at least so many,
    /// an hourly or minutely rule whose starts repeat every few days).
    bool capped = false;
    /// Given up after too many periods in a row without a start: later starts
    /// may be missing.
    bool cutShort = false;
    /// The steps the walk took: a period looked at, or a jump over periods that
    /// cannot yield a start.
    qint64 periodsVisited = 0;
    /// All the work of the expansion, in steps: the periods and days looked
    /// at, the candidate times formed and the periods counted instead of
    /// walked (RuleExpansion.cpp says what bounds it).
    qint64 steps = 0;
    /// Given up after the fixed amount of work one series may take: starts is
    /// left empty.
    bool overBudget = false;
};

/// The most starts the rule can give one day: what an EXDATE of a whole day
/// can take away at the most.
qint64 mostStartsInDay(const RecurrenceRule &rule);

/// The occurrence starts of rule from start on. Throws RruleError for a start
/// outside the years 1 to 9999 or a series of more starts than anyone can use.
ExpandedStarts expandRule(const RecurrenceRule &rule, qint64 start, const ExpansionBounds &bounds,
                          const UtcToWall &utcToWall = {});

} // namespace recurrence
