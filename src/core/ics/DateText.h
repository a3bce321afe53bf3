#pragma once
// Date texts of the import and the display forms of dates.
//
// Inside the import every time is a "wall" time: seconds since 1970-01-01
// 00:00:00 of a wall clock, counted as if that clock were UTC. A date text
// (14 digits, YYYYMMDDhhmmss) and a wall time stand for the same thing, and two
// wall times compare like the date texts they stand for.

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <stdexcept>

/// The abbreviated display form of a date in the user's locale, always with a
/// four-digit year (the date buttons and the list's date cells).
QString abbreviatedDate(const QDate &date);
/// The format abbreviatedDate() writes with in that locale.
QString abbreviatedDateFormat(const QLocale &locale);

/// A date text whose fields are out of range, or that is no date text at all.
class DateTextError : public std::invalid_argument {
public:
    explicit DateTextError(const QString &text);
};

/// Fields of a calendar date-time, no zone.
struct DateFields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const DateFields &) const = default;
};

/// Reads a date text, an iCalendar DATE or DATE-TIME value ("Z" dropped, "T"
/// ignored) or an SQL date-time text into its fields. Eight digits alone stand
/// for 00:00:00; twelve digits carry hour and minute and 0 seconds. Returns
/// false when a field is out of range or not written in digits.
bool parseDateText(QStringView text, DateFields &out);

/// parseDateText() as a local date-time of the computer's time zone; throws
/// DateTextError where parseDateText() returns false.
QDateTime strToDate(QStringView text);

/// True when the fields form a real calendar date and time of day.
bool validDateFields(const DateFields &f);

/// Wall time of the fields.
qint64 wallSeconds(const DateFields &f);
/// Fields of a wall time.
DateFields wallFields(qint64 wall);
/// The 14-digit date text of a wall time.
QString dateTextOfWall(qint64 wall);
/// Wall time of a date at a time of day.
qint64 wallOfDate(const QDate &date, int hour = 0, int minute = 0, int second = 0);

/// The range of a date-range mode: 0 the current month, 1 the month before, 2
/// today until 2099-12-31, 3 1904-01-01 until today, anything else (set to 4)
/// 1904-01-01 until 2099-12-31. from is left at 00:00:00 and to at 23:59:59.
void dateRangeForMode(qint64 &mode, const QDateTime &now, QDateTime &from, QDateTime &to);

/// The bounds the import tests against: the first second of from's day and the
/// last second of to's day, as date texts.
QString lowerBoundText(const QDate &from);
QString upperBoundText(const QDate &to);
