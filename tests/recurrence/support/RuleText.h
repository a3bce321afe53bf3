#pragma once
// Entry points over rule texts for the recurrence tests and benchmark: a rule
// text, an event's first start and the end of a range give the list of
// occurrence starts, as RFC 5545 defines them, also as text lines that python
// and libical output can be held against. Each call reads the rule text with
// readRule and expands it with expandRule, as the import does.
//
// Times are wall-clock (see RuleExpansion.h). UNTIL: a value without "Z" is
// wall-clock and used as it stands; a value with a trailing "Z" is UTC, converted
// with utcToWall so that it is compared in the event's own wall-clock time. A
// date-only UNTIL means the last second of that day.

#include "core/recurrence/RecurrenceRule.h"
#include "core/recurrence/RruleError.h"
#include "core/recurrence/RuleExpansion.h"
#include "core/recurrence/RuleReader.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

namespace recurrence {

/// Occurrence starts of rule from start on, ascending, without repeats, none after
/// end (end <= 0: no range end). Fast entry without text formatting.
/// Throws RruleError on a malformed rule.
std::vector<qint64> expandStarts(qint64 start, qint64 end, const QString &rule,
                                 const UtcToWall &utcToWall = {});

/// Expands rule from start up to end (the last second of the shown range; 0 or
/// below: no bound) and replaces rr_result with the occurrence starts, ascending,
/// one line each: "YYYY-MM-DD hh:mm:ss DD (weekday), week", for example
/// "2024-03-15 10:00:00 FR (5), 11". An empty rule empties rr_result. Throws
/// RruleError on a rule it cannot evaluate; rr_result then keeps the previous
/// call's lines.
void local_getDates(double start, double end, const QString &rule,
                    const UtcToWall &utcToWall = {});

/// The occurrence starts of the last call, as lines (see local_getDates).
extern QStringList rr_result;

/// Whether the weekday and week fields of the result lines count from Monday:
/// unless the rule names another week start.
bool linesWeekFromMonday(const RecurrenceRule &rule);

/// The result line of one wall-clock time: "YYYY-MM-DD hh:mm:ss DD (n), week".
/// weekStartsMonday selects the numbering of the weekday and week fields: Sunday
/// is 7 and the week number is corrected for years beginning on Friday or Saturday
/// when true, Sunday is 0 otherwise.
QString resultLine(qint64 wallSeconds, bool weekStartsMonday);

} // namespace recurrence
