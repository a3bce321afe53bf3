/*
 * Turns stored preference texts into what the dialog shows, and compares a new choice with the
 * stored one. Flags and rows are read through integerValue, so text after the number is ignored.
 * In the mapping pop-ups row 0 means no column and is the fallback when nothing matches. No state
 * is kept between calls.
 */
#include "core/settings/PrefsRules.h"

#include "core/settings/LeadingNumber.h"
#include "core/settings/MappingEntry.h"

namespace PrefsRules {

bool isOn(const QString &flag) { return integerValue(flag) == 1; }

int storedRow(const ColumnTarget &entry, int rowCount)
{
    const qint64 row = integerValue(entry.row());
    // The range is checked in 64 bits before the cast, so a huge number cannot wrap into a valid
    // row.
    return row >= 0 && row < rowCount ? int(row) : 0;
}

QString columnName(const QString &columnText)
{
    const QString text = columnText.trimmed();
    const qsizetype type = text.indexOf(QStringLiteral(" ("));
    // The cut is at the first " (", so "amount (decimal(10,2))" gives "amount"; a text that does
    // not end in ")" is returned whole.
    return type > 0 && text.endsWith(u')') ? text.left(type) : text;
}

int mappedRow(const ColumnTarget &entry, const QStringList &rows, bool *lost)
{
    *lost = false;
    const int stored = storedRow(entry, int(rows.size()));
    const QString column = entry.column();
    // No column chosen, or the reader's default unit entry, whose column text
    // is no column: the row number is all there is.
    if (column.isEmpty() || mappingEntry(entry.fields) == QLatin1String(UnitTarget::defaultEntry))
        return stored;
    const QString name = columnName(column);
    // storedRow has already bounded stored, so rows.at is in range; row 0 is left out because it
    // holds no column.
    if (stored > 0 && columnName(rows.at(stored)) == name)
        return stored;
    // The same text first, so that of two columns of one name the stored one wins.
    if (const qsizetype same = rows.indexOf(column); same > 0)
        return int(same);
    for (qsizetype row = 1; row < rows.size(); ++row)
        if (columnName(rows.at(row)) == name)
            return int(row);
    *lost = true;
    return 0;
}

bool sameChoice(const MappingRecord &stored, const MappingRecord &chosen)
{
    auto rest = [](const MappingRecord &r) {
        QStringList fields = r.fields.mid(1);
        while (!fields.isEmpty() && fields.last().isEmpty())
            fields.removeLast();
        return fields;
    };
    // Rows are compared as numbers, so "1" and "01" are alike, and so are an empty row and "0".
    return integerValue(stored.fields.value(0)) == integerValue(chosen.fields.value(0))
        && rest(stored) == rest(chosen);
}

int dateRangeRow(qint64 mode) { return mode >= 0 && mode <= 4 ? int(mode) : 4; }

QStringList mappingRows(const QStringList &tableColumns) { return QStringList{QString()} + tableColumns; }

QString unitText(const UnitTarget &unitTarget, const QString &hoursCaption)
{
    const QString unit = unitTarget.unit();
    return unit.isEmpty() ? hoursCaption.left(1).toLower() : unit;
}

bool beginsWithSelect(const QString &text) { return text.left(7).toLower() == u"select "; }

bool isQueryText(const QString &text)
{
    // The length is counted in code points, so a surrogate pair counts as one character.
    return beginsWithSelect(text) && text.indexOf(u" from ", 0, Qt::CaseInsensitive) > 0 && text.toUcs4().size() > 14;
}

} // namespace PrefsRules
