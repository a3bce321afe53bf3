#include "core/export/ExportPlan.h"

#include "core/settings/AppState.h"
#include "core/occurrences/DataColumn.h"
#include "core/export/ExportRules.h"

namespace {
bool shown(const AppState &state, int dataColumn)
{
    return state.colStatus.value(dataColumn) > 0;
}
} // namespace

ExtraDataPicks savedPicks(const ColumnMapping &mapping)
{
    ExtraDataPicks picks;
    for (int i = 0; i < kExtraDataFields; ++i)
        picks[i] = mapping.extraData[i].chosenValue();
    return picks;
}

int ExportPlan::hiddenMappedColumn(const AppState &state)
{
    for (int c = 0; c < DataColumnCount; ++c)
        if (state.MySQLmatch.columns[c].isMapped() && !shown(state, c))
            return c;
    return -1;
}

ExportPlan::ExportPlan(const AppState &state, int listColumns, const ExtraDataPicks &picks)
{
    // The list holds the shown data columns in order: list column j shows the
    // j-th of them.
    int next = 0;
    for (int j = 0; j < listColumns; ++j) {
        while (next < DataColumnCount && !shown(state, next))
            ++next;
        if (next >= DataColumnCount)
            break;
        const int c = next++;
        const ColumnTarget &target = state.MySQLmatch.columns[c];
        if (!target.isMapped())
            continue;
        m_cells.append({j, c, slot(targetColumnName(target.column()))});
    }

    const UnitTarget &unit = state.MySQLmatch.unit;
    if (unit.isMapped())
        m_fixed.append({slot(targetColumnName(unit.column())), unit.unit()});
    for (int i = 0; i < kExtraDataFields; ++i)
        if (!picks[i].isEmpty())
            m_fixed.append({slot(targetColumnName(state.MySQLmatch.extraData[i].column())), picks[i]});
    m_implicitDecimals = state.MySQLmatch.implicitDecimalsOn();
}

int ExportPlan::slot(const QString &column)
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(column, Qt::CaseInsensitive) == 0)
            return i;
    m_columns.append(column);
    return int(m_columns.size() - 1);
}

QStringList ExportPlan::values(const std::function<QString(int listColumn)> &cell) const
{
    // Every value is a text: an empty cell goes in as the empty text, never NULL.
    QStringList out(m_columns.size(), QStringLiteral(""));
    // Several data columns in one table column are joined in data-column order,
    // with " | " between the non-empty ones only.
    for (const CellRule &rule : m_cells) {
        const QString v = exportValue(rule.dataColumn, cell(rule.listColumn), m_implicitDecimals);
        QString &target = out[rule.slot];
        if (!target.isEmpty() && !v.isEmpty())
            target += QStringLiteral(" | ");
        target += v;
    }
    for (const auto &[index, text] : m_fixed)
        out[index] = text.isNull() ? QStringLiteral("") : text;
    return out;
}
