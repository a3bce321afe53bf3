#pragma once
// The import's one door to the recurrence expansion.

#include <QString>
#include <vector>

/// The occurrence starts of rule from startWall on, as wall times of the event's
/// own zone, ascending, none after endWall. Throws when the rule cannot be
/// evaluated.
std::vector<qint64> expandRuleStarts(qint64 startWall, qint64 endWall, const QString &rule);
