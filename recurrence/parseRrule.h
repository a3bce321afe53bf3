#pragma once
// Turns an RRULE, an event's first start and the end of the shown range into the
// list of occurrence starts.

#include <QString>
#include <QStringList>

namespace parseRrule {

/// Expands rule from start up to end (the last second of the shown range; 0 or
/// below: no bound). Both are wall-clock date-times counted in seconds since
/// 1970-01-01 00:00:00 as if they were UTC, so that no daylight-saving change
/// moves a series; the caller converts each start to the zone it shows. and replaces
/// rr_result with the occurrence starts, ascending, one line each:
/// "YYYY-MM-DD hh:mm:ss DD (weekday), week". Throws RruleError on a rule it
/// cannot evaluate.
void local_getDates(double start, double end, const QString &rule);

/// The occurrence starts of the last call with a non-empty rule.
extern QStringList rr_result;

} // namespace parseRrule
