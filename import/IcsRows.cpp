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

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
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

// Writes v as n digits at b.
inline void putDigits(char16_t *b, int v, int n)
{
    for (int i = n - 1; i >= 0; --i, v /= 10)
        b[i] = char16_t(u'0' + v % 10);
}

// "YYYY-MM-DD" of a wall time in the fixed style, written in place: one
// allocation, no copy.
QString fixedDateText(const DateFields &f)
{
    if (f.year < 0 || f.year > 9999)
        return QString::asprintf("%04d-%02d-%02d", f.year, f.month, f.day);
    QString text(10, Qt::Uninitialized);
    char16_t *b = reinterpret_cast<char16_t *>(text.data());
    putDigits(b, f.year, 4);
    b[4] = u'-';
    putDigits(b + 5, f.month, 2);
    b[7] = u'-';
    putDigits(b + 8, f.day, 2);
    return text;
}

// "YYYY-MM-DD hh:mm": the fixed-style date text of a day and a time of that day.
QString beginText(const QString &date, int secondOfDay)
{
    const int hour = secondOfDay / 3600, minute = secondOfDay / 60 % 60;
    if (date.size() != 10)
        return date + QString::asprintf(" %02d:%02d", hour, minute);
    QString text(16, Qt::Uninitialized);
    char16_t *b = reinterpret_cast<char16_t *>(text.data());
    std::copy_n(reinterpret_cast<const char16_t *>(date.constData()), 10, b);
    b[10] = u' ';
    putDigits(b + 11, hour, 2);
    b[13] = u':';
    putDigits(b + 14, minute, 2);
    return text;
}

// A direct-mapped cache of the cell texts of one run by a number (a day, a
// minute): the rows of a run fall on comparatively few of them, and making a
// text costs an allocation and, for dates, a slow format. A cell taken from it
// shares the text.
class CellCache {
public:
    explicit CellCache(std::function<QString(qint64)> make)
        : m_make(std::move(make)), m_key(Size, Empty), m_text(Size)
    {
    }
    const QString &of(qint64 key)
    {
        const size_t slot = size_t(key) & (Size - 1);
        if (m_key[slot] != key) {
            m_text[slot] = m_make(key);
            m_key[slot] = key;
        }
        return m_text[slot];
    }

private:
    static constexpr size_t Size = 1 << 14; // 45 years of days before two share a slot
    static constexpr qint64 Empty = std::numeric_limits<qint64>::min();
    std::function<QString(qint64)> m_make;
    std::vector<qint64> m_key;
    std::vector<QString> m_text;
};

// Puts text into an empty cell. QString's assignment is a call into the library;
// a copy and a swap are inline, which counts over millions of cells.
inline void share(QString &cell, const QString &text)
{
    QString copy(text);
    cell.swap(copy);
}

// A cell shares its event's text, which counts a reference in the text's header.
// In a large calendar that header is rarely in the cache, and a locked count on
// a line not in the cache stalls the loop: the headers of an event a few rows on
// are fetched in advance.
constexpr size_t kAhead = 8;
inline void prefetchHeader(const QString &text)
{
    if (const void *header = const_cast<QString &>(text).data_ptr().d_ptr())
        __builtin_prefetch(header, 1);
}
inline void prefetchTexts(const CalendarEvent &ev)
{
    for (const QString *text : {&ev.summary, &ev.categories, &ev.description, &ev.location, &ev.attendees})
        prefetchHeader(*text);
}

inline qint64 floorDiv(qint64 a, qint64 b) { return a >= 0 ? a / b : (a - b + 1) / b; }

