#include "core/occurrences/ColumnWidths.h"

#include "core/occurrences/CellText.h"
#include "core/occurrences/DataColumn.h"
#include "core/ics/DateText.h"
#include "core/ics/CalendarEvent.h"
#include "core/ics/ParsedCalendar.h"
#include "core/occurrences/Occurrence.h"
#include "core/occurrences/OccurrenceTable.h"
#include "core/recurrence/CivilDate.h"

#include <QLocale>

#include <algorithm>

int initialColumnWidth(int c)
{
    static const int widths[DataColumnCount] = {56, 72, 64, 56, 50, 50, 100, 100, 100, 100, 50};
    return c >= 0 && c < DataColumnCount ? widths[c] : 0;
}

namespace {

// The longest date cell over the days the rows fall on. A date's text in one
// locale depends on its month, day and weekday (the year has four digits), so
// each such kind of day is written once, however many rows there are.
qint64 longestDate(const OccurrenceTable &t, bool ends)
{
    if (t.dateStyle == DateCellStyle::Fixed) {
        for (size_t r = 0; r < t.rows.size(); ++r)
            if (!ends || t.occurrenceOf(r).hasEnd)
                return 10;
        return 0;
    }
    std::vector<char> kinds(13 * 32 * 7, 0);
    qint64 longest = 0;
    const QLocale locale;
    const QString format = abbreviatedDateFormat(locale);
    for (size_t r = 0; r < t.rows.size(); ++r) {
        const Occurrence &o = t.occurrenceOf(r);
        if (ends && !o.hasEnd)
            continue;
        const qint64 day = civil::dayOfWall(ends ? o.end : o.start);
        const DateFields f = wallFields(day * civil::kSecondsPerDay);
        const int weekday = civil::weekdayOf(day);
        char &seen = kinds[size_t((f.month * 32 + f.day) * 7 + weekday)];
        if (seen && f.year >= 1000 && f.year <= 9999)
            continue;
        seen = 1;
        longest = std::max<qint64>(longest, locale.toString(QDate(f.year, f.month, f.day), format).size());
    }
    return longest;
}

// The longest cell of a column, in characters.
qint64 longestCell(const OccurrenceTable &t, int c, const std::vector<int> &events)
{
    switch (c) {
    case ColLineNo: {
        quint32 most = 0;
        for (const OccurrenceRow &r : t.rows)
            most = std::max(most, r.line);
        return t.rows.empty() ? 0 : std::max<qint64>(4, QString::number(most).size());
    }
    case ColFromDate: return longestDate(t, false);
    case ColToDate: return longestDate(t, true);
    case ColBegin:
    case ColEnd:
        for (size_t r = 0; r < t.rows.size(); ++r)
            if (c == ColBegin || t.occurrenceOf(r).hasEnd)
                return 16;
        return 0;
    default:
        break;
    }
    qint64 longest = 0;
    const ZoneTable &zone = *t.localZone;
    for (int e : events) {
        const CalendarEvent &ev = t.calendar->events[size_t(e)];
        qint64 n = 0;
        if (isTextColumn(c))
            n = cellText(eventText(ev, c).toString(), CellStyle::List).size();
        else if (c == ColHours && ev.end.present)
            n = hoursText(eventDuration(ev, zone), t.separator).size();
        longest = std::max(longest, n);
    }
    return longest;
}

} // namespace

QVector<int> listColumnWidths(const OccurrenceTable &t)
{
    if (!t.calendar)
        return {}; // no file: the headings alone decide
    const std::vector<int> events = eventsOfRows(t);
    QVector<int> widths;
    for (int c : t.dataColumns) {
        const int initial = initialColumnWidth(c);
        const qint64 w = events.empty() ? 0 : longestCell(t, c, events) * 8;
        widths.append(w > initial ? int(std::min<qint64>(w, 450)) : initial);
    }
    return widths;
}

int tableWidth(const QVector<int> &widths)
{
    int total = 70;
    for (int w : widths)
        total += w;
    return total;
}
