#pragma once
// The calendar import without any window: reading an .ics file into the line
// cache, the events of its VEVENT blocks, their occurrences in a date range
// (recurrences expanded, EXDATEs and RECURRENCE-ID overrides applied) and the
// rows of the occurrence list.

#include "import/LargeBlocks.h"
#include "import/LineCache.h"
#include "import/OccurrenceTable.h"
#include "import/TextStore.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

class QIODevice;
class ZoneTable;
struct EventRule;

/// A DTSTART, DTEND, RECURRENCE-ID or EXDATE value: a wall time of its zone.
struct EventTime {
    /// Wall time as written (a date alone stands for 12:00:00 of its day).
    qint64 wall = 0;
    /// Zone of the wall time: UTC for a value ending in "Z", the zone its TZID
    /// names when the database knows it; nullptr for a floating time, a date or
    /// an unknown TZID, which are taken as local time as written.
    const ZoneTable *zone = nullptr;
    /// Written as a date alone.
    bool isDate = false;
    bool present = false;
};

/// One VEVENT block as read. Texts are UTF-8 in the calendar's store and made
/// QStrings only when a cell is read: with hundreds of thousands of events the
/// record's size is much of the import's time.
struct CalendarEvent {
    EventTime start, end, recurrenceId;
    std::vector<EventTime> exdates;
    /// The rule as read with the event (with a non-empty rule text).
    std::shared_ptr<const EventRule> parsedRule;
    /// Cell texts, escapes resolved.
    Utf8Text summary, categories, description, location, attendees;
    /// The rule text as written.
    Utf8Text rrule;
    /// As written: only ever compared, letter case aside.
    Utf8Text uid;
    /// DTSTAMP as written (seconds of its wall time; 0 without one) and
    /// SEQUENCE: which of two copies of one event is the newer.
    qint64 stamp = 0;
    int sequence = 0;
    /// Line of the block's BEGIN:VEVENT in the unfolded text, counted from 1.
    int line = 0;
    bool hasRrule = false;
};

/// The events of a calendar in file order. A file read in parts keeps each
/// part's list where that part wrote it, and one table of where each event
/// is: joining the parts moves no event.
class EventList {
public:
    using Part = std::vector<CalendarEvent, LargeBlockAllocator<CalendarEvent>>;
    EventList() = default;
    EventList(EventList &&) = default;
    EventList &operator=(EventList &&) = default;
    EventList(const EventList &) = delete;
    EventList &operator=(const EventList &) = delete;

    size_t size() const { return m_at.size(); }
    bool empty() const { return m_at.empty(); }
    const CalendarEvent &operator[](size_t i) const { return *m_at[i]; }
    CalendarEvent &operator[](size_t i) { return *m_at[i]; }

    class const_iterator {
    public:
        explicit const_iterator(std::vector<CalendarEvent *>::const_iterator it) : m_it(it) {}
        const CalendarEvent &operator*() const { return **m_it; }
        const_iterator &operator++()
        {
            ++m_it;
            return *this;
        }
        bool operator==(const const_iterator &o) const { return m_it == o.m_it; }

    private:
        std::vector<CalendarEvent *>::const_iterator m_it;
    };
    const_iterator begin() const { return const_iterator(m_at.cbegin()); }
    const_iterator end() const { return const_iterator(m_at.cend()); }

    /// The list a reader adds to, the last part's; the table follows at seal().
    Part &building()
    {
        if (m_parts.empty())
            m_parts.emplace_back();
        return m_parts.back();
    }
    /// Takes over the lists of another (before either is sealed): its events
    /// stay where they are and follow these.
    void append(EventList &&other)
    {
        for (auto &part : other.m_parts)
            m_parts.push_back(std::move(part));
        other.m_parts.clear();
    }
    /// Makes the table of the events of all parts; nothing is added after it.
    void seal()
    {
        size_t n = 0;
        for (const auto &part : m_parts)
            n += part.size();
        m_at.clear();
        m_at.reserve(n);
        largeblocks::prefault(m_at.data(), n * sizeof(CalendarEvent *));
        for (auto &part : m_parts)
            for (CalendarEvent &ev : part)
                m_at.push_back(&ev);
    }

private:
    std::vector<Part> m_parts;
    std::vector<CalendarEvent *> m_at;
};

/// One occurrence in the range: an event or one start of its rule, in local
/// wall time.
struct Occurrence {
    qint64 start = 0;
    qint64 end = 0;
    int event = 0;
    bool hasEnd = false;
};

using OccurrenceList = std::vector<Occurrence, LargeBlockAllocator<Occurrence>>;

/// The occurrences of one range, kept with the events: view changes that keep
/// the range (columns, separator, sorting) do not expand the series again.
struct OccurrenceMemo {
    QDate from, to;
    QByteArray zone; // the computer's time zone they were converted to
    OccurrenceList list;
    int skipped = 0;
    int cutShort = 0; // of them, rules given up for finding nothing too long
};

