// A file read in parts on several threads gives exactly what reading it in one
// piece gives: the parts are cut at event lines, line numbers run on, zones
// defined in one part serve the others.
#include "ImportFixture.h"
#include "core/ics/ZoneTable.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <span>

namespace {

// Turns a time into text that can be compared between two separate readings. The UTC value at this
// wall time goes in next to the zone's id, so two zones both called "Own", one at +0500 and one at
// +0700, still come out different. An absent time gives "-", and a date without a time carries a
// "d".
QByteArray timeOf(const EventTime &t)
{
    if (!t.present)
        return "-";
    QByteArray out = QByteArray::number(t.wall) + (t.isDate ? "d" : "");
    if (t.zone) // the zone as the conversions see it, not its address
        out += "@" + t.zone->id() + "=" + QByteArray::number(t.zone->wallToUtc(t.wall));
    return out;
}

// Flattens a calendar into one string, so that a single string comparison covers it and a failure
// prints both sides. Events are written in the order they are stored and with their line numbers,
// so a wrong order or a line count that restarts in a later part shows up. A field that is not
// written here is not compared: a new field of CalendarEvent has to be added before these tests
// can notice it.
QByteArray describe(const ParsedCalendar &cal)
{
    QByteArray out = "bad " + QByteArray::number(cal.badEvents) + "; overrides";
    // The two vectors are read in parallel, entry k of one belonging to entry k of the other, so
    // "3>1" pairs override event 3 with series 1.
    for (size_t k = 0; k < cal.overrideEvents.size(); ++k)
        out += " " + QByteArray::number(cal.overrideEvents[k]) + ">"
            + QByteArray::number(cal.overrideSeries[k]);
    out += "; superseded";
    for (const int i : cal.supersededEvents)
        out += " " + QByteArray::number(i);
    for (const CalendarEvent &e : cal.events) {
        out += "\n" + QByteArray::number(e.line) + " " + timeOf(e.start) + " " + timeOf(e.end)
            + " " + timeOf(e.recurrenceId) + " [";
        for (const EventTime &x : e.exdates)
            out += timeOf(x) + " ";
        // The parsed rule itself is not written out, only a "+" when there is one; the rule's text
        // before it tells the rest.
        out += "] " + e.rrule.toString().toUtf8() + (e.parsedRule() ? "+" : "") + " | " + e.summary.toString().toUtf8()
            + " | " + e.categories.toString().toUtf8() + " | " + e.description.toString().toUtf8() + " | "
            + e.location.toString().toUtf8() + " | " + e.attendees.toString().toUtf8() + " | " + e.uid.toString().toUtf8();
    }
    return out;
}

// Outcome of one reading. The text stays empty when no calendar was handed back, which cannot be
// mistaken for a calendar without events, because describe() starts with "bad" even then.
struct Read {
    CalendarReadStatus status = CalendarReadStatus::ReadError;
    QByteArray text;
};

// The reference that the readings in parts are measured against: the same bytes through the stream
// reader, from memory.
Read inOnePiece(const QByteArray &raw)
{
    QBuffer in;
    in.setData(raw);
    in.open(QIODevice::ReadOnly);
    std::shared_ptr<ParsedCalendar> cal;
    Read r;
    r.status = readCalendarStream(in, cal);
    if (cal)
        r.text = describe(*cal);
    return r;
}

struct CutCase {
    const char *what;
    QByteArray raw;
};

class ReadInParts : public ::testing::Test {
protected:
    // Reads the same bytes from disk, since the reader in parts takes a path. Calls within a test
    // reuse one file name, so Truncate is needed to keep the tail of a longer earlier calendar out
    // of a shorter one.
    Read inParts(const QByteArray &raw, int threads, qint64 partBytes)
    {
        const QString path = dir.filePath(QStringLiteral("cal.ics"));
        QFile f(path);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(raw);
        // Closing writes out what QFile still buffers; the reader opens the path on its own and
        // would otherwise see a short file.
        f.close();
        std::shared_ptr<ParsedCalendar> cal;
        QString error;
        Read r;
        r.status = readCalendarFileInParts(path, threads, partBytes, cal, &error);
        if (cal)
            r.text = describe(*cal);
        return r;
    }
    // Every way of cutting the text gives what one piece gives.
    void expectSameInEveryCut(const QByteArray &raw, const char *what)
    {
        const Read whole = inOnePiece(raw);
        for (const int threads : {1, 3, 8}) {
            // From one byte, far less than an event, up to 1 MiB, more than any calendar passed to
            // this helper holds. With the three thread counts that makes 15 readings for each
            // text.
            for (const qint64 part : {qint64(1), qint64(13), qint64(60), qint64(200), qint64(1) << 20}) {
                const Read r = inParts(raw, threads, part);
                // A failed ASSERT leaves only this helper, not the test that called it, so later
                // cases and rounds still run.
                ASSERT_EQ(r.status, whole.status) << what << ", " << threads << " threads, parts of " << part;
                ASSERT_EQ(r.text, whole.text) << what << ", " << threads << " threads, parts of " << part;
            }
        }
    }
    void expectSameInEveryCut(std::span<const CutCase> cases)
    {
        for (const CutCase &c : cases)
            expectSameInEveryCut(c.raw, c.what);
    }
    // The fixture is built anew for each test, so tests do not share files; the directory is
    // removed with it.
    QTemporaryDir dir;
};

// An Exchange-style zone of the calendar's own, five hours east of UTC with no
// daylight saving, or seven with a different block of the same name.
QByteArray ownZone(const char *name, const char *offset)
{
    return QByteArray("BEGIN:VTIMEZONE\r\nTZID:") + name + "\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
        + "TZOFFSETFROM:" + offset + "\r\nTZOFFSETTO:" + offset + "\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
}

// The start follows DTSTART directly and brings its own colon and parameters, as in
// ";TZID=Own:20240601T100000". The extra text must be whole lines with their ends. It goes in
// before SUMMARY, so an extra that opens a VALARM without ending it puts SUMMARY and END:VEVENT
// inside the alarm.
QByteArray event(const char *uid, const char *start, const char *extra = "")
{
    return QByteArray("BEGIN:VEVENT\r\nUID:") + uid + "\r\nDTSTART" + start + "\r\n" + extra
        + "SUMMARY:Event " + uid + "\r\nEND:VEVENT\r\n";
}

} // namespace

