#pragma once
// Small inline calendars for the import tests.

#include "app/AppState.h"
#include "import/DateText.h"
#include "import/IcsImport.h"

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

/// The table of a calendar for a range: all columns, fixed date cells, "."
/// as decimal mark, in build order.
inline OccurrenceTable tableOf(const QByteArray &text, QDate from, QDate to,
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
    const auto cal = parseIcs(text);
    return buildOccurrenceTable(cal.get(), o);
}

/// Begin cells ("YYYY-MM-DD hh:mm") of the rows, in build order.
inline QStringList begins(const OccurrenceTable &t)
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
