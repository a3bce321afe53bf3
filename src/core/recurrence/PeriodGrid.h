#pragma once
// Whether a rule can yield any start at all: its day parts may exclude every
// month or every day of every kind of year, and its INTERVAL may step over
// every value its BY parts allow. Such a
// rule ends at once instead of walking its periods to the end of the range.

#include "core/recurrence/DayFilter.h"
#include "core/recurrence/RecurrenceRule.h"

#include <cstdint>

namespace recurrence {

/// False when no period of the grid from start (seconds, wall time) can ever
/// yield a start. hourMask and minuteMask: BYHOUR and BYMINUTE as bits, all set
/// without the part. True does not promise a start.
bool gridCanMeet(const RecurrenceRule &rule, qint64 start, const DayFilter &days,
                 std::uint32_t hourMask, std::uint64_t minuteMask);

} // namespace recurrence
