#pragma once
// The rows of the main window's list, as a table model: the view asks only for
// the cells it draws, so hundreds of thousands of rows cost no widgets.

#include "core/occurrences/OccurrenceTable.h"

#include <QAbstractTableModel>
#include <QList>

class OccurrenceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit OccurrenceModel(QObject *parent = nullptr);

    /// Replaces columns and rows at once.
    void setTable(OccurrenceTable table);
    const OccurrenceTable &table() const { return m_table; }

    /// A cell's text in a style: as shown (the default), or as the copy or an
    /// export writes it (see CellStyle); the MySQL export reads its cells here.
    QString cell(int row, int column, CellStyle style = CellStyle::List) const;
    QString heading(int column) const { return m_table.headings.value(column); }

    /// Removes the given rows (any order, duplicates allowed).
    void removeRowList(QList<int> rows);
    /// Numbers the rows 1, 2, ... in display order: what the "Line no." column
    /// shows (0001, 0002, ...; list column 0 when it is shown).
    void renumber();
    /// The whole content as the copy writes it: cells separated by a tab, rows
    /// by a line feed, a blank for a line break. False when it would not fit
    /// into maxChars characters or into memory.
    bool contentText(QString &out, qint64 maxChars) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    /// Orders the rows by value (see sortOccurrenceRows); keeps the selection
    /// on the rows it was on.
    void sort(int column, Qt::SortOrder order) override;

private:
    OccurrenceTable m_table;
};
