#pragma once
// Reads the text of an RRULE into a RecurrenceRule, once, when the event is read.

#include "core/recurrence/RecurrenceRule.h"
#include "core/recurrence/RruleError.h"

#include <QStringView>

namespace recurrence {

/// Reads the rule text: parts key=value joined by ";", keys and words in any
/// letter case, every "'" and "RRULE:" removed first, unknown parts ignored. A
/// number is the leading number of its value (blanks before it skipped, a
/// fraction cut off, none: 0). Throws RruleError naming the part at fault.
RecurrenceRule readRule(QStringView text);

/// How many rule texts readRule() has read since the program started. An
/// event's rule is read once, when the event is read, however often its series
/// is expanded for another range; the count shows that it is.
quint64 rulesRead();

} // namespace recurrence
