// Fuzz target of the import: bytes to the rows of the occurrence list, as the
// main window gets them. The first bytes choose the computer's zone and the
// shown range; the rest is the calendar file, read from memory by the streaming
// reader, and written to disk and read as the program reads a file, whole and
// in parts on two threads as a large file is: all three must give the same
// events.
#include "core/ics/CalendarEvent.h"
#include "core/ics/ParsedCalendar.h"
#include "core/ics/CalendarRead.h"
#include "core/occurrences/ImportOptions.h"
#include "core/occurrences/OccurrenceRows.h"
#include "core/occurrences/OccurrenceTable.h"
#include "core/occurrences/RowSort.h"

#include <algorithm>
#include <QBuffer>
#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

// Zones with daylight saving on either hemisphere, half-hour and 45-minute
// offsets, and none.
constexpr std::array<const char *, 8> kZones = {
    "Europe/Berlin", "UTC", "America/New_York", "Asia/Kolkata",
    "Australia/Lord_Howe", "Pacific/Chatham", "America/St_Johns", "Asia/Tokyo"};

// The program's range limits.
const QDate kFirst(1904, 1, 1);
const QDate kLast(2099, 12, 31);

struct Header {
    QByteArray zone;
    QDate from, to;
    static constexpr size_t size = 5;
};

// Byte 0: the zone; bytes 1-2: the range's first day from 1904-01-01; bytes
// 3-4: its length in days. A length of 0xFFFF is the widest range the program
// offers.
Header readHeader(const uint8_t *d)
{
    Header h;
    h.zone = kZones[d[0] % kZones.size()];
    const int span = int(kFirst.daysTo(kLast));
    const int start = (d[1] << 8 | d[2]) * 3 % (span + 1);
    const int length = d[3] << 8 | d[4];
    if (length == 0xFFFF) {
        h.from = kFirst;
        h.to = kLast;
    } else {
        h.from = kFirst.addDays(start);
        h.to = std::min(kLast, h.from.addDays(length));
    }
    return h;
}

// The events that matter to the list, one text: their lines and starts, and the
// count of blocks that could not be read.
QByteArray eventsKey(const ParsedCalendar &cal)
{
    QByteArray key = QByteArray::number(cal.badEvents);
    for (const CalendarEvent &e : cal.events)
        key += ' ' + QByteArray::number(e.line) + ':' + QByteArray::number(e.start.wall);
    return key;
}

// The bytes as a file, read by the program's own reader, whole and in small
// parts on two threads. Stops the run when the three roads disagree.
void readAsFile(const QByteArray &bytes, bool streamRead,
                                           const std::shared_ptr<ParsedCalendar> &fromStream)
{
    static const QString path =
        QDir::temp().filePath(QStringLiteral("dlfuzz-%1.ics").arg(qint64(getpid())));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            abort();
    }
    EventCache cache;
    QString error;
    const bool whole = readCalendarFile(path, cache, &error);
    std::shared_ptr<ParsedCalendar> parts;
    const bool inParts = readCalendarFileInParts(path, 2, 2048, parts, &error) == CalendarReadStatus::Ok;
    QFile::remove(path);
    if (whole != streamRead || inParts != streamRead)
        abort();
    if (!streamRead)
        return;
    const QByteArray key = eventsKey(*fromStream);
    if (eventsKey(*cache.calendar) != key || eventsKey(*parts) != key)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < Header::size)
        return 0;
    const Header h = readHeader(data);
    setenv("TZ", h.zone.constData(), 1);
    tzset();

    QByteArray bytes(reinterpret_cast<const char *>(data + Header::size),
                     qsizetype(size - Header::size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    std::shared_ptr<ParsedCalendar> calendar;
    // A small piece size, so that lines and folds cross the pieces' borders.
    const bool read = readCalendarStream(in, calendar, 64) == CalendarReadStatus::Ok;
    readAsFile(bytes, read, calendar);
    if (!read)
        return 0;

    ImportOptions options;
    options.from = h.from;
    options.to = h.to;
    options.dateStyle = DateCellStyle::Fixed;
    options.separator = QStringLiteral(".");
    const OccurrenceTable table = buildOccurrenceTable(calendar, options);
    // Cells are written only when read: read those of the first and last rows
    // in every form, so that the formatting runs on what the fuzzer made.
    const size_t n = table.rowCount();
    for (size_t r = 0; r < n; r = (r == 15 && n > 32) ? n - 16 : r + 1) {
        for (int c = 0; c < table.columnCount(); ++c) {
            for (CellStyle style : {CellStyle::List, CellStyle::Copy, CellStyle::CsvQuoted,
                                    CellStyle::CsvPlain, CellStyle::MySql})
                (void)table.cell(r, c, style);
        }
    }
    // The list's sort by each column, as a click on its heading; on a list of
    // moderate length, so that the runs stay quick.
    if (n <= 20000)
        for (int c = 0; c < table.columnCount(); ++c)
            (void)occurrenceSortOrder(table, c, Qt::DescendingOrder);
    // A second range on the same events, as after a view change.
    options.to = std::min(kLast, h.from.addDays(31)); // the program offers no later day
    const OccurrenceTable again = buildOccurrenceTable(calendar, options);
    (void)again;
    return 0;
}
