/*
 * Text rules of the MySQL export: finding the column name in a stored "name (type)" item, and
 * turning a list cell into the value for the table. All of it works on the characters, so no
 * number passes through floating point and picks up rounding errors.
 */
#include "core/export/ExportRules.h"

#include "core/occurrences/DataColumn.h"
#include "core/settings/SettingsFile.h"

#include <QRegularExpression>

QString targetColumnName(const QString &columnItem)
{
    const QString item = columnItem.trimmed();
    if (!item.endsWith(QLatin1Char(')')))
        return item;
    // The type is the last balanced "(...)"; it may hold parentheses itself,
    // as in "decimal(5,2)".
    int depth = 0;
    // Read from the end, "amount (decimal(5,2))" goes to depth 2, back to 1 at the inner "(" and
    // to 0 at the outer one, which leaves "amount". Without a blank before that "(" the
    // parentheses belong to the name.
    for (qsizetype i = item.size() - 1; i >= 0; --i) {
        if (item[i] == QLatin1Char(')')) {
            ++depth;
        } else if (item[i] == QLatin1Char('(') && --depth == 0) {
            if (i > 0 && item[i - 1] == QLatin1Char(' '))
                return item.left(i - 1).trimmed();
            return item;
        }
    }
    return item;
}

QString hundredfold(const QString &number)
{
    static const QRegularExpression plain(QStringLiteral(R"(^\s*([+-]?)(\d*)(?:\.(\d*))?\s*$)"));
    const QRegularExpressionMatch m = plain.match(number);
    // Every part of the pattern is optional, so an empty text or a lone "." matches too; without a
    // digit it goes back unchanged.
    if (!m.hasMatch() || (m.capturedLength(2) == 0 && m.capturedLength(3) == 0))
        return number;
    QString whole = m.captured(2);
    QString fraction = m.captured(3);
    // Padding guarantees two digits to move: "1.5" becomes 1 and 50, giving "150"; "1.155" becomes
    // 115 and 5, giving "115.5".
    while (fraction.size() < 2)
        fraction += QLatin1Char('0');
    whole += fraction.left(2);
    fraction = fraction.mid(2);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    // Keeps "-0.00" from coming out as "-0".
    const bool zero = whole == QLatin1String("0") && fraction.isEmpty();
    QString out = (m.captured(1) == QLatin1String("-") && !zero) ? QStringLiteral("-") : QString();
    out += whole;
    if (!fraction.isEmpty())
        out += QLatin1Char('.') + fraction;
    return out;
}

QString exportValue(int dataColumn, const QString &cell, bool implicitDecimals)
{
    switch (dataColumn) {
    case ColBegin:
    case ColEnd:
        return cell + QStringLiteral(":00");
    case ColHours: {
        QString v = cell;
        // With implicit decimals "1,15" becomes "1.15" and then "115"; the comma must go first, as
        // hundredfold() knows only ".".
        const qsizetype comma = v.indexOf(QLatin1Char(','));
        if (comma >= 0)
            v[comma] = QLatin1Char('.');
        return implicitDecimals ? hundredfold(v) : v;
    }
    default:
        return cell;
    }
}
