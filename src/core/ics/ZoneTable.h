#pragma once
// Fast conversions between wall times of a time zone and UTC, for the many
// occurrences an import converts. Built once per zone from the system's
// time-zone database and kept for the life of the process.

#include <QByteArray>
#include <QString>
#include <QTimeZone>

#include <atomic>
#include <memory>
#include <vector>

class ZoneTable {
public:
    /// One change of offset: from the UTC instant at on, offset seconds east of UTC.
    struct Change {
        qint64 at;
        int offset;
    };

    /// The zone named by an iCalendar TZID (an IANA name, or a Windows name as
    /// some desktop programs write it); nullptr when the database lists neither.
    /// Only names of the database's own list are looked up, so that no TZID
    /// ever leads to a file of its own choosing.
    static std::shared_ptr<const ZoneTable> forTzid(const QString &tzid);
    /// A zone given by its changes (a calendar's own VTIMEZONE): before the
    /// first change it has offset initial.
    static std::shared_ptr<ZoneTable> fromChanges(const QByteArray &id, int initial,
                                                  std::vector<Change> changes);
    /// True when the system's zone database lists this IANA name.
    static bool isListedZone(const QByteArray &ianaId);
    /// The computer's current time zone (follows TZ).
    static std::shared_ptr<const ZoneTable> local();
    /// UTC.
    static std::shared_ptr<const ZoneTable> utc();

    /// Offset from UTC in seconds at a UTC instant.
    int offsetAtUtc(qint64 utc) const;
    /// UTC instant of a wall time of this zone. A wall time that occurs twice
    /// (the change back from daylight time) is its first occurrence; one inside
    /// a daylight-saving gap is read with the offset before the gap, so it
    /// moves forward by the gap (RFC 5545, 3.3.5).
    qint64 wallToUtc(qint64 wall) const;
    /// The same for the second occurrence of a wall time that occurs twice.
    qint64 laterWallToUtc(qint64 wall) const;
    /// The same, and whether that wall time was shown before already: the
    /// instant is the second occurrence of its wall time.
    qint64 utcToWall(qint64 utc, bool &shownBefore) const;
    /// Wall time of this zone at a UTC instant.
    qint64 utcToWall(qint64 utc) const { return utc + offsetAtUtc(utc); }

    QByteArray id() const { return m_id; }

    /// Takes over another zone's id and changes; tables of a calendar's own
    /// zones are filled in this way once their VTIMEZONE block is known.
    ZoneTable &operator=(const ZoneTable &other);
    ZoneTable(const ZoneTable &) = delete;

private:
    ZoneTable() = default;
    ZoneTable(const QByteArray &ianaId, const QTimeZone &tz);
    static std::shared_ptr<const ZoneTable> listedZone(const QByteArray &iana);
    /// Adds a change after the last one; a change at the instant of the last
    /// one replaces it, and one to the offset already held is dropped.
    void append(qint64 at, int offset);
    /// The index of the offset that holds at a UTC instant.
    size_t spanAt(qint64 utc) const;
    QByteArray m_id;
    std::vector<qint64> m_at;  // UTC instants of offset changes, ascending
    std::vector<int> m_offset; // m_offset[i] holds from m_at[i-1] to m_at[i]; one more entry than m_at
    // The span of the last look-up: conversions come in runs of nearby instants.
    // The parts of a large file are read on several threads at once, which may
    // share a zone: any span is a valid hint, so relaxed order suffices.
    mutable std::atomic<size_t> m_hint = 0;
};
