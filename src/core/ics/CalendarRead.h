#pragma once
// Reading an .ics file into the events of its VEVENT blocks: unfolding, checking
// the bytes are UTF-8, and reading a large file in parts on several threads.

#include "core/ics/EventCache.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;
struct ParsedCalendar;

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
bool readCalendarFile(const QString &path, EventCache &cache, QString *error);
