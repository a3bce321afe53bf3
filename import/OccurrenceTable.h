#pragma once
// The occurrence list as the import builds it: what the main window shows, the
// clipboard copy and the CSV export write, and datelens-dump prints.

#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

struct OccurrenceTable {
    /// Data column (0..10) shown in each list column, ascending.
    QVector<int> dataColumns;
    /// Heading of each list column.
    QStringList headings;
    /// One row per occurrence, one cell per list column, display text.
    std::vector<QStringList> rows;
    /// Width in pixels of each list column.
    QVector<int> columnWidths;
    /// List column the rows are sorted by.
    int sortColumn = 0;
    /// The direction they are sorted in.
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    /// File name for the window title; empty when no file is shown.
    QString fileName;
    /// Events that could not be read in the last run (told to the user once).
    int skippedEvents = 0;
};
