#pragma once
// The widths the list gives its columns: 8 pixels per character of a column's
// longest cell, never below the column's initial width nor above 450. The
// text is never measured in the list's font.

#include "core/occurrences/OccurrenceTable.h"

#include <QVector>

/// Initial width in pixels of a data column (0..10).
int initialColumnWidth(int dataColumn);

/// The width of each list column for the rows of the table; none for a table
/// without a file.
QVector<int> listColumnWidths(const OccurrenceTable &table);

/// 70 plus the widths: the width the window needs.
int tableWidth(const QVector<int> &widths);
