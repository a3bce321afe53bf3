#pragma once
// The import's one door to the recurrence expansion.

#include <QString>

#include <functional>
#include <vector>

/// The occurrence starts of rule from startWall on, as wall times of the event's
/// own zone, ascending, none after endWall. Throws when the rule cannot be
/// evaluated.
/// utcToWall turns a UTC instant into a wall time of that zone (for an UNTIL in
/// UTC).
std::vector<qint64> expandRuleStarts(qint64 startWall, qint64 endWall, const QString &rule,
                                     const std::function<qint64(qint64)> &utcToWall);