TEST_F(ReadInParts, ZonesDefinedInAnotherPartServeEveryPart)
{
    const QByteArray head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    // A wrong choice of zone shows through timeOf(): 10:00 in "Own" is 05:00 UTC by the first
    // block and 03:00 UTC by the second. The first block in the file has to win, whichever part is
    // finished first. The Chennai name has a colon of its own ahead of the one before the value.
    const CutCase cases[] = {
        {"block first, ends counted in it",
         head + ownZone("Customized Time Zone", "+0500")
             + event("a", ";TZID=Customized Time Zone:20240601T100000", "DURATION:PT1H30M\r\n")
             + event("b", ";TZID=Customized Time Zone:20240602T100000", "DURATION:P1DT2H\r\n")
             + "END:VCALENDAR\r\n"},
        {"block after the events that name it",
         head + event("a", ";TZID=(UTC+05:30) Chennai:20240601T100000", "DURATION:PT45M\r\n")
             + event("b", ";TZID=(UTC+05:30) Chennai:20240602T100000")
             + event("c", ":20240603T100000Z") + ownZone("(UTC+05:30) Chennai", "+0530")
             + "END:VCALENDAR\r\n"},
        {"two blocks of one name: the first counts",
         head + event("a", ";TZID=Own:20240601T100000", "DURATION:PT2H\r\n") + ownZone("Own", "+0500")
             + event("b", ";TZID=Own:20240602T100000") + ownZone("Own", "+0700")
             + event("c", ";TZID=Own:20240603T100000", "DURATION:PT2H\r\n") + "END:VCALENDAR\r\n"},
        {"a name no block defines is floating",
         head + event("a", ";TZID=Nowhere:20240601T100000", "DURATION:PT2H\r\n")
             + event("b", ";TZID=Europe/Berlin:20240601T100000") + ownZone("Elsewhere", "+0100")
             + event("c", ";TZID=Nowhere:20240602T100000", "EXDATE;TZID=Nowhere:20240609T100000\r\n")
             + "END:VCALENDAR\r\n"},
        {"a zone block ended by an event",
         head + "BEGIN:VTIMEZONE\r\nTZID:Open\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
                "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\n"
             + event("a", ";TZID=Open:20240601T100000") + "END:VCALENDAR\r\n"},
    };
    expectSameInEveryCut(cases);
}

