#pragma once
// The widths the list gives its columns: 8 pixels per character of a column's
// longest cell, never below the column's initial width nor above 450. Where a
// desktop's font draws the cells wider than that, the list widens a column to
// its longest cells as drawn; for that each column also names those cells, so
// the window measures a handful of texts, not every cell.

#include "core/occurrences/OccurrenceTable.h"

#include <QStringList>
#include <QVector>

/// No column is made wider than this; a longer text is cut at its end.
inline constexpr int kMaxColumnWidth = 450;

/// Initial width in pixels of a data column (0..10).
int initialColumnWidth(int dataColumn);

/// What decides one list column's width.
struct ColumnContent {
    /// 8 pixels per character of the longest cell, within the initial width
    /// and kMaxColumnWidth.
    int width = 0;
    /// The distinct forms of the cells with the most characters, longest
    /// first, at most a few. Every digit in them stands for any digit (each is
    /// written as "0"), so whoever measures them takes each digit as the
    /// widest one of the font.
    QStringList longest;
};

/// For each list column, its width and its longest cells; none for a table
/// without a file.
QVector<ColumnContent> listColumnContents(const OccurrenceTable &table);

/// The width of each list column for the rows of the table, counted in
/// characters; none for a table without a file.
QVector<int> listColumnWidths(const OccurrenceTable &table);

/// 70 plus the widths: the width the window needs.
int tableWidth(const QVector<int> &widths);
