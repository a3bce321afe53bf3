#pragma once
#include "import/OccurrenceTable.h"
#include <Qt>

/// Orders the rows by one list column, comparing by value (numbers as numbers,
/// dates and times by time); a column at or beyond the column count leaves the
/// order as it is. Stable, so equal cells keep their build order.
void sortOccurrenceRows(OccurrenceTable &table, int listColumn,
                        Qt::SortOrder order = Qt::AscendingOrder);
