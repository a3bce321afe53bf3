/*
 * Keeps column mappings as short texts, a row number followed by the column text and optional
 * further fields, and finds the saved column again in the current table. The entry builders write
 * the field order that storedRow, mappedRow and unitText read back. Row 0 means no column, because
 * mappingRows puts an empty row before the table's columns.
 */
#include "settings/PrefsRules.h"

#include "settings/MappingEntry.h"
#include "settings/SettingsFile.h"

namespace PrefsRules {

void ensureSizes(AppState &state)
{
    // Only pads: longer lists and existing entries stay as they are.
    while (state.MySQL.size() < 7)
        state.MySQL.append(QString());
    while (state.SSH.size() < 6)
        state.SSH.append(QString());
    while (state.MySQLmatch.size() < 21)
        state.MySQLmatch.append(QStringLiteral("0:"));
}

bool isOn(const QString &flag) { return SettingsFile::integerValue(flag) == 1; }

int storedRow(const QString &entry, int rowCount)
{
    // The range is checked on 64 bits before narrowing to int; with no rows the result is 0.
    const qint64 row = SettingsFile::integerValue(mappingField(entry, 0));
    return row >= 0 && row < rowCount ? int(row) : 0;
}

QString columnName(const QString &columnText)
{
    const QString text = columnText.trimmed();
    // "start (datetime)" gives "start", but "start (old) x" stays whole because it does not end
    // with the bracket.
    const qsizetype type = text.indexOf(QStringLiteral(" ("));
    return type > 0 && text.endsWith(u')') ? text.left(type) : text;
}

int mappedRow(const QString &entry, const QStringList &rows, bool *lost)
{
    *lost = false;
    const int stored = storedRow(entry, int(rows.size()));
    const QString column = mappingField(entry, 1);
    // No column chosen, or the reader's default unit entry, whose column text
    // is no column: the row number is all there is.
    if (column.isEmpty() || entry == QLatin1String(SettingsFile::defaultUnitEntry))
        return stored;
    const QString name = columnName(column);
    // Names are compared without their type, so a column whose type changed keeps its row. If
    // "start" moved from row 3 to 4, this test fails and the searches below return 4.
    if (stored > 0 && columnName(rows.at(stored)) == name)
        return stored;
    // The same text first, so that of two columns of one name the stored one wins.
    if (const qsizetype same = rows.indexOf(column); same > 0)
        return int(same);
    for (qsizetype row = 1; row < rows.size(); ++row)
        if (columnName(rows.at(row)) == name)
            return int(row);
    *lost = true;
    // Row 0 together with lost set tells a vanished column from one never chosen.
    return 0;
}

int dateRangeRow(qint64 mode) { return mode >= 0 && mode <= 4 ? int(mode) : 4; }

QStringList mappingRows(const QStringList &tableColumns) { return QStringList{QString()} + tableColumns; }

QString columnEntry(int row, const QString &columnText)
{
    return mappingEntry({QString::number(row), columnText});
}

QString unitEntry(int row, const QString &columnText, const QString &unit)
{
    return mappingEntry({QString::number(row), columnText, unit});
}

QString extraDataEntry(int row, const QString &columnText, const QString &description, const QString &data)
{
    return mappingEntry({QString::number(row), columnText, description, data});
}

QString unitText(const QString &unitEntryText, const QString &hoursCaption)
{
    const QString unit = mappingField(unitEntryText, 2);
    return unit.isEmpty() ? hoursCaption.left(1).toLower() : unit;
}

bool beginsWithSelect(const QString &text) { return text.left(7).toLower() == u"select "; }

bool isQueryText(const QString &text)
{
    // Length counts code points and must reach 15, as "select * from t" just does.
    return beginsWithSelect(text) && text.indexOf(u" from ", 0, Qt::CaseInsensitive) > 0 && text.toUcs4().size() > 14;
}

} // namespace PrefsRules
