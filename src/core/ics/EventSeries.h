#pragma once
// An event's series: its rule, read once with the event, turned into its starts
// in a range as wall times of the event's own zone. (A calendar's own zones
// expand their observances' rules in VTimeZone, with bounds of their own.)

#include "core/recurrence/RecurrenceRule.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/// An event's RRULE as read with the event: the rule, or why it cannot be read.
/// Kept with the event, so that a run for another range reads no rule text.
struct EventRule
{
    std::optional<recurrence::RecurrenceRule> rule;
    QString error;
};

/// Reads an event's rule text once.
std::shared_ptr<const EventRule> readEventRule(const QString &text);

struct SeriesStarts
{
    /// Ascending, none after the end.
    std::vector<qint64> starts;
    /// More than the asked-for number lie in the range: starts is left empty.
    bool tooMany = false;
    /// The rule found no start for too long and was given up: starts is left
    /// empty.
    bool cutShort = false;
    /// The rule took more work than one series may (cutShort is set too):
    /// starts is left empty.
    bool overBudget = false;
    /// The steps the walk took (see recurrence::ExpandedStarts).
    qint64 periodsVisited = 0;
    /// All the work of the expansion (see recurrence::ExpandedStarts).
    qint64 steps = 0;
};

/// The occurrence starts of a read rule from startWall on, as wall times of the
/// event's own zone, up to endWall; fromWall and endWall bound the range in that
/// zone. tooMany is set, and the expansion stops as soon as that is sure, when
/// more than maxInRange starts lie in the range less two days at each end (a
/// start nearer an end may leave the range when converted to another zone, so
/// only those surely inside count). Starts more than two days before the range
/// may be left out: the walk begins near the range, not at startWall. Throws
/// when the rule cannot be read or evaluated.
/// utcToWall turns a UTC instant into a wall time of that zone (for an UNTIL in
/// UTC).
/// allDay: the series is of dates; it has no time of day to choose (BYHOUR,
/// BYMINUTE and BYSECOND are not used) and a date-time UNTIL counts as its
/// date, the whole day, as desktop programs write it for such a series.
SeriesStarts expandEventRule(const EventRule &rule, qint64 startWall, qint64 fromWall,
                             qint64 endWall, std::size_t maxInRange,
                             const std::function<qint64(qint64)> &utcToWall,
                             bool allDay = false);