TEST_F(ReadInParts, CutsOnlyWhereAnEventBegins)
{
    const QByteArray head = "BEGIN:VCALENDAR\r\n";
    // The LOCATION lines tell which event a stretch of text went to. "BEGIN:VEVENT" followed by "
    // X" unfolds to "BEGIN:VEVENTX", so a cut there would start a new event and take "still one"
    // away from the first. The other way round, "BEGIN:VEV" followed by " ENT" unfolds to a true
    // begin line.
    const CutCase cases[] = {
        // Not an event line: continued by the next line, also over blank lines.
        {"continued begin line",
         head + "BEGIN:VEVENT\r\nDTSTART:20240601T100000\r\nSUMMARY:one\r\n"
                "BEGIN:VEVENT\r\n X\r\nLOCATION:still one\r\nEND:VEVENT\r\n"
                "BEGIN:VEVENT\r\nDTSTART:20240603T100000\r\n"
                "BEGIN:VEVENT\r\n\r\n\r\n\tY\r\nLOCATION:still three\r\nEND:VEVENT\r\n"
             + event("z", ":20240604T100000")},
        {"begin line with more after it",
         head + "BEGIN:VEVENT\r\nDTSTART:20240601T100000\r\nBEGIN:VEVENTUAL:1\r\n"
                "LOCATION:still one\r\nEND:VEVENT\r\n" + event("z", ":20240604T100000")},
        // The begin line folded: an event line the cut does not see.
        {"folded begin line",
         head + event("a", ":20240601T100000") + "BEGIN:VEV\r\n ENT\r\nDTSTART:20240602T100000\r\n"
                "SUMMARY:folded\r\nEND:VEVENT\r\n" + event("b", ":20240603T100000")},
        {"bare LF and CR line ends",
         QByteArray("BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART:20240601T100000\nEND:VEVENT\n"
                    "BEGIN:VEVENT\rDTSTART:20240602T100000\rSUMMARY:a\r b\rEND:VEVENT\r"
                    "BEGIN:VEVENT\r\nDTSTART:20240603T100000\r\nEND:VEVENT")},
        {"begin text inside a line",
         head + event("a", ":20240601T100000", "DESCRIPTION:type BEGIN:VEVENT\r\nLOCATION:x;BEGIN:VEVENT\r\n")
             + event("b", ":20240602T100000")},
        {"lower-case and trailing blank begin lines",
         head + "begin:vevent\r\nDTSTART:20240601T100000\r\nEND:VEVENT\r\n"
                "BEGIN:VEVENT \r\nDTSTART:20240602T100000\r\nEND:VEVENT\r\n"
             + event("c", ":20240603T100000")},
        {"events never ended, and one in an alarm",
         head + "BEGIN:VEVENT\r\nDTSTART:20240601T100000\r\n"
             + event("a", ":20240602T100000", "BEGIN:VALARM\r\nTRIGGER:-PT5M\r\n")
             + event("b", ":20240603T100000") + "BEGIN:VEVENT\r\nDTSTART:20240604T100000\r\n"},
        {"byte-order mark, overrides and bad dates",
         "\xEF\xBB\xBF" + head
             + event("s", ":20240601T100000", "RRULE:FREQ=DAILY;COUNT=5\r\nSUMMARY:Caf\xC3\xA9\r\n")
             + event("s", ":20240602T150000", "RECURRENCE-ID:20240602T100000\r\n")
             + event("x", ":2024-06-0X") + event("s", ":20240604T160000", "RECURRENCE-ID:20240604T100000\r\n")},
        {"an empty file", QByteArray()},
        {"a last line without its end", head + "BEGIN:VEVENT\r\nDTSTART:20240601T100000\r\nEND:VEVENT"},
    };
    expectSameInEveryCut(cases);
}

TEST_F(ReadInParts, BrokenUtf8InAnyPartRefusesTheFile)
{
    QByteArray raw = "BEGIN:VCALENDAR\r\n";
    for (int i = 0; i < 40; ++i)
        raw += event(QByteArray::number(i).constData(), ":20240601T100000");
    for (const qsizetype at : {qsizetype(30), raw.size() / 2, raw.size() - 20}) {
        QByteArray bad = raw;
        // 0xC3 opens a two-byte sequence whose second byte must lie between 0x80 and 0xBF; "(" is
        // 0x28, so the pair is not valid UTF-8.
        bad.insert(bad.indexOf("SUMMARY", at) + 9, "\xC3(");
        // Settles first that the reading in one piece refuses these bytes, so the loop below
        // compares against a known answer.
        ASSERT_EQ(inOnePiece(bad).status, CalendarReadStatus::NotUtf8);
        for (const qint64 part : {qint64(1), qint64(100), qint64(1) << 20})
            EXPECT_EQ(inParts(bad, 4, part).status, CalendarReadStatus::NotUtf8) << at << " " << part;
    }
}

