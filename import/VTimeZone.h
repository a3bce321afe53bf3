#pragma once
// A calendar's own time zone: a VTIMEZONE block read line by line. Exchange and
// Outlook name their zones in words ("Customized Time Zone", "(UTC+05:30)
// Chennai, Kolkata, Mumbai, New Delhi") that no zone database knows; the block's
// STANDARD and DAYLIGHT observances then tell the offsets.

#include "import/ZoneTable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <vector>

class VTimeZoneReader {
public:
    /// Forgets the block before; called at BEGIN:VTIMEZONE.
    void begin();
    /// The next unfolded line of the block; false once it was END:VTIMEZONE.
    bool line(QByteArrayView line);
    /// The block's TZID as written, escapes resolved.
    QByteArray tzid() const { return m_tzid; }
    /// The zone the block describes; nullptr when no observance gives offsets.
    std::shared_ptr<ZoneTable> zone() const;

private:
    // One STANDARD or DAYLIGHT observance.
    struct Observance {
        qint64 start = 0; // DTSTART, wall time of the offset before
        bool hasStart = false;
        int from = 0, to = 0;
        bool hasFrom = false, hasTo = false;
        QString rule;
        std::vector<qint64> dates; // RDATE, wall times of the offset before
    };
    void property(QByteArrayView name, QByteArrayView value);

    QByteArray m_tzid;
    std::vector<Observance> m_observances;
    bool m_inObservance = false;
    int m_depth = 0; // nested blocks other than the observances
};
