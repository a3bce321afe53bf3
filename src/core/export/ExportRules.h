#pragma once
// How the MySQL export reads its settings and turns a list cell into the value
// that goes into the table.

#include <QString>

/// The table column named by a stored column item "name (type)": the item
/// without its trailing " (type)", trimmed. A name may hold blanks and
/// parentheses; an item without a type is the name itself.
QString targetColumnName(const QString &columnItem);

/// Moves the decimal point of a number text two places to the right on the
/// digits themselves ("1.15" gives "115", "-0.05" gives "-5"). A text that is
/// not a plain decimal number comes back unchanged.
QString hundredfold(const QString &number);

/// A cell of data column `dataColumn` as the table receives it: Begin and End
/// gain the seconds, Hours takes "." as its separator (and is given in
/// hundredths with implicit decimals); every other cell is taken as it is (the
/// list gives its texts with line feeds for line breaks).
QString exportValue(int dataColumn, const QString &cell, bool implicitDecimals);
