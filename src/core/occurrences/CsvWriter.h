#pragma once
// The CSV export file: ";" after every field, LF after every line, an optional
// text qualifier, UTF-8 without a byte-order mark.

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct OccurrenceTable;

/// One line of the file: every field between textQual and textQual, each
/// followed by ";", the line ended by LF. Headings pass unchanged (asCells
/// false); cells follow the cell rule of the qualifier in use.
QString csvLine(const QStringList &fields, const QString &textQual, bool asCells);

/// A cell's text as the file holds it: with the double-quote qualifier quotes
/// are doubled and every "<br>" becomes a CR; otherwise ";" becomes ",".
QString csvCell(const QString &text, const QString &textQual);

/// Name the save dialog suggests: the date, "_", the calendar file's name and
/// "_export.csv"; without a calendar file the date and "_export.csv".
QString suggestedCsvName(const QDate &today, const QString &calendarFilePath);

/// Outcome of writing the file.
struct CsvWriteResult {
    enum Status { Ok, CannotCreate, WriteFailed };
    Status status = Ok;
    /// The platform's own text of the failure; may be empty.
    QString error;
};

/// The cell of a row and a column as the file holds it (the cell rule applied).
using CsvField = std::function<QString(size_t row, int column)>;

/// Writes the heading line and then rowCount lines of headings.size() fields
/// each to path. The target is replaced only when the whole file has been
/// written; on a failure it stays as it was.
CsvWriteResult writeCsv(const QString &path, const QStringList &headings, size_t rowCount,
                        const CsvField &field, const QString &textQual);

/// writeCsv() of rows of cell texts as shown; a row with fewer cells than
/// headings gets empty ones, extra cells are left out.
CsvWriteResult writeCsv(const QString &path, const QStringList &headings,
                        const std::vector<QStringList> &rows, const QString &textQual);

/// writeCsv() of the occurrence list, its cells written from their values.
CsvWriteResult writeCsv(const QString &path, const OccurrenceTable &table, const QString &textQual);
