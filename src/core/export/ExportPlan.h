#pragma once
// What one MySQL export writes, worked out once from the settings and the
// values picked for the run: which list column goes into which table column,
// and the fixed values every record gets.
// The record's columns are the same for every row, so many rows go into one
// insert statement.

#include "core/settings/Settings.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <functional>

struct AppState;

/// The values picked for the extra data fields of one run, in field order; an
/// empty one writes nothing.
using ExtraDataPicks = std::array<QString, kExtraDataFields>;

/// The values stored with the mapping by the last pick.
ExtraDataPicks savedPicks(const ColumnMapping &mapping);

class ExportPlan {
public:
    /// The plan for a list of `listColumns` columns showing the data columns
    /// whose flag in state.colStatus is above 0, in data-column order; each
    /// non-empty pick goes into its extra data field's column.
    ExportPlan(const AppState &state, int listColumns, const ExtraDataPicks &picks);

    /// The first data column that is mapped but not shown in the list, or -1.
    /// Such a mapping cannot be exported.
    static int hiddenMappedColumn(const AppState &state);

    /// True when at least one list column goes into the table: then every row
    /// is inserted, otherwise none.
    bool mapsRows() const { return !m_cells.isEmpty(); }

    /// The record's table columns in order. Names that differ only in letter
    /// case are one column, as the server sees them; the first spelling is kept.
    const QStringList &columns() const { return m_columns; }

    /// The values of one row, in the order of columns(); `cell(listColumn)` gives
    /// the list cell as the export reads it (a line feed for a line break).
    QStringList values(const std::function<QString(int listColumn)> &cell) const;

private:
    int slot(const QString &column);

    struct CellRule {
        int listColumn;
        int dataColumn;
        int slot;
    };
    QStringList m_columns;
    QVector<CellRule> m_cells;
    /// Slot and text of the fixed values (unit, then extra data fields), applied
    /// in order so that a later one replaces an earlier one.
    QVector<QPair<int, QString>> m_fixed;
    bool m_implicitDecimals = false;
};
