// The rows of the occurrence list: cells, headings, widths and order.
#include "app/AppTexts.h"
#include "app/AppState.h"
#include "import/DateText.h"
#include "import/HeapHint.h"
#include "import/IcsImport.h"
#include "import/ZoneTable.h"
#include "mainwindow/RowSort.h"

#include <QLocale>
#include <QTimeZone>

#include <limits>
#include <unordered_map>
#include <vector>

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
    QString text(16, Qt::Uninitialized); // written in place: one allocation, no copy
    char16_t *b = reinterpret_cast<char16_t *>(text.data());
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
    return text;
}

// Line numbers are the same in every run: written once into blocks that live as
// long as the process, and handed out as QStrings over that memory
// (QString::fromRawData). A cell then costs no allocation and no reference
// count, and a list of a million rows carries no million small strings.
// The import runs on the UI thread only.
QString lineNumberText(int n)
{
    constexpr int kSlot = 12;           // the longest int, 10 digits, fits
    constexpr int kPerBlock = 1 << 16;  // numbers per block; blocks never move
    static std::vector<char16_t *> blocks;
    static std::vector<quint8> lengths(1);
    static int written = 0; // numbers 1..written are ready
    while (n > written) {
        const int k = ++written;
        const size_t block = size_t(k) / kPerBlock;
        if (block >= blocks.size())
            blocks.push_back(new char16_t[size_t(kPerBlock) * kSlot]);
        char16_t *b = blocks[block] + size_t(k % kPerBlock) * kSlot;
        char16_t tmp[kSlot];
        int len = 0;
        for (int v = k; v > 0; v /= 10)
            tmp[len++] = char16_t(u'0' + v % 10);
        int pos = 0;
        for (int i = len; i < 4; ++i)
            b[pos++] = u'0';
        while (len > 0)
            b[pos++] = tmp[--len];
        lengths.push_back(quint8(pos));
    }
    if (n <= 0)
        return QStringLiteral("0000");
    const char16_t *text = blocks[size_t(n) / kPerBlock] + size_t(n % kPerBlock) * kSlot;
    return QString::fromRawData(reinterpret_cast<const QChar *>(text), lengths[size_t(n)]);
}

// The hours cells of one run: events of a calendar have few distinct durations.
class HoursCells {
public:
    explicit HoursCells(const QString &separator) : m_separator(separator) {}
    const QString &of(qint64 duration)
    {
        auto it = m_text.find(duration);
        if (it == m_text.end())
            it = m_text.emplace(duration, hoursText(duration, m_separator)).first;
        return it->second;
    }

private:
    const QString &m_separator;
    std::unordered_map<qint64, QString> m_text;
};

// The date cells of one run: a direct-mapped cache by day, since the rows of a
// run fall on comparatively few days and formatting a date is slow.
class DateCells {
public:
    explicit DateCells(DateCellStyle style) : m_style(style), m_day(Size, Empty), m_text(Size)
    {
        if (style == DateCellStyle::Localised)
            m_format = abbreviatedDateFormat(m_locale); // as abbreviatedDate() writes
    }
    const QString &of(qint64 wall)
    {
        const qint64 day = wall >= 0 ? wall / 86400 : (wall - 86399) / 86400;
        const size_t slot = size_t(day) & (Size - 1);
        if (m_day[slot] == day)
            return m_text[slot];
        const DateFields f = wallFields(wall);
        if (m_style == DateCellStyle::Fixed && (f.year < 0 || f.year > 9999)) {
            m_text[slot] = QString::asprintf("%04d-%02d-%02d", f.year, f.month, f.day);
        } else if (m_style == DateCellStyle::Fixed) {
            // YYYY-MM-DD
            QString text(10, Qt::Uninitialized);
            char16_t *b = reinterpret_cast<char16_t *>(text.data());
            auto put = [b](int pos, int v, int n) {
                for (int i = n - 1; i >= 0; --i, v /= 10)
                    b[pos + i] = char16_t(u'0' + v % 10);
            };
            put(0, f.year, 4);
            b[4] = u'-';
            put(5, f.month, 2);
            b[7] = u'-';
            put(8, f.day, 2);
            m_text[slot] = std::move(text);
        } else {
            m_text[slot] = m_locale.toString(QDate(f.year, f.month, f.day), m_format);
        }
        m_day[slot] = day;
        return m_text[slot];
    }

private:
    static constexpr size_t Size = 1 << 16;
    static constexpr qint64 Empty = std::numeric_limits<qint64>::min();
    DateCellStyle m_style;
    QLocale m_locale;
    QString m_format;
    std::vector<qint64> m_day;
    std::vector<QString> m_text;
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

    std::shared_ptr<const OccurrenceMemo> memo = cal->occurrences;
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    if (!memo || memo->from != o.from || memo->to != o.to || memo->zone != zone) {
        auto fresh = std::make_shared<OccurrenceMemo>();
        fresh->from = o.from;
        fresh->to = o.to;
        fresh->zone = zone;
        fresh->list = collectOccurrences(*cal, o.from, o.to, &fresh->skipped);
        memo = fresh;
        cal->occurrences = memo;
    }
    const std::vector<Occurrence> &occ = memo->list;
    const std::shared_ptr<const ZoneTable> localZone = ZoneTable::local();
    t.skippedEvents = cal->badEvents + memo->skipped;

    const int ncols = int(t.dataColumns.size());
    const QList<int> cols = t.dataColumns;
    int maxLen[DataColumnCount] = {};
    DateCells dates(o.dateStyle);
    HoursCells hoursCells(o.separator);
    int lastEvent = -1;
    QString hours;
    t.rows.reserve(occ.size());
    int line = 0;
    for (const Occurrence &x : occ) {
        const CalendarEvent &ev = cal->events[size_t(x.event)];
        if (x.event != lastEvent) {
            hours = x.hasEnd ? hoursCells.of(eventDuration(ev, *localZone)) : QString();
            lastEvent = x.event;
        }
        if ((++line & 4095) == 0)
            adviseHugePagesOnHeap();
        QStringList row(ncols);
        QString *cell = row.data();
        for (int k = 0; k < ncols; ++k) {
            const int c = cols[k];
            switch (c) {
            case ColLineNo: cell[k] = lineNumberText(line); break;
            case ColFromDate: cell[k] = dates.of(x.start); break;
            case ColBegin: cell[k] = beginText(x.start); break;
            case ColToDate: if (x.hasEnd) cell[k] = dates.of(x.end); break;
            case ColEnd: if (x.hasEnd) cell[k] = beginText(x.end); break;
            case ColSummary: cell[k] = ev.summary; break;
            case ColCategories: cell[k] = ev.categories; break;
            case ColDescription: cell[k] = ev.description; break;
            case ColLocation: cell[k] = ev.location; break;
            case ColAttendees: cell[k] = ev.attendees; break;
            case ColHours: cell[k] = hours; break;
            }
            const int len = int(cell[k].size());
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