// Calendars put together at random from the pieces that matter at a cut: line
// ends of each kind, folds, blank lines, zone blocks before and after their
// events, alarms, overrides, blocks that never end.
TEST_F(ReadInParts, RandomCalendarsReadTheSameInParts)
{
    // The fixed seed gives the same calendars on every run, so a failing "round 17" can be
    // repeated. Adding, removing or reordering a draw changes everything generated after it.
    QRandomGenerator rng(20261217);
    const char *const ends[] = {"\r\n", "\n", "\r"};
    const char *const zones[] = {"Own A", "Own B", "Europe/Berlin", "Nowhere"};
    for (int round = 0; round < 60; ++round) {
        // The literal is split after the byte-order mark because a hex escape takes in every hex
        // digit that follows: the B and E of BEGIN would become part of \xBF.
        QByteArray raw = rng.bounded(4) == 0 ? "\xEF\xBB\xBF" "BEGIN:VCALENDAR" : "BEGIN:VCALENDAR";
        const char *end = ends[rng.bounded(3)];
        auto line = [&](const QByteArray &l) {
            raw += l;
            // One line in ten draws its end afresh, so a single file can mix the three kinds.
            raw += rng.bounded(10) == 0 ? ends[rng.bounded(3)] : end;
            if (rng.bounded(12) == 0)
                raw += end; // a blank line
        };
        // Ends the BEGIN:VCALENDAR line, which was put into raw without a line end.
        line("");
        const int pieces = 5 + int(rng.bounded(25));
        for (int p = 0; p < pieces; ++p) {
            const int kind = int(rng.bounded(10));
            const char *zone = zones[rng.bounded(4)];
            if (kind == 0) {
                // Two offsets, so that blocks sharing a name can disagree and using the wrong one
                // changes the UTC values.
                const QByteArray offset = rng.bounded(2) ? "+0500" : "-0330";
                line(QByteArray("BEGIN:VTIMEZONE"));
                line(QByteArray("TZID:") + zone);
                line("BEGIN:STANDARD");
                line("DTSTART:16010101T000000");
                line("TZOFFSETFROM:" + offset);
                line("TZOFFSETTO:" + offset);
                line("END:STANDARD");
                // One block in four is left open and runs into whatever piece comes next.
                if (rng.bounded(4))
                    line("END:VTIMEZONE");
                continue;
            }
            // The short begin line and the " ENT" after it are drawn separately. Together they
            // fold into a true begin line; "BEGIN:VEV" alone is none, and " ENT" after the full
            // line makes it "BEGIN:VEVENTENT".
            line(rng.bounded(15) == 0 ? "BEGIN:VEV" : "BEGIN:VEVENT");
            if (rng.bounded(15) == 0)
                line(" ENT");
            // 10 to 27, so the day has two digits without padding; the hour below runs from 10 to
            // 19 for the same reason.
            const QByteArray day = QByteArray::number(10 + rng.bounded(18));
            // Only five uids for up to 29 pieces, so events often share one, as overrides and
            // differing SEQUENCE numbers need.
            line("UID:u" + QByteArray::number(rng.bounded(5)));
            if (rng.bounded(3) == 0)
                line("SEQUENCE:" + QByteArray::number(rng.bounded(3)));
            line("DTSTART;TZID=" + QByteArray(zone) + ":202406" + day + "T1" + QByteArray::number(rng.bounded(10)) + "0000");
            if (rng.bounded(2))
                line("DURATION:PT" + QByteArray::number(1 + rng.bounded(30)) + "H");
            if (rng.bounded(4) == 0)
                line("RRULE:FREQ=WEEKLY;COUNT=4");
            if (rng.bounded(5) == 0)
                line("RECURRENCE-ID;TZID=" + QByteArray(zone) + ":202406" + day + "T100000");
            line("SUMMARY:Caf\xC3\xA9 number " + QByteArray::number(p));
            if (rng.bounded(3) == 0) {
                line("DESCRIPTION:a long text that goes on and");
                line(" on over a fold");
            }
            if (rng.bounded(8) == 0) {
                line("BEGIN:VALARM");
                line("TRIGGER:-PT5M");
                // Half of the alarms stay open, so the event's own end line then comes inside the
                // alarm.
                if (rng.bounded(2))
                    line("END:VALARM");
            }
            if (rng.bounded(10))
                line("END:VEVENT");
        }
        if (rng.bounded(2))
            line("END:VCALENDAR");
        expectSameInEveryCut(raw, QByteArray("round " + QByteArray::number(round)).constData());
    }
}

// A file large enough to be read in parts on this computer's cores, through the
// program's own way of opening it.
TEST_F(ReadInParts, LargeFileOpensAsInOnePiece)
{
    QByteArray raw = "BEGIN:VCALENDAR\r\n" + ownZone("Own", "+0500");
    // Grows to at least 5 MiB. Two events in three name the zone defined once at the top, so they
    // depend on it however far down they stand; the third has a plain date and no zone.
    for (int i = 0; raw.size() < (qsizetype(5) << 20); ++i)
        raw += event(QByteArray::number(i).constData(), i % 3 ? ";TZID=Own:20240601T100000" : ":20240601",
                     "DESCRIPTION:Some words\\, and a second line\\nof text\r\n");
    const QString path = dir.filePath(QStringLiteral("large.ics"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(raw);
    f.close();
    EventCache cache;
    QString error;
    // ASSERT, because the next line dereferences the calendar that this call puts into the cache.
    ASSERT_TRUE(readCalendarFile(path, cache, &error)) << error.toStdString();
    EXPECT_EQ(describe(*cache.calendar), inOnePiece(raw).text);
}
