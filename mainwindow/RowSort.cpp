#include "mainwindow/RowSort.h"
#include <algorithm>

void sortOccurrenceRows(OccurrenceTable &table, int listColumn, Qt::SortOrder order)
{
    if (listColumn < 0 || listColumn >= table.dataColumns.size())
        return;
    std::stable_sort(table.rows.begin(), table.rows.end(),
                     [&](const QStringList &a, const QStringList &b) {
                         const int c = QString::compare(a.value(listColumn), b.value(listColumn));
                         return order == Qt::AscendingOrder ? c < 0 : c > 0;
                     });
}
