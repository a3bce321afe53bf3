#pragma once
// The rules of the preferences dialog that need no window: how a stored mapping
// entry selects a pop-up row, how the dialog's controls become mapping entries,
// the default unit and the query-text tests. The dialog (wPrefs) only moves texts
// between its controls and these.

#include "core/settings/Settings.h"

#include <QString>
#include <QStringList>

namespace PrefsRules {

/// A yes/no setting is on when its numeric value is exactly 1.
bool isOn(const QString &flag);

/// The row that a stored mapping entry selects in a pop-up of rowCount rows: the
/// number its first field begins with, cut toward zero; a row the pop-up does not
/// have selects row 0 (no column).
int storedRow(const ColumnTarget &entry, int rowCount);

/// A column's name in a pop-up row or a mapping entry's column text: the text
/// without its " (type)" part.
QString columnName(const QString &columnText);

/// The row a stored mapping entry selects among rows (row 0 empty): the stored
/// row while it still holds the stored column, else the row that holds that
/// column now (by name, so a changed type still matches), else row 0 with lost
/// set: the table no longer has the column. An entry without column text, and
/// the default unit entry, select their stored row.
int mappedRow(const ColumnTarget &entry, const QStringList &rows, bool *lost);

/// Whether a record the dialog built from its controls makes the same choice
/// as the stored one: the same row number, and the same fields after it once
/// empty fields at the end are left aside ("1:c:d:q" and "1:c:d:q::" choose
/// alike). The stored record then stays as it is, byte for byte.
bool sameChoice(const MappingRecord &stored, const MappingRecord &chosen);

/// The row of the date-range pop-up for a mode: a mode outside 0..4 shows 4, the
/// mode the date-range logic applies to it.
int dateRangeRow(qint64 mode);

/// The rows of a mapping pop-up: an empty row (no column), then the table's columns.
QStringList mappingRows(const QStringList &tableColumns);

/// What the unit field shows for a unit entry: its unit text, or, when that is
/// empty, the first letter of the hours caption in lower case.
QString unitText(const UnitTarget &unit, const QString &hoursCaption);

/// The looser test applied when the dialog fills itself: the first seven
/// characters, in lower case, are "select ".
bool beginsWithSelect(const QString &text);

/// A query text: it begins with "select " (in any case), holds " from " (in any
/// case) after its start, and is at least 15 characters long. Blanks are blanks:
/// a tab or a line end in their place does not count.
bool isQueryText(const QString &text);

} // namespace PrefsRules
