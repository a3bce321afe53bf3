#pragma once
// The occurrence list as the import builds it: one small row of values per
// occurrence (which occurrence, its line number). The texts of a row are its
// event's, held once by the calendar; cells are written only when someone asks
// for them (the list for the rows on screen, the copy and the exports for all),
// each in the form that reader wants.

#include "core/occurrences/CellText.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

class Utf8Text;
struct CalendarEvent;
struct Occurrence;
struct OccurrenceMemo;
struct ParsedCalendar;
class ZoneTable;

/// How the two date columns ("From date", "To date") are written.
enum class DateCellStyle {
    Localised, ///< The user's locale (the list on screen).
    Fixed      ///< YYYY-MM-DD, locale-independent (datelens-dump, tests).
};

/// The hours cell of a duration in seconds: whole minutes in hours, two
/// decimals, with separator as decimal mark.
QString hoursText(qint64 durationSeconds, const QString &separator);

/// One row of the list.
struct OccurrenceRow {
    /// Index into the occurrences the table was built from.
    quint32 occurrence = 0;
    /// The number the "Line no." column shows (renumbering rewrites it).
    quint32 line = 0;
};

struct OccurrenceTable {
    /// Data column (0..10) shown in each list column, ascending.
    QVector<int> dataColumns;
    /// Heading of each list column.
    QStringList headings;
    /// The events and occurrences the rows point into; null without a file.
    std::shared_ptr<const ParsedCalendar> calendar;
    std::shared_ptr<const OccurrenceMemo> occurrences;
    /// One row per occurrence, in list order.
    std::vector<OccurrenceRow> rows;
    /// The computer's zone the occurrences were converted to.
    std::shared_ptr<const ZoneTable> localZone;
    /// Decimal separator of the hours cells and the form of the date cells.
    QString separator = QStringLiteral(",");
    DateCellStyle dateStyle = DateCellStyle::Localised;
    /// List column the rows are sorted by.
    int sortColumn = 0;
    /// The direction they are sorted in.
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    /// File name for the window title; empty when no file is shown.
    QString fileName;
    /// Events that could not be read in the last run (told to the user once).
    int skippedEvents = 0;
    /// Of them, events whose rule was given up for finding no date too long.
    int cutShortEvents = 0;

    int columnCount() const { return int(headings.size()); }
    size_t rowCount() const { return rows.size(); }
    /// The occurrence and the event of a row.
    const Occurrence &occurrenceOf(size_t row) const;
    const CalendarEvent &eventOf(size_t row) const;
    /// End minus start of a row's event in elapsed seconds (what the hours
    /// cell shows); false when the row has no end.
    bool durationOf(size_t row, qint64 &seconds) const;

    /// The text of a cell by list column; empty outside the table.
    QString cell(size_t row, int listColumn, CellStyle style = CellStyle::List) const;
    /// The text of a cell by data column (0..10), shown or not.
    QString dataCell(size_t row, int dataColumn, CellStyle style = CellStyle::List) const;

private:
    struct DateCache;
    mutable std::shared_ptr<DateCache> m_dates; // date cells by day, made on first use
    QString dateText(qint64 wall) const;
};

/// A duration in whole minutes as hundredths of an hour, rounded to the
/// nearest (what the hours cell shows).
qint64 hoursHundredths(qint64 durationSeconds);

/// Whether a data column shows one of its event's texts (Summary .. Attendees)
/// rather than a value of the occurrence.
bool isTextColumn(int dataColumn);
/// The event's text that a text column shows, as read; Attendees for any
/// column that is no text column.
const Utf8Text &eventText(const CalendarEvent &event, int dataColumn);
/// The events the rows come from, each once, in the order of their first row:
/// a text is the same in every row of its event, so it is looked at once.
std::vector<int> eventsOfRows(const OccurrenceTable &table);

/// The whole content as one text in a style: cells separated by a tab, rows by
/// a line feed, no headings. False, and out untouched, when the text would need
/// more than maxChars characters (or memory runs out on the way).
bool tableContentText(const OccurrenceTable &table, CellStyle style, qint64 maxChars, QString &out);

/// The number of characters tableContentText() would need at most.
qint64 tableContentSize(const OccurrenceTable &table, CellStyle style);
