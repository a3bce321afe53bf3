#include "core/occurrences/CellText.h"

namespace {

const QString kBreak = QStringLiteral("<br>");

// What a style writes for a line break.
QString breakOf(CellStyle style)
{
    switch (style) {
    case CellStyle::List:
    case CellStyle::CsvPlain: return kBreak;
    case CellStyle::Copy: return QStringLiteral(" ");
    case CellStyle::CsvQuoted: return QStringLiteral("\r");
    case CellStyle::MySql: return QStringLiteral("\n");
    }
    return kBreak;
}

bool isCsv(CellStyle style) { return style == CellStyle::CsvQuoted || style == CellStyle::CsvPlain; }

} // namespace

QString cellText(const QString &text, CellStyle style)
{
    const QString brk = breakOf(style);
    // A style that writes "<br>" itself leaves a typed one as typed.
    const bool typedBreaks = brk != kBreak;
    const bool quoted = style == CellStyle::CsvQuoted;
    const bool plain = style == CellStyle::CsvPlain;
    const bool copy = style == CellStyle::Copy;
    if (!text.contains(u'\n') && !(typedBreaks && text.contains(u'<')) && !(quoted && text.contains(u'"'))
        && !(plain && text.contains(u';')) && !(copy && text.contains(u'\t')))
        return text;
    QString out = text;
    // Quotes are doubled first, so the CRs that stand for line breaks stay single.
    if (quoted)
        out.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    if (plain)
        out.replace(u';', u',');
    // The clipboard's fields are parted by TABs, and a spreadsheet takes no
    // quoting there: a TAB of the text becomes a blank, as a line break does,
    // so that every row keeps its number of fields.
    if (copy)
        out.replace(u'\t', u' ');
    if (brk != QStringLiteral("\n"))
        out.replace(QStringLiteral("\n"), brk);
    if (typedBreaks)
        out.replace(kBreak, brk, Qt::CaseInsensitive);
    return out;
}

QString csvCellText(const QString &text, CellStyle style)
{
    return isCsv(style) ? cellText(text, style) : text;
}

qint64 cellTextBound(const QString &text, CellStyle style)
{
    const qint64 n = text.size();
    // Every quote doubled at most; a CR for a break is never longer.
    if (style == CellStyle::CsvQuoted)
        return 2 * n;
    const qint64 longer = breakOf(style).size() - 1;
    return longer > 0 ? n + longer * text.count(u'\n') : n;
}
