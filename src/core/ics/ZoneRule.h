#pragma once
// The rule a zone follows after the last change its zone file lists: the POSIX
// TZ text in the footer of a TZif file (version 2 on), such as
// "CET-1CEST,M3.5.0,M10.5.0/3". Zone files list their changes up to 2037 only,
// and the platform's zone API lists no more than the file does; the rule gives
// the changes of every later year.

#include <QByteArray>

#include <optional>
#include <string_view>
#include <vector>

class ZoneRule {
public:
    /// One change of offset: from the UTC instant at on, offset seconds east.
    struct Change {
        qint64 at;
        int offset;
    };

    /// The rule of a POSIX TZ text; nothing when the text is not one.
    static std::optional<ZoneRule> parse(std::string_view text);
    /// The rule in the footer of a TZif file's bytes; nothing without one.
    static std::optional<ZoneRule> fromZoneFile(const QByteArray &tzif);
    /// The rule of a zone of the system's database by its IANA name.
    static std::optional<ZoneRule> ofSystemZone(const QByteArray &ianaId);

    /// Whether the zone changes between standard and daylight time at all.
    bool hasChanges() const { return m_hasDst; }
    /// The changes within year (of the local calendar), ascending.
    std::vector<Change> changesOfYear(int year) const;

private:
    // A day of the year: Jn (1..365, 29 February never counted), n (0..365)
    // or Mm.w.d (weekday d, Sunday 0, of week w, 5 the last, of month m).
    struct When {
        char kind = 'M';
        int a = 0, b = 0, c = 0;
        int time = 2 * 3600; // local time of day, may pass 24 hours or be negative
    };
    static bool parseWhen(std::string_view &s, When &w);
    static qint64 dayOf(const When &w, int year);

    int m_std = 0; // seconds east of UTC
    int m_dst = 0;
    bool m_hasDst = false;
    When m_start; // into daylight time, read in standard time
    When m_end;   // back to standard time, read in daylight time
};
