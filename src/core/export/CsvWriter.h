#pragma once
// The CSV export file: ";" after every field, LF after every line, an optional
// text qualifier, UTF-8 without a byte-order mark. A cell's text follows the
// CSV cell styles of the occurrence list (CellText.h).

#include "core/occurrences/CellText.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

struct OccurrenceTable;

/// One line of the file: every field between textQual and textQual, each
/// followed by ";", the line ended by LF. The fields are written as they are
/// (the heading line: headings pass unchanged).
QString csvLine(const QStringList &fields, const QString &textQual);

/// The cell style of a qualifier: CsvQuoted for one double quote, CsvPlain for
/// any other (or none).
CellStyle csvCellStyle(const QString &textQual);

/// A cell's text as the file holds it, in the style of the qualifier.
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

/// The cell of a row and a column as the file holds it (the cell rule applied,
/// the qualifier not yet around it).
using CsvField = std::function<QString(size_t row, int column)>;

/// Writes the heading line and then rowCount lines of headings.size() fields
/// each to path. The target is replaced only when the whole file has been
/// written; on a failure it stays as it was.
CsvWriteResult writeCsv(const QString &path, const QStringList &headings, size_t rowCount,
                        const CsvField &field, const QString &textQual);

/// writeCsv() of the occurrence list in its list order, its cells written from
/// their values in the style of the qualifier.
CsvWriteResult writeCsv(const QString &path, const OccurrenceTable &table, const QString &textQual);
