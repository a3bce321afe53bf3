#pragma once

#include "core/occurrences/OccurrenceTable.h"

#include <QDate>
#include <QString>
#include <QVector>

/// What a run takes from the application's state.
struct ImportOptions {
    /// The shown range; only the dates count.
    QDate from, to;
    /// Column flags by data column; missing entries count as shown.
    QVector<qint64> colStatus;
    /// List column sorted by.
    int sortCol = 0;
    /// The list's current sort direction, which a rebuild keeps.
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    /// Decimal separator of the hours cells, as the main window shows it.
    QString separator = QStringLiteral(",");
    DateCellStyle dateStyle = DateCellStyle::Localised;
    /// Name for the window title.
    QString fileName;
};
