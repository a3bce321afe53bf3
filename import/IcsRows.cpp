// The rows of the occurrence list: cells, headings, widths and order.
#include "app/AppTexts.h"
#include "app/AppState.h"
#include "import/DateText.h"
#include "import/IcsImport.h"
#include "mainwindow/RowSort.h"

#include <QHash>

QString dataColumnCaption(int c)
{
    switch (c) {
    case ColLineNo: return AppTexts::ltPanelTab0CLine();
    case ColFromDate: return AppTexts::ltPanelTab0CFDate();
    case ColBegin: return AppTexts::ltPanelTab0CFTime();
    case ColToDate: return AppTexts::ltPanelTab0CTDate();
    case ColEnd: return AppTexts::ltPanelTab0CTTime();
    case ColSummary: return AppTexts::ltPanelTab0CSummary();
    case ColCategories: return AppTexts::ltPanelTab0CCatg();
    case ColDescription: return AppTexts::ltPanelTab0CDescr();
    case ColLocation: return AppTexts::ltPanelTab0CLoc();
    case ColAttendees: return AppTexts::ltPanelTab0CAttnd();
    case ColHours: return AppTexts::ltPanelTab0CHours();
    default: return QString();
    }
}

int initialColumnWidth(int c)
{
    static const int widths[DataColumnCount] = {56, 72, 64, 56, 50, 50, 100, 100, 100, 100, 50};
    return c >= 0 && c < DataColumnCount ? widths[c] : 0;
}

QString hoursText(qint64 duration, const QString &separator)
{
    // Whole minutes only; in hundredths of an hour 5m/3 is never halfway
    // between two hundredths, so rounding to the nearest is exact here.
    const qint64 minutes = duration / 60;
    const qint64 m = minutes < 0 ? -minutes : minutes;
    const qint64 hundredths = (10 * m + 3) / 6;
    QString text;
    if (minutes < 0)
        text += u'-';
    text += QString::number(hundredths / 100);
    text += separator;
    const int frac = int(hundredths % 100);
    text += QChar(u'0' + frac / 10);
    text += QChar(u'0' + frac % 10);
    return text;
}

namespace {

// "YYYY-MM-DD hh:mm" of a wall time.
QString beginText(qint64 wall)
{
    const DateFields f = wallFields(wall);
    char16_t b[16];
    auto put = [&](int pos, int v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            b[pos + i] = char16_t(u'0' + v % 10);
            v /= 10;
        }
    };
    put(0, f.year, 4);
    b[4] = u'-';
    put(5, f.month, 2);
    b[7] = u'-';
    put(8, f.day, 2);
    b[10] = u' ';
    put(11, f.hour, 2);
    b[13] = u':';
    put(14, f.minute, 2);
    return QString(reinterpret_cast<const QChar *>(b), 16);
}

QString lineNumberText(int n)
{
    char16_t b[12];
    int len = 0;
    char16_t tmp[12];
    do {
        tmp[len++] = char16_t(u'0' + n % 10);
        n /= 10;
    } while (n > 0);
    int pos = 0;
    for (int i = len; i < 4; ++i)
        b[pos++] = u'0';
    while (len > 0)
        b[pos++] = tmp[--len];
    return QString(reinterpret_cast<const QChar *>(b), pos);
}

class DateCells {
public:
    explicit DateCells(DateCellStyle style) : m_style(style) {}
    const QString &of(qint64 wall)
    {
        const qint64 day = wall >= 0 ? wall / 86400 : (wall - 86399) / 86400;
        auto it = m_cache.constFind(day);
        if (it != m_cache.constEnd())
            return it.value();
        const DateFields f = wallFields(wall);
        QString text = m_style == DateCellStyle::Fixed
            ? QString::asprintf("%04d-%02d-%02d", f.year, f.month, f.day)
            : abbreviatedDate(QDate(f.year, f.month, f.day));
        return m_cache.insert(day, text).value();
    }

private:
    DateCellStyle m_style;
    QHash<qint64, QString> m_cache;
};

} // namespace

OccurrenceTable buildOccurrenceTable(const ParsedCalendar *cal, const ImportOptions &o)
{
    OccurrenceTable t;
    bool shown[DataColumnCount];
    int width[DataColumnCount];
    for (int c = 0; c < DataColumnCount; ++c) {
        shown[c] = c >= o.colStatus.size() || o.colStatus[c] > 0;
        width[c] = initialColumnWidth(c);
        if (shown[c]) {
            t.dataColumns.append(c);
            t.headings.append(dataColumnCaption(c));
        }
    }
    t.sortColumn = o.sortCol;
    if (!cal)
        return t; // no file: the columns only
    t.fileName = o.fileName;

    int skipped = 0;
    const std::vector<Occurrence> occ = collectOccurrences(*cal, o.from, o.to, &skipped);
    t.skippedEvents = cal->badEvents + skipped;

    const int ncols = int(t.dataColumns.size());
    const QList<int> cols = t.dataColumns;
    int maxLen[DataColumnCount] = {};
    DateCells dates(o.dateStyle);
    const QString empty;
    int lastEvent = -1;
    QString hours;
    t.rows.reserve(occ.size());
    int line = 0;
    for (const Occurrence &x : occ) {
        const CalendarEvent &ev = cal->events[size_t(x.event)];
        if (x.event != lastEvent) {
            hours = x.hasEnd ? hoursText(x.duration, o.separator) : QString();
            lastEvent = x.event;
        }
        ++line;
        QStringList row;
        row.reserve(ncols);
        for (int k = 0; k < ncols; ++k) {
            const int c = cols[k];
            switch (c) {
            case ColLineNo: row.append(lineNumberText(line)); break;
            case ColFromDate: row.append(dates.of(x.start)); break;
            case ColBegin: row.append(beginText(x.start)); break;
            case ColToDate: row.append(x.hasEnd ? dates.of(x.end) : empty); break;
            case ColEnd: row.append(x.hasEnd ? beginText(x.end) : empty); break;
            case ColSummary: row.append(ev.summary); break;
            case ColCategories: row.append(ev.categories); break;
            case ColDescription: row.append(ev.description); break;
            case ColLocation: row.append(ev.location); break;
            case ColAttendees: row.append(ev.attendees); break;
            case ColHours: row.append(hours); break;
            }
            const int len = int(row.constLast().size());
            if (len > maxLen[c])
                maxLen[c] = len;
        }
        t.rows.push_back(std::move(row));
    }
    // A column is as wide as 8 pixels per character of its longest cell, within
    // its initial width and 450.
    for (int k = 0; k < ncols; ++k) {
        const int c = cols[k];
        const qint64 w = qint64(maxLen[c]) * 8;
        if (width[c] < w)
            width[c] = int(std::min<qint64>(w, 450));
        t.columnWidths.append(width[c]);
    }
    // The rows stand in line-number order already; sorting by that column would
    // change nothing.
    if (o.sortCol >= 0 && o.sortCol < ncols && cols[o.sortCol] != ColLineNo)
        sortOccurrenceRows(t, o.sortCol);
    return t;
}

int tableWidth(const OccurrenceTable &t)
{
    int total = 70;
    for (int w : t.columnWidths)
        total += w;
    return total;
}

QString skippedEventsMessage(int count)
{
    return count == 1
        ? QStringLiteral("1 event of the calendar file could not be read and is not listed.")
        : QStringLiteral("%1 events of the calendar file could not be read and are not listed.")
              .arg(count);
}
