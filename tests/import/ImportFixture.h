#pragma once
// Small inline calendars for the import tests.

#include "core/occurrences/DataColumn.h"
#include "core/ics/DateText.h"
#include "core/ics/ParsedCalendar.h"
#include "core/ics/CalendarRead.h"
#include "core/occurrences/Occurrence.h"
#include "core/occurrences/ImportOptions.h"
#include "core/occurrences/OccurrenceRows.h"
#include "core/occurrences/OccurrenceTable.h"
#include "core/occurrences/ColumnWidths.h"

#include <QByteArray>
#include <QDate>
#include <QStringList>

#include <ctime>
#include <initializer_list>
#include <vector>

/// The lines given, CR LF after each, inside a VCALENDAR.
inline QByteArray ics(std::initializer_list<const char *> lines)
{
    QByteArray b = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n";
    for (const char *l : lines)
        b += QByteArray(l) + "\r\n";
    b += "END:VCALENDAR\r\n";
    return b;
}

inline std::shared_ptr<ParsedCalendar> parseIcs(QByteArray text)
{
    unfoldCalendarBytes(text);
    return parseCalendarText(text);
}

/// A built table with its cells written out as the list shows them, and the
/// widths the list gives its columns.
struct ListedTable {
    OccurrenceTable table;
    std::vector<QStringList> rows;
    QVector<int> dataColumns;
    QStringList headings;
    QVector<int> columnWidths;
    QString fileName;
    int sortColumn = 0;
    int skippedEvents = 0;
};

inline ListedTable listed(OccurrenceTable t)
{
    ListedTable l;
    for (size_t r = 0; r < t.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < t.columnCount(); ++c)
            row << t.cell(r, c);
        l.rows.push_back(row);
    }
    l.dataColumns = t.dataColumns;
    l.headings = t.headings;
    l.columnWidths = listColumnWidths(t);
    l.fileName = t.fileName;
    l.sortColumn = t.sortColumn;
    l.skippedEvents = t.skippedEvents;
    l.table = std::move(t);
    return l;
}

inline int tableWidth(const ListedTable &t) { return tableWidth(t.columnWidths); }

/// The table of a calendar for a range: all columns, fixed date cells, "."
/// as decimal mark, in build order.
inline ListedTable tableOf(const QByteArray &text, QDate from, QDate to,
                               QVector<qint64> colStatus = {}, int sortCol = 0)
{
    ImportOptions o;
    o.from = from;
    o.to = to;
    o.colStatus = colStatus;
    o.sortCol = sortCol;
    o.separator = QStringLiteral(".");
    o.dateStyle = DateCellStyle::Fixed;
    o.fileName = QStringLiteral("test.ics");
    return listed(buildOccurrenceTable(parseIcs(text), o));
}

/// "Begin Summary" of each row, in build order.
inline QStringList startsAndNames(const ListedTable &t)
{
    QStringList out;
    for (const QStringList &r : t.rows)
        out << r.value(ColBegin) + " " + r.value(ColSummary);
    return out;
}

/// Begin cells ("YYYY-MM-DD hh:mm") of the rows, in build order.
inline QStringList begins(const ListedTable &t)
{
    QStringList out;
    for (const QStringList &r : t.rows)
        out << r.value(ColBegin);
    return out;
}

/// Sets the computer's time zone for the life of the object.
class ScopedTz {
public:
    explicit ScopedTz(const char *zone) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTz()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

#include <ostream>
/// Readable QStrings in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
