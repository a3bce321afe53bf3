#pragma once
// The rows of the occurrence list, made from a calendar's events.

#include "core/occurrences/ImportOptions.h"
#include "core/occurrences/OccurrenceTable.h"

#include <QString>

#include <memory>

struct ParsedCalendar;

/// Heading of a data column.
QString dataColumnCaption(int dataColumn);

/// Builds the whole list: columns, rows in event order, sorted by the sort
/// column. calendar may be null (no file): only the columns are set. The rows
/// keep the calendar and its occurrences alive. Throws std::bad_alloc when
/// memory runs out.
OccurrenceTable buildOccurrenceTable(std::shared_ptr<const ParsedCalendar> calendar,
                                     const ImportOptions &options);

/// The message telling the user how many events could not be read, and how
/// many of them have a rule that was given up for finding nothing too long.
QString skippedEventsMessage(int count, int cutShort = 0);
