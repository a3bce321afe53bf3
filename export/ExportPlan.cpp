#include "export/ExportPlan.h"

#include "app/AppState.h"
#include "export/ExportRules.h"
#include "settings/MappingEntry.h"
#include "settings/PrefsRules.h"

namespace {
constexpr int kUnitEntry = 11;
constexpr int kImplicitDecimalsEntry = 14;
constexpr int kFirstExtraEntry = 15;
constexpr int kExtraEntries = 3;

bool shown(const AppState &state, int dataColumn)
{
    return state.colStatus.value(dataColumn) > 0;
}
} // namespace

int ExportPlan::hiddenMappedColumn(const AppState &state)
{
    for (int c = 0; c < DataColumnCount; ++c)
        if (isMappedIndex(mappingField(state.MySQLmatch.value(c), 0)) && !shown(state, c))
            return c;
    return -1;
}

ExportPlan::ExportPlan(const AppState &state, int listColumns)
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
        const QStringList fields = mappingFields(state.MySQLmatch.value(c));
        if (!isMappedIndex(fields.value(0)))
            continue;
        cells_.append({j, c, slot(targetColumnName(fields.value(1)))});
    }

    const QStringList unit = mappingFields(state.MySQLmatch.value(kUnitEntry));
    if (isMappedIndex(unit.value(0)))
        fixed_.append({slot(targetColumnName(unit.value(1))), unit.value(2)});
    for (int e = kFirstExtraEntry; e < kFirstExtraEntry + kExtraEntries; ++e) {
        const QStringList extra = mappingFields(state.MySQLmatch.value(e));
        if (extra.size() >= 5 && !extra[4].isEmpty())
            fixed_.append({slot(targetColumnName(extra.value(1))), extra[4]});
    }
    implicitDecimals_ = PrefsRules::isOn(state.MySQLmatch.value(kImplicitDecimalsEntry));
}

int ExportPlan::slot(const QString &column)
{
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].compare(column, Qt::CaseInsensitive) == 0)
            return i;
    columns_.append(column);
    return int(columns_.size() - 1);
}

QStringList ExportPlan::values(const std::function<QString(int listColumn)> &cell) const
{
    // Every value is a text: an empty cell goes in as the empty text, never NULL.
    QStringList out(columns_.size(), QStringLiteral(""));
    // Several data columns in one table column are joined in data-column order,
    // with " | " between the non-empty ones only.
    for (const CellRule &rule : cells_) {
        const QString v = exportValue(rule.dataColumn, cell(rule.listColumn), implicitDecimals_);
        QString &target = out[rule.slot];
        if (!target.isEmpty() && !v.isEmpty())
            target += QStringLiteral(" | ");
        target += v;
    }
    for (const auto &[index, text] : fixed_)
        out[index] = text.isNull() ? QStringLiteral("") : text;
    return out;
}