/// All events of one calendar file.
struct ParsedCalendar {
    /// Holds the events' texts; first, so that it goes last.
    TextStore texts;
    EventList events;
    /// Indexes into events of those with a RECURRENCE-ID and a UID, ascending.
    std::vector<int> overrideEvents;
    /// For each of overrideEvents, the event of its series: the one without a
    /// RECURRENCE-ID that has its UID (letter case aside); -1 when none has.
    std::vector<int> overrideSeries;
    /// Events without a RECURRENCE-ID whose UID a newer copy has (a higher
    /// SEQUENCE, else a later DTSTAMP, else later in the file), ascending:
    /// one event per UID is shown.
    std::vector<int> supersededEvents;
    /// VEVENT blocks that could not be read (a bad date or duration).
    int badEvents = 0;
    /// Events with a rule: what the list of occurrences is sized by.
    size_t ruleEvents = 0;
    /// Keeps the zones the events point to alive.
    std::vector<std::shared_ptr<const ZoneTable>> zones;
    /// The occurrences of the last range asked for.
    mutable std::shared_ptr<const OccurrenceMemo> occurrences;
};

/// Unfolds the bytes of a calendar file in place: a line that starts with a
/// blank or a tab continues the line before it (that one character removed),
/// line ends (CR LF, LF or CR) become one LF between lines, empty and
/// white-space-only lines are dropped, a leading byte-order mark is skipped.
/// Works on bytes, so a fold inside a UTF-8 sequence gives the character whole.
void unfoldCalendarBytes(QByteArray &text);

/// True when the bytes are well-formed UTF-8.
bool isValidUtf8(const char *data, qsizetype size);

/// Reads the events of unfolded calendar text.
std::shared_ptr<ParsedCalendar> parseCalendarText(const QByteArray &unfolded);

/// How reading calendar bytes from a device ended.
enum class CalendarReadStatus { Ok, ReadError, NotUtf8 };

/// Reads calendar bytes from a device piece by piece, chunkSize bytes at a time,
/// and gives what unfoldCalendarBytes(), isValidUtf8() and parseCalendarText()
/// give for the whole text, without holding it whole. out gets the events when
/// the result is Ok. A small buffer stays in the cache and costs few page
/// faults: on a small file, a fresh megabyte cost a fifth of the reading.
CalendarReadStatus readCalendarStream(QIODevice &in, std::shared_ptr<ParsedCalendar> &out,
                                      qsizetype chunkSize = 1 << 15);

/// Reads a calendar file as readCalendarStream() does, in parts of about
/// partBytes on up to `threads` threads at once: the parts are cut where a line
/// BEGIN:VEVENT begins that no continuation follows, and the result is the
/// same. *errorString gets the reason of a ReadError.
CalendarReadStatus readCalendarFileInParts(const QString &path, int threads,
                                           qint64 partBytes,
                                           std::shared_ptr<ParsedCalendar> &out,
                                           QString *errorString);

/// Reads a calendar file from disk, unfolds and parses it. On success replaces
/// the cache (key: the exact path) and returns true; otherwise leaves the cache
/// as it was and puts a message for the user into *error.
bool readCalendarFile(const QString &path, LineCache &cache, QString *error);

/// What a run takes from the application's state.
struct ImportOptions {
    /// The shown range; only the dates count.
    QDate from, to;
    /// Column flags by data column; missing entries count as shown.
    QVector<qint64> colStatus;
    /// List column sorted by.
    int sortCol = 0;
    /// The list's current sort direction, which a rebuild keeps.
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    /// Decimal separator of the hours cells, as the main window shows it.
    QString separator = QStringLiteral(",");
    DateCellStyle dateStyle = DateCellStyle::Localised;
    /// Name for the window title.
    QString fileName;
};

/// The occurrences of the events in the range, in event order and, within a
/// recurring event, by start; overridden occurrences removed. *skipped counts
/// events whose rule could not be evaluated; *cutShort those of them whose rule
/// was given up because it found no start for too long.
OccurrenceList collectOccurrences(const ParsedCalendar &calendar, const QDate &from,
                                  const QDate &to, int *skipped, int *cutShort = nullptr);

/// End minus start of an event in elapsed seconds, both converted from their
/// zones (local is the computer's zone); 0 without an end.
qint64 eventDuration(const CalendarEvent &event, const ZoneTable &local);

/// The hours cell of a duration in seconds: whole minutes in hours, two
/// decimals, with separator as decimal mark.
QString hoursText(qint64 durationSeconds, const QString &separator);

/// Heading of a data column.
QString dataColumnCaption(int dataColumn);

/// Builds the whole list: columns, rows in event order, sorted by the sort
/// column. calendar may be null (no file): only the columns are set. The rows
/// keep the calendar and its occurrences alive. Throws std::bad_alloc when
/// memory runs out.
OccurrenceTable buildOccurrenceTable(std::shared_ptr<const ParsedCalendar> calendar,
                                     const ImportOptions &options);

/// The message telling the user how many events could not be read, and how
/// many of them have a rule that was given up for finding nothing too long.
QString skippedEventsMessage(int count, int cutShort = 0);
