#pragma once
// Ordering of the occurrence rows by one list column, by the value each cell
// shows (numbers as numbers, dates and times by time, texts by the text shown,
// letter case ignored); nothing is read back from a cell's text.

#include "core/occurrences/OccurrenceTable.h"

#include <Qt>
#include <vector>

/// Orders the rows by one list column; a column at or beyond the column count
/// leaves the order as it is. Stable, so equal cells keep their present order.
void sortOccurrenceRows(OccurrenceTable &table, int listColumn,
                        Qt::SortOrder order = Qt::AscendingOrder);

/// The row order sortOccurrenceRows would give, as old row indexes: entry i is
/// the row that moves to place i. Empty when the column is out of range.
std::vector<int> occurrenceSortOrder(const OccurrenceTable &table, int listColumn,
                                     Qt::SortOrder order = Qt::AscendingOrder);
