/*
 * Builds semicolon-separated lines and writes them as UTF-8 through an AtomicFile. Headings and
 * rows alike go through appendLine(), which puts the qualifier around text it takes as finished,
 * so whoever supplies a CsvField must deliver cells already in the right cell style. The table
 * overload does that by asking each cell for the style that belongs to the qualifier, then hands
 * over to the general one.
 */
#include "core/export/CsvWriter.h"

#include "core/files/AtomicFile.h"
#include "core/occurrences/OccurrenceTable.h"

#include <QFileInfo>

namespace {

const QString kQuote = QStringLiteral("\"");

// Appends count fields, each between the qualifiers and followed by ";", and
// the line's LF.
template <typename Field>
void appendLine(QString &line, int count, const Field &field, const QString &textQual)
{
    // The last field gets its ";" too: a and b with the qualifier " give "a";"b"; and the LF.
    for (int c = 0; c < count; ++c) {
        line += textQual;
        line += field(c);
        line += textQual;
        line += QLatin1Char(';');
    }
    line += QLatin1Char('\n');
}

} // namespace

CellStyle csvCellStyle(const QString &textQual)
{
    return textQual == kQuote ? CellStyle::CsvQuoted : CellStyle::CsvPlain;
}

QString csvCell(const QString &text, const QString &textQual)
{
    return csvCellText(text, csvCellStyle(textQual));
}

QString csvLine(const QStringList &fields, const QString &textQual)
{
    QString line;
    appendLine(line, int(fields.size()), [&](int c) { return fields[c]; }, textQual);
    return line;
}

QString suggestedCsvName(const QDate &today, const QString &calendarFilePath)
{
    const QString date = today.toString(QStringLiteral("yyyy-MM-dd"));
    // The extension stays in the name: work.ics gives the date and _work.ics_export.csv. A path
    // ending in "/" has no file name and takes the short form below.
    const QString name = calendarFilePath.isEmpty() ? QString() : QFileInfo(calendarFilePath).fileName();
    if (name.isEmpty())
        return date + QStringLiteral("_export.csv");
    return date + QLatin1Char('_') + name + QStringLiteral("_export.csv");
}

CsvWriteResult writeCsv(const QString &path, const QStringList &headings, size_t rowCount,
                        const CsvField &field, const QString &textQual)
{
    // An export over a shared file keeps who may read it.
    AtomicFile out(path, AtomicFile::Access::AsBefore);
    // Lines are gathered into large pieces, to keep the writes few.
    if (!out.open())
        return {CsvWriteResult::CannotCreate, out.errorString()};

    constexpr qsizetype pieceSize = 1 << 20;
    QByteArray piece;
    piece.reserve(pieceSize + 4096);
    auto flush = [&] {
        const bool written = out.write(piece);
        piece.clear();
        return written;
    };
    auto put = [&](const QString &line) {
        piece += line.toUtf8();
        // True means only that nothing has failed so far: below 1 << 20 bytes the line just waits
        // in piece.
        return piece.size() < pieceSize || flush();
    };
    bool ok = put(csvLine(headings, textQual));
    const int columns = int(headings.size());
    QString line;
    for (size_t i = 0; ok && i < rowCount; ++i) {
        line.clear();
        appendLine(line, columns, [&](int c) { return field(i, c); }, textQual);
        ok = put(line);
    }
    // Lines gathered since the last full piece are still in memory here; without this flush the
    // file would lose its end.
    ok = ok && flush();
    if (!ok || !out.commit())
        return {CsvWriteResult::WriteFailed, out.errorString()};
    return {};
}

CsvWriteResult writeCsv(const QString &path, const OccurrenceTable &table, const QString &textQual)
{
    const CellStyle style = csvCellStyle(textQual);
    return writeCsv(path, table.headings, table.rowCount(),
                    [&](size_t row, int column) { return table.cell(row, column, style); }, textQual);
}
