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
#include <vector>

int initialColumnWidth(int c)
{
    static const int widths[DataColumnCount] = {56, 72, 64, 56, 50, 50, 100, 100, 100, 100, 50};
    return c >= 0 && c < DataColumnCount ? widths[c] : 0;
}

namespace {

// How many forms of a column's longest cells are kept for measuring: enough
// for the few lengths and shapes a column's longest cells take, few enough
// that measuring them costs nothing beside the import.
constexpr int kKeptCells = 16;

bool isAsciiDigit(QChar ch) { return ch >= u'0' && ch <= u'9'; }

// A text with every digit written as "0": cells that differ only in their
// digits are one form.
QString digitForm(const QString &text)
{
    QString form = text;
    for (QChar &ch : form)
        if (isAsciiDigit(ch))
            ch = u'0';
    return form;
}

// Whether a cell is of a form, without writing the cell's form.
bool isOfForm(const QString &cell, const QString &form)
{
    if (cell.size() != form.size())
        return false;
    const QChar *c = cell.constData();
    const QChar *f = form.constData();
    for (qsizetype i = 0; i < cell.size(); ++i)
        if (c[i] != f[i] && (f[i] != u'0' || !isAsciiDigit(c[i])))
            return false;
    return true;
}

// The distinct forms of the cells with the most characters seen, longest
// first, and the most characters of any cell.
class LongestCells {
public:
    qint64 most() const { return most_; }
    QStringList forms() const
    {
        QStringList out;
        for (const Kept &k : kept_)
            out.append(k.form);
        return out;
    }
    // Whether a cell of n characters would be kept; lets a caller skip
    // writing a cell that would not.
    bool wants(qint64 n) const
    {
        return n > 0 && (kept_.size() < size_t(kKeptCells) || n > kept_.back().length);
    }
    void offer(const QString &cell)
    {
        const qint64 n = cell.size();
        most_ = std::max(most_, n);
        if (!wants(n))
            return;
        auto at = kept_.begin();
        for (; at != kept_.end() && at->length >= n; ++at)
            if (at->length == n && isOfForm(cell, at->form))
                return;
        kept_.insert(at, Kept{n, digitForm(cell)});
        if (kept_.size() > size_t(kKeptCells))
            kept_.pop_back();
    }

private:
    struct Kept {
        qint64 length;
        QString form;
    };
    std::vector<Kept> kept_;
    qint64 most_ = 0;
};

// The date cells over the days the rows fall on. A date's text in one locale
// depends on its month, day and weekday (the year has four digits), so each
// such kind of day is written once, however many rows there are.
void longestDates(const OccurrenceTable &t, bool ends, LongestCells &cells)
{
    if (t.dateStyle == DateCellStyle::Fixed) {
        for (size_t r = 0; r < t.rows.size(); ++r)
            if (!ends || t.occurrenceOf(r).hasEnd)
                return cells.offer(QStringLiteral("0000-00-00"));
        return;
    }
    std::vector<char> kinds(13 * 32 * 7, 0);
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
        cells.offer(locale.toString(QDate(f.year, f.month, f.day), format));
    }
}

// The longest cells of a column.
LongestCells longestCells(const OccurrenceTable &t, int c, const std::vector<int> &events)
{
    LongestCells cells;
    switch (c) {
    case ColLineNo: {
        quint32 most = 0;
        for (const OccurrenceRow &r : t.rows)
            most = std::max(most, r.line);
        if (!t.rows.empty())
            cells.offer(QString::number(most).rightJustified(4, u'0'));
        return cells;
    }
    case ColFromDate: longestDates(t, false, cells); return cells;
    case ColToDate: longestDates(t, true, cells); return cells;
    case ColBegin:
    case ColEnd:
        for (size_t r = 0; r < t.rows.size(); ++r)
            if (c == ColBegin || t.occurrenceOf(r).hasEnd) {
                cells.offer(QStringLiteral("0000-00-00 00:00"));
                break;
            }
        return cells;
    default:
        break;
    }
    const ZoneTable &zone = *t.localZone;
    for (int e : events) {
        const CalendarEvent &ev = t.calendar->events[size_t(e)];
        if (isTextColumn(c))
            cells.offer(cellText(eventText(ev, c).toString(), CellStyle::List));
        else if (c == ColHours && ev.end.present)
            cells.offer(hoursText(eventDuration(ev, zone), t.separator));
    }
    return cells;
}

} // namespace

QVector<ColumnContent> listColumnContents(const OccurrenceTable &t)
{
    if (!t.calendar)
        return {}; // no file: the headings alone decide
    const std::vector<int> events = eventsOfRows(t);
    QVector<ColumnContent> columns;
    for (int c : t.dataColumns) {
        const int initial = initialColumnWidth(c);
        ColumnContent column;
        column.width = initial;
        if (!events.empty()) {
            const LongestCells cells = longestCells(t, c, events);
            const qint64 w = cells.most() * 8;
            if (w > initial)
                column.width = int(std::min<qint64>(w, kMaxColumnWidth));
            column.longest = cells.forms();
        }
        columns.append(column);
    }
    return columns;
}

QVector<int> listColumnWidths(const OccurrenceTable &t)
{
    QVector<int> widths;
    for (const ColumnContent &column : listColumnContents(t))
        widths.append(column.width);
    return widths;
}

int tableWidth(const QVector<int> &widths)
{
    int total = 70;
    for (int w : widths)
        total += w;
    return total;
}
