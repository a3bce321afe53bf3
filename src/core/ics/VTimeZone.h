#pragma once
// A calendar's own time zone: a VTIMEZONE block read line by line. Exchange and
// Outlook name their zones in words ("Customized Time Zone", "(UTC+05:30)
// Chennai, Kolkata, Mumbai, New Delhi") that no zone database knows; the block's
// STANDARD and DAYLIGHT observances then tell the offsets.

#include "core/ics/ZoneTable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <vector>

/// A calendar's own zone as its block defines it, kept as read: its table is
/// made only once the events in it are known, for the years they need.
struct VTimeZone {
    // One STANDARD or DAYLIGHT observance.
    struct Observance {
        qint64 start = 0; // DTSTART, wall time of the offset before
        bool hasStart = false;
        int from = 0, to = 0;
        bool hasFrom = false, hasTo = false;
        QString rule;
        std::vector<qint64> dates; // RDATE, wall times of the offset before
    };
    std::vector<Observance> observances;

    /// Whether some observance gives an offset; a block without one defines no zone.
    bool givesOffsets() const;
    /// The zone's table, named id, from 1 January of firstYear to the end of the
    /// years the program shows: the changes of its rules before that year are
    /// never worked out. nullptr when no observance gives offsets.
    std::shared_ptr<ZoneTable> zone(const QByteArray &id, int firstYear) const;
};

class VTimeZoneReader {
public:
    /// Forgets the block before; called at BEGIN:VTIMEZONE.
    void begin();
    /// The next unfolded line of the block; false once it was END:VTIMEZONE.
    bool line(QByteArrayView line);
    /// The block's TZID as written, escapes resolved.
    QByteArray tzid() const { return m_tzid; }
    /// The zone the block describes, as read.
    const VTimeZone &definition() const { return m_zone; }

private:
    void property(QByteArrayView name, QByteArrayView value);

    QByteArray m_tzid;
    VTimeZone m_zone;
    bool m_inObservance = false;
    int m_depth = 0; // nested blocks other than the observances
};
