#pragma once
// Turns an RRULE, an event's first start and the end of the shown range into the
// list of occurrence starts, as RFC 5545 defines them.
//
// Times: every start, end and result is a WALL-CLOCK date-time, counted in seconds
// since 1970-01-01 00:00:00 as if it were UTC. All arithmetic is done on the
// calendar date and time of day, so a daylight-saving change moves no series; the
// caller converts each start to the zone it shows.
//
// UNTIL: a value without "Z" is wall-clock and used as it stands. A value with a
// trailing "Z" is UTC; the caller passes utcToWall (UTC seconds -> the event's
// wall-clock seconds) so that it is compared in the event's own wall-clock time.
// Without utcToWall a UTC UNTIL is read as if it were wall-clock. A date-only UNTIL
// means the last second of that day.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <stdexcept>
#include <vector>

namespace parseRrule {

/// A rule that cannot be evaluated: unknown day code, value out of range (BYHOUR=24,
/// BYMONTH=13, ...), empty or malformed UNTIL, a number too large, or a series that
/// has no end and no range end. what() names the offending part.
class RruleError : public std::runtime_error
{
public:
    explicit RruleError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

/// Converts a UTC instant (seconds since 1970) into wall-clock seconds of the
/// event's zone; used only for an UNTIL with a trailing "Z".
using UtcToWall = std::function<qint64(qint64 utcSeconds)>;

/// Occurrence starts of rule from start on, ascending, without repeats, none after
/// end (end <= 0: no range end). Fast entry without text formatting.
/// Throws RruleError on a malformed rule.
std::vector<qint64> expandStarts(qint64 start, qint64 end, const QString &rule,
                                 const UtcToWall &utcToWall = {});

/// As expandStarts(), but end always bounds the expansion, also when the range
/// ends before 1970.
std::vector<qint64> expandStartsTo(qint64 start, qint64 end, const QString &rule,
                                   const UtcToWall &utcToWall = {});

/// Expands rule from start up to end (the last second of the shown range; 0 or
/// below: no bound) and replaces rr_result with the occurrence starts, ascending,
/// one line each: "YYYY-MM-DD hh:mm:ss DD (weekday), week", for example
/// "2024-03-15 10:00:00 FR (5), 11". An empty rule empties rr_result. Throws
/// RruleError on a rule it cannot evaluate; rr_result then keeps the previous
/// call's lines.
void local_getDates(double start, double end, const QString &rule,
                    const UtcToWall &utcToWall = {});

/// The occurrence starts of the last call, as lines (see local_getDates).
extern QStringList rr_result;

/// The result line of one wall-clock time: "YYYY-MM-DD hh:mm:ss DD (n), week".
/// weekStartsMonday selects the numbering of the weekday and week fields: Sunday
/// is 7 and the week number is corrected for years beginning on Friday or Saturday
/// when true, Sunday is 0 otherwise.
QString resultLine(qint64 wallSeconds, bool weekStartsMonday);

} // namespace parseRrule
