/*
 * Builds CSV lines and writes them to a file. The last two writeCsv() overloads only supply a
 * callback that yields a cell, and both pass it to the first, which adds the qualifiers and
 * separators and does the writing. It inserts the callback's text as it comes, so the cell rule
 * must already be applied there.
 */
#include "core/occurrences/CsvWriter.h"

#include "core/occurrences/OccurrenceTable.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {
const QString kQuote = QStringLiteral("\"");
}

QString csvCell(const QString &text, const QString &textQual)
{
    return styledText(text, textQual == kQuote ? CellStyle::CsvQuoted : CellStyle::CsvPlain);
}

// The last field gets its ";" too: a and b with the double quote give "a";"b"; and the LF.
QString csvLine(const QStringList &fields, const QString &textQual, bool asCells)
{
    QString line;
    for (const QString &f : fields) {
        line += textQual;
        line += asCells ? csvCell(f, textQual) : f;
        line += textQual;
        line += QLatin1Char(';');
    }
    line += QLatin1Char('\n');
    return line;
}

QString suggestedCsvName(const QDate &today, const QString &calendarFilePath)
{
    const QString date = today.toString(QStringLiteral("yyyy-MM-dd"));
    const QString name = calendarFilePath.isEmpty() ? QString() : QFileInfo(calendarFilePath).fileName();
    // A path that ends in a slash has no file name either and takes this short form.
    if (name.isEmpty())
        return date + QStringLiteral("_export.csv");
    // The extension stays: cal.ics on 2 May 2024 gives 2024-05-02_cal.ics_export.csv.
    return date + QLatin1Char('_') + name + QStringLiteral("_export.csv");
}

CsvWriteResult writeCsv(const QString &path, const QStringList &headings, size_t rowCount,
                        const CsvField &field, const QString &textQual)
{
    QSaveFile out(path);
    // Unbuffered, so that a short write shows in the count written: a buffered
    // QSaveFile can commit a cut file after the file system refused the rest.
    // Lines are gathered into large pieces instead, to keep the writes few.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {CsvWriteResult::CannotCreate, out.errorString()};

    constexpr qsizetype pieceSize = 1 << 20;
    QByteArray piece;
    piece.reserve(pieceSize + 4096);
    auto flush = [&] {
        // An error (-1) and a short write both differ from the size.
        const bool written = out.write(piece) == piece.size();
        piece.clear();
        return written;
    };
    auto put = [&](const QString &line) {
        piece += line.toUtf8();
        // Below 1 MiB the line only waits in piece and counts as written; a failure shows at a
        // later flush.
        return piece.size() < pieceSize || flush();
    };
    bool ok = put(csvLine(headings, textQual, false));
    const int columns = int(headings.size());
    QString line;
    for (size_t i = 0; ok && i < rowCount; ++i) {
        line.clear();
        for (int c = 0; c < columns; ++c) {
            line += textQual;
            line += field(i, c);
            line += textQual;
            line += QLatin1Char(';');
        }
        line += QLatin1Char('\n');
        ok = put(line);
    }
    // Writes what is left below a full piece; after a failure nothing more is tried.
    ok = ok && flush();
    if (!ok) {
        // Read before cancelling, so that the text is that of the failed write.
        const QString error = out.errorString();
        out.cancelWriting();
        return {CsvWriteResult::WriteFailed, error};
    }
    if (!out.commit())
        return {CsvWriteResult::WriteFailed, out.errorString()};
    return {};
}

CsvWriteResult writeCsv(const QString &path, const QStringList &headings,
                        const std::vector<QStringList> &rows, const QString &textQual)
{
    return writeCsv(path, headings, rows.size(),
                    [&](size_t row, int column) { return csvCell(rows[row].value(column), textQual); },
                    textQual);
}

CsvWriteResult writeCsv(const QString &path, const OccurrenceTable &table, const QString &textQual)
{
    // Chosen once, as the qualifier is the same for every cell.
    const CellStyle style = textQual == kQuote ? CellStyle::CsvQuoted : CellStyle::CsvPlain;
    return writeCsv(path, table.headings, table.rowCount(),
                    [&](size_t row, int column) { return table.cell(row, column, style); }, textQual);
}
