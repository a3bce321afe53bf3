// The cells of the occurrence list, written from the values of a row when they
// are asked for.
#include "core/occurrences/OccurrenceTable.h"

#include "core/occurrences/DataColumn.h"
#include "core/ics/DateText.h"
#include "core/ics/CalendarEvent.h"
#include "core/ics/ParsedCalendar.h"
#include "core/occurrences/Occurrence.h"
#include "core/ics/ZoneTable.h"
#include "core/recurrence/CivilDate.h"

#include <QLocale>

#include <limits>
#include <new>

namespace {

// Writes v as n digits at b.
inline void putDigits(char16_t *b, int v, int n)
{
    // Fills from the right and drops digits that do not fit: 7 in two places gives "07", but 12345
    // in four would give "2345".
    for (int i = n - 1; i >= 0; --i, v /= 10)
        b[i] = char16_t(u'0' + v % 10);
}

// "YYYY-MM-DD", and " hh:mm" after it when withTime.
QString fixedText(const DateFields &f, bool withTime)
{
    // putDigits has exactly four places for the year and cannot write a sign, so other years take
    // the slower path, which widens as needed.
    if (f.year < 0 || f.year > 9999)
        return withTime ? QString::asprintf("%04d-%02d-%02d %02d:%02d", f.year, f.month, f.day, f.hour, f.minute)
                        : QString::asprintf("%04d-%02d-%02d", f.year, f.month, f.day);
    // The characters start uninitialized, so the writes below must cover all 10 or 16 positions
    // without a gap.
    QString text(withTime ? 16 : 10, Qt::Uninitialized);
    char16_t *b = reinterpret_cast<char16_t *>(text.data());
    putDigits(b, f.year, 4);
    b[4] = u'-';
    putDigits(b + 5, f.month, 2);
    b[7] = u'-';
    putDigits(b + 8, f.day, 2);
    if (withTime) {
        b[10] = u' ';
        putDigits(b + 11, f.hour, 2);
        b[13] = u':';
        putDigits(b + 14, f.minute, 2);
    }
    return text;
}

QString fixedDate(const DateFields &f) { return fixedText(f, false); }
QString beginText(qint64 wall) { return fixedText(wallFields(wall), true); }

// At least four digits: 0001 .. 9999, then 10000 and on.
QString lineText(quint32 n)
{
    return n >= 1000 ? QString::number(n) : QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

} // namespace

// These cells depend on the event alone, not on the occurrence; tableContentSize relies on that to
// measure them once per event. A column added here also needs its own case in eventText.
bool isTextColumn(int c)
{
    return c == ColSummary || c == ColCategories || c == ColDescription || c == ColLocation
        || c == ColAttendees;
}

// Call it only for columns that isTextColumn accepts: any column without a case gets the
// attendees. The reference points into the event.
const Utf8Text &eventText(const CalendarEvent &ev, int c)
{
    switch (c) {
    case ColSummary: return ev.summary;
    case ColCategories: return ev.categories;
    case ColDescription: return ev.description;
    case ColLocation: return ev.location;
    default: return ev.attendees;
    }
}

// Lists each event once, in the order of its first row: rows of events 2, 0, 2 give 2, 0.
std::vector<int> eventsOfRows(const OccurrenceTable &t)
{
    std::vector<int> events;
    if (!t.calendar || !t.occurrences)
        return events;
    std::vector<char> seen(t.calendar->events.size(), 0);
    for (size_t r = 0; r < t.rows.size(); ++r) {
        const int e = t.occurrenceOf(r).event;
        if (!seen[size_t(e)]) {
            seen[size_t(e)] = 1;
            events.push_back(e);
        }
    }
    return events;
}

qint64 hoursHundredths(qint64 duration)
{
    // Whole minutes only; in hundredths of an hour 5m/3 is never halfway
    // between two hundredths, so rounding to the nearest is exact here.
    const qint64 minutes = duration / 60;
    // Adding 3, half the divisor, rounds to the nearest: 10 minutes give 103 / 6 = 17, 50 minutes
    // give 503 / 6 = 83. Working on the absolute value makes negative durations round the same
    // way.
    const qint64 h = (10 * (minutes < 0 ? -minutes : minutes) + 3) / 6;
    return minutes < 0 ? -h : h;
}

QString hoursText(qint64 duration, const QString &separator)
{
    const qint64 signedHundredths = hoursHundredths(duration);
    const qint64 hundredths = signedHundredths < 0 ? -signedHundredths : signedHundredths;
    QString text;
    // The sign is written apart because the whole hours may be 0: -60 seconds give "-0", the
    // separator and "02". Less than a whole minute below zero gets no minus.
    if (duration / 60 < 0)
        text += u'-';
    text += QString::number(hundredths / 100);
    text += separator;
    // Both digits are always written: 5 minutes are 8 hundredths and give "08".
    const int frac = int(hundredths % 100);
    text += QChar(u'0' + frac / 10);
    text += QChar(u'0' + frac % 10);
    return text;
}

// A direct-mapped cache of date cells by day: a list falls on comparatively
// few days, and the localised form is slow to make.
struct OccurrenceTable::DateCache {
    // Must stay a power of two, since of() masks with Size - 1.
    static constexpr size_t Size = 1 << 12;
    static constexpr qint64 Empty = std::numeric_limits<qint64>::min();
    DateCellStyle style;
    // Has to be declared before format, whose initializer reads it.
    QLocale locale;
    QString format;
    qint64 key[Size];
    QString text[Size];
    explicit DateCache(DateCellStyle s) : style(s), format(abbreviatedDateFormat(locale))
    {
        // Without this mark an unused slot could pass for a cached day and return its empty text.
        std::fill(std::begin(key), std::end(key), Empty);
    }
    const QString &of(qint64 day)
    {
        // The low 12 bits pick the slot, also for days before the epoch: -1 goes to slot 4095.
        // Days 0 and 4096 share slot 0 and replace each other, so the returned reference holds
        // only until the next call.
        const size_t slot = size_t(day) & (Size - 1);
        if (key[slot] != day) {
            const DateFields f = wallFields(day * civil::kSecondsPerDay);
            text[slot] = style == DateCellStyle::Fixed
                ? fixedDate(f)
                : locale.toString(QDate(f.year, f.month, f.day), format);
            // Set after the text, so a slot never claims a day whose text failed to be made.
            key[slot] = day;
        }
        return text[slot];
    }
};

QString OccurrenceTable::dateText(qint64 wall) const
{
    // Made on first use and replaced when the style changes, because the cached texts are valid
    // for one style only.
    if (!m_dates || m_dates->style != dateStyle)
        m_dates = std::make_shared<DateCache>(dateStyle);
    return m_dates->of(civil::dayOfWall(wall));
}

// Goes from the place in the sorted list to the occurrence. Nothing is checked here: row must be
// in range and occurrences set, as dataCell makes sure first.
const Occurrence &OccurrenceTable::occurrenceOf(size_t row) const
{
    return occurrences->list[rows[row].occurrence];
}

const CalendarEvent &OccurrenceTable::eventOf(size_t row) const
{
    return calendar->events[size_t(occurrenceOf(row).event)];
}

// Leaves seconds untouched when the occurrence has no end.
bool OccurrenceTable::durationOf(size_t row, qint64 &seconds) const
{
    const Occurrence &o = occurrenceOf(row);
    if (!o.hasEnd)
        return false;
    seconds = occurrenceDuration(o, calendar->events[size_t(o.event)],
                                 localZone ? *localZone : *ZoneTable::local());
    return true;
}

// listColumn counts the shown columns only, while dataCell takes the data column itself.
QString OccurrenceTable::cell(size_t row, int listColumn, CellStyle style) const
{
    if (listColumn < 0 || listColumn >= dataColumns.size())
        return {};
    return dataCell(row, dataColumns[listColumn], style);
}

QString OccurrenceTable::dataCell(size_t row, int c, CellStyle style) const
{
    if (row >= rows.size() || !occurrences || !calendar)
        return {};
    const Occurrence &o = occurrenceOf(row);
    if (isTextColumn(c)) {
        // Widened here, the one time a cell of the text is asked for.
        return cellText(eventText(calendar->events[size_t(o.event)], c).toString(), style);
    }
    QString text;
    switch (c) {
    case ColLineNo: text = lineText(rows[row].line); break;
    case ColFromDate: text = dateText(o.start); break;
    case ColBegin: text = beginText(o.start); break;
    case ColToDate: if (o.hasEnd) text = dateText(o.end); break;
    case ColEnd: if (o.hasEnd) text = beginText(o.end); break;
    case ColHours: {
        qint64 seconds = 0;
        if (durationOf(row, seconds))
            text = hoursText(seconds, separator);
        break;
    }
    default: return {};
    }
    // The CSV rules hold for every cell (a separator or a date form may hold ";").
    return csvCellText(text, style);
}

// An upper bound in characters for what tableContentText writes, found without building the cells
// of each row. A text is measured once per event, however many rows repeat it.
qint64 tableContentSize(const OccurrenceTable &t, CellStyle style)
{
    if (t.rows.empty() || !t.calendar || !t.occurrences)
        return 0;
    auto bound = [style](const QString &text) { return cellTextBound(text, style); };
    qint64 fixed = 0; // the cells that are not the event's texts, and the tabs
    std::vector<int> textColumns;
    for (int c : t.dataColumns) {
        if (isTextColumn(c))
            textColumns.push_back(c);
        else
            fixed += c == ColFromDate || c == ColToDate ? 64 : 24;
        fixed += 1;
    }
    std::vector<qint64> perEvent(t.calendar->events.size(), 0);
    if (!textColumns.empty())
        for (int e : eventsOfRows(t))
            for (int c : textColumns)
                perEvent[size_t(e)] += bound(eventText(t.calendar->events[size_t(e)], c).toString());
    // Each row adds 1 for its line break. With line number, start date and a summary bounded by
    // 10, fixed is 25 + 65 + 1 = 91 and a row counts 91 + 10 + 1 = 102.
    qint64 total = 0;
    for (size_t r = 0; r < t.rows.size(); ++r)
        total += fixed + perEvent[size_t(t.occurrenceOf(r).event)] + 1;
    return total;
}

// Rows are joined by line breaks and cells by tabs, with none at the end. The limit is tested
// against the bound, so a text slightly under maxChars can still be refused. out changes only on
// success.
bool tableContentText(const OccurrenceTable &t, CellStyle style, qint64 maxChars, QString &out)
{
    const qint64 size = tableContentSize(t, style);
    if (size > maxChars)
        return false;
    try {
        QString text;
        text.reserve(qsizetype(size));
        const int columns = t.columnCount();
        for (size_t i = 0; i < t.rows.size(); ++i) {
            if (i > 0)
                text += QLatin1Char('\n');
            for (int c = 0; c < columns; ++c) {
                if (c > 0)
                    text += QLatin1Char('\t');
                text += t.cell(i, c, style);
            }
        }
        out = std::move(text);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}
