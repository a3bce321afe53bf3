#pragma once
// The event reader behind parseCalendarText() and readCalendarFile(): fed one
// unfolded line at a time, so that a file is read without being held whole.

#include "import/IcsImport.h"
#include "import/VTimeZone.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CalendarLineParser {
public:
    CalendarLineParser();
    /// The next line of the unfolded text (no line end).
    void line(QByteArrayView line);
    /// Prepares for a text of about this many bytes.
    void expectBytes(qint64 bytes);
    /// The events of the lines so far; a block not yet closed is lost and
    /// counted as not readable.
    std::shared_ptr<ParsedCalendar> take();

private:
    void property(QByteArrayView line);
    void finish();
    bool dateValue(QByteArrayView value, QByteArrayView params, EventTime &out);
    const ZoneTable *zone(QByteArrayView tzid);
    std::shared_ptr<const ZoneTable> calendarZone(const QByteArray &tzid);
    void zoneBlockRead();
    void settleZones();
    void attendee(QByteArrayView params);

    std::shared_ptr<ParsedCalendar> m_cal;
    CalendarEvent m_ev;
    int m_lineNo = 0;
    bool m_inEvent = false;
    bool m_outsideAlarm = false;
    bool m_bad = false;
    bool m_hasDuration = false;
    bool m_hasAttendees = false;
    QByteArray m_duration;
    QHash<QByteArray, const ZoneTable *> m_zones;
    std::vector<std::pair<QByteArray, const ZoneTable *>> m_recentZones;
    QByteArray m_scratch;
    std::string m_attendees; // of the block, as UTF-8

    // The calendar's own zones (VTIMEZONE blocks), for TZIDs the database
    // does not list.
    VTimeZoneReader m_zoneReader;
    bool m_inZone = false;
    QHash<QByteArray, std::shared_ptr<ZoneTable>> m_ownZones;
    // Named by an event before any block defined them: a block that comes
    // later fills them in; at the end, those still undefined are floating.
    QHash<QByteArray, std::shared_ptr<ZoneTable>> m_pendingZones;
    // Ends from a DURATION whose start lay in a pending zone: computed again
    // once the zones are settled.
    struct LateEnd {
        size_t event;
        qint64 days, seconds;
    };
    std::vector<LateEnd> m_lateEnds;
    std::vector<const ZoneTable *> m_standIns;
};