// Line numbers are the same in every run: written once into blocks that live as
// long as the process, and handed out as QStrings over that memory
// (QString::fromRawData). A cell then costs no allocation and no reference
// count, and a list of a million rows carries no million small strings.
// The import runs on the UI thread only.
QString lineNumberText(int n)
{
    constexpr int kSlot = 12;           // the longest int, 10 digits, fits
    constexpr int kPerBlock = 1 << 16;  // numbers per block; blocks never move
    static std::vector<std::unique_ptr<char16_t[]>> blocks; // owned for the life of the process
    static std::vector<quint8> lengths(1);
    static int written = 0; // numbers 1..written are ready
    while (n > written) {
        const int k = ++written;
        const size_t block = size_t(k) / kPerBlock;
        if (block >= blocks.size())
            blocks.push_back(std::make_unique<char16_t[]>(size_t(kPerBlock) * kSlot));
        char16_t *b = blocks[block].get() + size_t(k % kPerBlock) * kSlot;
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
    const char16_t *text = blocks[size_t(n) / kPerBlock].get() + size_t(n % kPerBlock) * kSlot;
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

// The date cells of one run, by day.
CellCache dateCells(DateCellStyle style)
{
    if (style == DateCellStyle::Fixed)
        return CellCache([](qint64 day) { return fixedDateText(wallFields(day * 86400)); });
    return CellCache([locale = QLocale(), format = abbreviatedDateFormat(QLocale())](qint64 day) {
        const DateFields f = wallFields(day * 86400);
        return locale.toString(QDate(f.year, f.month, f.day), format);
    });
}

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
    t.sortOrder = o.sortOrder;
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
    CellCache dates = dateCells(o.dateStyle);
    // Begin and end cells start with the fixed-style date.
    std::optional<CellCache> fixedDates;
    if (o.dateStyle != DateCellStyle::Fixed)
        fixedDates.emplace(dateCells(DateCellStyle::Fixed));
    CellCache &beginDates = fixedDates ? *fixedDates : dates;
    auto begin = [&](qint64 wall) {
        const qint64 day = floorDiv(wall, 86400);
        return beginText(beginDates.of(day), int(wall - day * 86400));
    };
    HoursCells hoursCells(o.separator);
    int lastEvent = -1;
    QString hours;
    t.rows.reserve(occ.size());
    int line = 0;
    const size_t count = occ.size();
    for (size_t i = 0; i < count; ++i) {
        const Occurrence &x = occ[i];
        const CalendarEvent &ev = cal->events[size_t(x.event)];
        if (i + kAhead < count && occ[i + kAhead].event != x.event)
            prefetchTexts(cal->events[size_t(occ[i + kAhead].event)]);
        if (x.event != lastEvent) {
            hours = x.hasEnd ? hoursCells.of(eventDuration(ev, *localZone)) : QString();
            lastEvent = x.event;
        }
        if ((++line & 1023) == 0)
            prepareHeapGrowth(qint64(occ.size()) * 300); // a row takes about 300 bytes
        QStringList row(ncols);
        QString *cell = row.data();
        for (int k = 0; k < ncols; ++k) {
            const int c = cols[k];
            switch (c) {
            case ColLineNo: share(cell[k], lineNumberText(line)); break;
            case ColFromDate: share(cell[k], dates.of(floorDiv(x.start, 86400))); break;
            case ColBegin: share(cell[k], begin(x.start)); break;
            case ColToDate: if (x.hasEnd) share(cell[k], dates.of(floorDiv(x.end, 86400))); break;
            case ColEnd: if (x.hasEnd) share(cell[k], begin(x.end)); break;
            case ColSummary: share(cell[k], ev.summary); break;
            case ColCategories: share(cell[k], ev.categories); break;
            case ColDescription: share(cell[k], ev.description); break;
            case ColLocation: share(cell[k], ev.location); break;
            case ColAttendees: share(cell[k], ev.attendees); break;
            case ColHours: share(cell[k], hours); break;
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
    // The rows stand in ascending line-number order already; sorting by that
    // column that way would change nothing.
    if (o.sortCol >= 0 && o.sortCol < ncols
        && (cols[o.sortCol] != ColLineNo || o.sortOrder != Qt::AscendingOrder))
        sortOccurrenceRows(t, o.sortCol, o.sortOrder);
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
