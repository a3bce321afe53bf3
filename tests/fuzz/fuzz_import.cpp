// Fuzz target of the import: bytes to the rows of the occurrence list, as the
// main window gets them. The first bytes choose the computer's zone and the
// shown range; the rest is the calendar file, read through the same streaming
// reader as a file on disk.
#include "import/IcsImport.h"

#include <algorithm>
#include <QBuffer>
#include <QByteArray>
#include <QDate>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>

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
    if (readCalendarStream(in, calendar, 64) != CalendarReadStatus::Ok)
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
            (void)table.sortValue(r, c);
        }
    }
    // A second range on the same events, as after a view change.
    options.to = std::min(kLast, h.from.addDays(31)); // the program offers no later day
    const OccurrenceTable again = buildOccurrenceTable(calendar, options);
    (void)again;
    return 0;
}
