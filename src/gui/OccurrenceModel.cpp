/*
 * Serves a table of occurrences to Qt's item views and changes it in place. One table member holds
 * everything: reads go through cell(), and each change to the rows is bracketed or followed by the
 * matching model signal, so attached views keep step with the data. Removal and sorting work on
 * row positions, while line numbers are stored in the rows and move with them until renumber()
 * writes them afresh.
 */
#include "gui/OccurrenceModel.h"

#include "core/occurrences/RowSort.h"

#include <algorithm>

OccurrenceModel::OccurrenceModel(QObject *parent) : QAbstractTableModel(parent) {}

void OccurrenceModel::setTable(OccurrenceTable table)
{
    beginResetModel();
    m_table = std::move(table);
    endResetModel();
}

QString OccurrenceModel::cell(int row, int column, CellStyle style) const
{
    // Checked before the cast, which would turn -1 into a huge unsigned row number.
    if (row < 0)
        return {};
    return m_table.cell(size_t(row), column, style);
}

int OccurrenceModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_table.rows.size());
}

int OccurrenceModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_table.headings.size());
}

QVariant OccurrenceModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return cell(index.row(), index.column());
}

QVariant OccurrenceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_table.headings.value(section);
    return section + 1;
}

void OccurrenceModel::removeRowList(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Duplicates and rows outside the table must be gone by here, since the reserve below
    // subtracts the count of listed rows from the table's size.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [this](int r) { return r < 0 || size_t(r) >= m_table.rows.size(); }),
               rows.end());
    if (rows.isEmpty())
        return;
    // Counts contiguous runs: 3, 4, 7 makes two, as only the step from 4 to 7 leaves a gap.
    int runs = 1;
    for (qsizetype i = 1; i < rows.size(); ++i)
        if (rows[i] != rows[i - 1] + 1)
            ++runs;
    if (runs > 64) {
        // Many scattered rows: one pass over the list instead of one shift of
        // the rows below for every run.
        beginResetModel();
        std::vector<OccurrenceRow> kept;
        kept.reserve(m_table.rows.size() - size_t(rows.size()));
        qsizetype next = 0;
        for (size_t i = 0; i < m_table.rows.size(); ++i) {
            if (next < rows.size() && size_t(rows[next]) == i) {
                ++next;
                continue;
            }
            kept.push_back(std::move(m_table.rows[i]));
        }
        m_table.rows = std::move(kept);
        endResetModel();
        return;
    }
    // Bottom up, one contiguous run at a time, so the indexes still to come
    // stay valid.
    int i = int(rows.size()) - 1;
    // With 3, 4, 7 this removes row 7 first, then 3 to 4 in one step.
    while (i >= 0) {
        const int last = rows[i];
        int first = last;
        while (i > 0 && rows[i - 1] == first - 1) {
            --i;
            --first;
        }
        --i;
        beginRemoveRows({}, first, last);
        m_table.rows.erase(m_table.rows.begin() + first, m_table.rows.begin() + last + 1);
        endRemoveRows();
    }
}

void OccurrenceModel::renumber()
{
    if (m_table.rows.empty() || m_table.headings.isEmpty())
        return;
    for (size_t i = 0; i < m_table.rows.size(); ++i)
        m_table.rows[i].line = quint32(i + 1);
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DisplayRole});
}

bool OccurrenceModel::contentText(QString &out, qint64 maxChars) const
{
    return tableContentText(m_table, CellStyle::Copy, maxChars, out);
}

void OccurrenceModel::sort(int column, Qt::SortOrder order)
{
    const std::vector<int> perm = occurrenceSortOrder(m_table, column, order);
    if (perm.empty())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after the signal, because views may create persistent indexes in answer to it.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> newPlace(perm.size());
    std::vector<OccurrenceRow> sorted(perm.size());
    for (size_t to = 0; to < perm.size(); ++to) {
        // perm gives the old row for each new place; newPlace is the inverse. With perm 2, 0, 1,
        // old row 0 lands at place 1, so newPlace[0] is 1.
        newPlace[size_t(perm[to])] = int(to);
        sorted[to] = m_table.rows[size_t(perm[to])];
    }
    m_table.rows = std::move(sorted);
    m_table.sortColumn = column;
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &idx : before)
        after.append(index(newPlace[size_t(idx.row())], idx.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
