#pragma once
// The event reader behind parseCalendarText() and readCalendarFile(): fed one
// unfolded line at a time, so that a file is read without being held whole.

#include "core/ics/CalendarEvent.h"
#include "core/ics/ParsedCalendar.h"
#include "core/ics/CalendarRead.h"
#include "core/ics/VTimeZone.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QSet>

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

class CalendarLineParser {
public:
    CalendarLineParser();
    /// The next line of the unfolded text (no line end).
    void line(QByteArrayView line);
    /// Prepares for a text of about this many bytes: a whole calendar, or a
    /// part of one.
    void expectBytes(qint64 bytes, bool wholeText = true);
    /// Gives back the memory of the room left in the list of events.
    void releaseSpare() { largeblocks::releaseSpare(m_cal->events.building()); }
    /// The events of the lines so far; a block not yet closed is lost and
    /// counted as not readable.
    std::shared_ptr<ParsedCalendar> take();
    /// The events of consecutive parts of one text, each part fed to its own
    /// parser and cut where a line BEGIN:VEVENT begins: what one parser fed the
    /// whole text gives (line numbers, zones defined in another part, ends
    /// counted in them). Takes the parsers' events.
    static std::shared_ptr<ParsedCalendar> join(std::span<CalendarLineParser> parts);

private:
    void property(QByteArrayView line);
    void finish();
    bool dateValue(QByteArrayView value, QByteArrayView params, EventTime &out);
    const ZoneTable *zone(QByteArrayView tzid);
    std::shared_ptr<const ZoneTable> calendarZone(const QByteArray &tzid);
    void zoneBlockRead();
    void close();
    void attendee(QByteArrayView params);
    void reserveEvents(EventList::Part &events);
    SeriesParts &seriesParts()
    {
        if (!m_ev.more)
            m_ev.more.reset(new SeriesParts);
        return *m_ev.more;
    }

    std::shared_ptr<ParsedCalendar> m_cal;
    CalendarEvent m_ev;
    int m_lineNo = 0;
    qint64 m_expectedBytes = 0, m_bytesSeen = 0; // for the length of the list
    bool m_wholeText = true;
    bool m_inEvent = false;
    bool m_outsideAlarm = false;
    bool m_bad = false;
    bool m_hasDuration = false;
    bool m_hasAttendees = false;
    QByteArray m_duration;
    std::vector<QByteArray> m_moreRules; // RRULE texts after the block's first
    QHash<QByteArray, const ZoneTable *> m_zones;
    std::vector<std::pair<QByteArray, const ZoneTable *>> m_recentZones;
    std::string m_attendees; // of the block, as UTF-8
    // The UID of each event as a number that equal UIDs share, letter case
    // aside; taken at the parts' join to find the copies of one event.
    std::vector<quint64> m_uidKeys;
    quint64 m_uidKey = 0;
    largeblocks::PagesAhead m_eventsAhead, m_uidKeysAhead;

    // The calendar's own zones (VTIMEZONE blocks), for TZIDs the database
    // does not list: the first block of each name read here. A block may come
    // after the events that name it, or in another part of the text.
    VTimeZoneReader m_zoneReader;
    bool m_inZone = false;
    QHash<QByteArray, std::shared_ptr<const VTimeZone>> m_ownZones;
    // Such TZIDs named by events, each a stand-in filled in from its block once
    // all blocks are known (join()); those no block defines are floating.
    QHash<QByteArray, std::shared_ptr<ZoneTable>> m_pendingZones;
    QSet<const ZoneTable *> m_standIns;
    // Ends from a DURATION whose start lay in a stand-in: computed again once
    // the zones are settled.
    struct LateEnd {
        size_t event;
        qint64 days, seconds;
    };
    std::vector<LateEnd> m_lateEnds;
};
