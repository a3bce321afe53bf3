/*
 * Checks how calendar bytes turn into events: folded lines are joined, UTF-8 is checked, and files
 * or streams are parsed into a calendar. The byte tests call the unfolding and UTF-8 routines
 * directly. The file tests write into a temporary directory and read back through an EventCache,
 * which changes only when a read succeeds. The stream tests feed the same bytes in pieces of
 * several sizes and take the result of parsing the whole text as the expected one.
 */
#include "ImportFixture.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

static QByteArray unfolded(QByteArray raw)
{
    // This call edits its argument in place, so the by-value parameter gives it a copy and the
    // test table keeps its raw bytes.
    unfoldCalendarBytes(raw);
    return raw;
}

struct UnfoldCase {
    const char *name;
    QByteArray raw;
    QByteArray expected;
};

class Unfolding : public ::testing::TestWithParam<UnfoldCase> {};

TEST_P(Unfolding, JoinsAndDropsLines)
{
    EXPECT_EQ(unfolded(GetParam().raw), GetParam().expected) << GetParam().name;
}

// The expected texts have one LF between lines and none after the last, whatever line ends came
// in. One leading blank or tab goes per fold: "A:x", then two blanks and "y", gives "A:x y". The
// byte-order mark is a literal of its own because a hex escape takes in every hex digit after it,
// and the "A" of "A:1" would be one.
INSTANTIATE_TEST_SUITE_P(
    Cases, Unfolding,
    ::testing::Values(
        UnfoldCase{"three lines, one blank each", "DESCRIPTION:ab\r\n cd\r\n ef\r\nX:1\r\n",
                   "DESCRIPTION:abcdef\nX:1"},
        UnfoldCase{"only one blank is removed", "A:x\r\n  y\r\n", "A:x y"},
        // A tab continues a line as a blank does.
        UnfoldCase{"tab continues", "A:x\r\n\ty\r\n", "A:xy"},
        UnfoldCase{"empty lines do not stop joining", "A:x\r\n\r\n\r\n y\r\n", "A:xy"},
        UnfoldCase{"empty and white lines dropped", "\r\nA:1\r\n\t\r\n\r\nB:2\r\n", "A:1\nB:2"},
        UnfoldCase{"LF and CR line ends", "A:1\nB:2\rC:3\r\n D\r\n", "A:1\nB:2\nC:3D"},
        UnfoldCase{"byte-order mark skipped", "\xEF\xBB\xBF" "A:1\r\n", "A:1"},
        UnfoldCase{"trailing blanks kept", "A:1  \r\n", "A:1  "},
        UnfoldCase{"empty file", "", ""},
        UnfoldCase{"continuation before any line", " A:1\r\nB:2\r\n", "A:1\nB:2"},
        // A fold inside a two-byte character: the bytes join before decoding.
        UnfoldCase{"fold inside UTF-8", "S:Caf\xC3\r\n \xA9!\r\n", "S:Caf\xC3\xA9!"}));

TEST(Utf8, AcceptsWellFormedAndRefusesBroken)
{
    // Holds sequences of two, three and four bytes; the last, F4 8F BF BF, is U+10FFFF, the
    // highest code point there is.
    const QByteArray good = "plain ascii \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\x82 longer ascii tail, "
                            "then sixteen bytes \xC3\xA9\xC3\xA9 \xF4\x8F\xBF\xBF";
    EXPECT_TRUE(isValidUtf8(good.constData(), good.size()));
    // The broken forms are a lead byte without its follower, a byte UTF-8 never uses, overlong
    // forms (C0 AF, E0 9F BF), a surrogate (ED A0 80), a value above U+10FFFF (F4 90 80 80) and a
    // sequence cut off by the end. Some stand after a run of ASCII, so a check that passes over
    // plain bytes in blocks must still find them.
    for (const QByteArray &bad : {QByteArray("\xC3"), QByteArray("abc\xFF"), QByteArray("\xC0\xAF"),
                                  QByteArray("\xED\xA0\x80"), QByteArray("\xF4\x90\x80\x80"),
                                  QByteArray("abcdefgh\xE2\x82"),
                                  QByteArray("more than sixteen ASCII bytes \xC3("),
                                  QByteArray("\xC3\xA9 and more than sixteen bytes \xE0\x9F\xBF")})
        EXPECT_FALSE(isValidUtf8(bad.constData(), bad.size())) << bad.toHex().constData();
}

// The parameterised tests are registered as "Cases/Unfolding", so this plain TEST can use the name
// Unfolding without that fixture.
TEST(Unfolding, CharacterSplitByAFoldReadsWhole)
{
    // C3 ends one line and A9 starts the next after its blank. Decoding line by line would spoil
    // both halves; joined first, they are one "é".
    const auto cal = parseIcs(ics({"BEGIN:VEVENT", "DTSTART:20240601T100000", "SUMMARY:Caf\xC3",
                                   " \xA9 am M\xC3\xBC", "\tnster", "END:VEVENT"}));
    ASSERT_EQ(cal->events.size(), 1u);
    EXPECT_EQ(cal->events[0].summary.toString(), QString::fromUtf8("Café am Münster"));
}

class ReadFile : public ::testing::Test {
protected:
    QString write(const char *name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile f(path);
        // The ASSERT macros return without a value, so a helper that returns a string has to use
        // EXPECT. The file is closed when f goes out of scope, so the bytes are on disk before the
        // caller reads the path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Made anew for each test and removed with its files when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(ReadFile, FillsTheCacheKeyedByThePath)
{
    const QString path = write("a.ics", ics({"BEGIN:VEVENT", "DTSTART:20240601T100000",
                                             "SUMMARY:One", "END:VEVENT"}));
    EventCache cache;
    QString error;
    ASSERT_TRUE(readCalendarFile(path, cache, &error)) << error.toStdString();
    EXPECT_EQ(cache.path, path);
    ASSERT_TRUE(cache.calendar);
    EXPECT_EQ(cache.calendar->events.size(), 1u);
}

TEST_F(ReadFile, UnreadableOrNotUtf8LeavesTheCache)
{
    const QString good = write("good.ics", ics({"BEGIN:VEVENT", "DTSTART:20240601T100000",
                                                "SUMMARY:One", "END:VEVENT"}));
    EventCache cache;
    QString error;
    ASSERT_TRUE(readCalendarFile(good, cache, &error));
    // Kept to compare pointers later: a failed read must leave the very same calendar in place,
    // not an equal one parsed again.
    const auto before = cache.calendar;

    // E9 opens a three-byte sequence in UTF-8, but a CR follows it, so the file is refused
    // although its lines are otherwise in order.
    const QString latin1 = write("latin1.ics", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:Caf\xE9\r\n"
                                               "DTSTART:20240601T100000\r\nEND:VEVENT\r\n");
    EXPECT_FALSE(readCalendarFile(latin1, cache, &error));
    EXPECT_TRUE(error.contains("UTF-8")) << error.toStdString();
    EXPECT_TRUE(error.contains("latin1.ics"));
    EXPECT_EQ(cache.path, good);
    EXPECT_EQ(cache.calendar, before);

    // Without this the text of the first failure would still be there, and the check below could
    // not tell which call wrote it.
    error.clear();
    EXPECT_FALSE(readCalendarFile(dir.filePath("missing.ics"), cache, &error));
    EXPECT_TRUE(error.contains("missing.ics")) << error.toStdString();
    EXPECT_EQ(cache.path, good);
    EXPECT_EQ(cache.calendar, before);
}

TEST_F(ReadFile, EmptyFileGivesNoEvents)
{
    EventCache cache;
    QString error;
    // An empty file counts as a success with a calendar of no events, unlike a missing file, which
    // is an error.
    ASSERT_TRUE(readCalendarFile(write("empty.ics", ""), cache, &error));
    EXPECT_TRUE(cache.calendar->events.empty());
    ASSERT_TRUE(readCalendarFile(write("blank.ics", "\r\n\r\n\r\n"), cache, &error));
    EXPECT_TRUE(cache.calendar->events.empty());
}

// Reading a device piece by piece gives what unfolding and parsing the whole text
// gives, wherever the pieces end: inside a CR LF, a fold, a UTF-8 sequence or
// the byte-order mark.
static QByteArray describe(const ParsedCalendar &cal)
{
    // Flattens a calendar into one comparable text: the count of bad events, then "|" and the
    // fields of each event. The line number is among them, so piecewise reading must also count
    // source lines alike. Of the exception dates only the count is compared.
    QByteArray out = QByteArray::number(cal.badEvents);
    for (const CalendarEvent &e : cal.events)
        out += "|" + QByteArray::number(e.line) + "," + QByteArray::number(e.start.wall) + ","
            + QByteArray::number(e.end.wall) + "," + e.summary.toString().toUtf8() + ","
            + e.description.toString().toUtf8() + "," + e.location.toString().toUtf8() + "," + e.attendees.toString().toUtf8()
            + "," + e.uid.toString().toUtf8() + "," + e.rrule.toString().toUtf8() + ","
            + QByteArray::number(qulonglong(e.exdates.size()));
    return out;
}

TEST(ReadStream, PiecesGiveTheWholeTextsEvents)
{
    const QByteArray calendars[] = {
        "\xEF\xBB\xBF" + ics({"BEGIN:VEVENT", "UID:a-1", "DTSTART;TZID=Europe/Berlin:20240601T100000",
                              "DURATION:PT90M", "SUMMARY:Caf\xC3", " \xA9 am M\xC3\xBC", "\tnster",
                              "DESCRIPTION:one\\ntwo", "ATTENDEE;CN=\"Berg, Anna\";EMAIL=a@b.c:mailto:x",
                              "RRULE:FREQ=WEEKLY;COUNT=3", "EXDATE;TZID=Europe/Berlin:20240608T100000",
                              "END:VEVENT"}),
        // Bare CR and LF line ends, empty and white lines between a line and its
        // continuation, a continuation before any line, a last line without an end.
        " X:lead\r\n\r\nBEGIN:VEVENT\rDTSTART:20240601T100000\n\nSUMMARY:a\r\n\f\r\n\r\n b\r\r\n"
        "LOCATION:x\\ny\r\n \r\n\tz\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nDTSTART:20240602\r\nSUMMARY:"
        "last\r\nEND:VEVENT",
        "",
        "\r\n\r\n",
    };
    for (const QByteArray &raw : calendars) {
        const QByteArray expected = describe(*parseIcs(raw));
        // Size 1 puts a cut between every two bytes; 1 << 20 is far longer than these texts and
        // takes each in one piece.
        for (qsizetype chunk : {1, 2, 3, 5, 7, 16, 1 << 20}) {
            // A new buffer for each size, since reading moves the position to the end. The data is
            // set before opening because an open QBuffer ignores setData.
            QBuffer in;
            in.setData(raw);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            std::shared_ptr<ParsedCalendar> cal;
            ASSERT_EQ(readCalendarStream(in, cal, chunk), CalendarReadStatus::Ok) << chunk;
            // Success must deliver a calendar even for the empty text.
            ASSERT_TRUE(cal);
            EXPECT_EQ(describe(*cal), expected) << "chunk " << chunk << ": " << raw.constData();
        }
    }
}

TEST(ReadStream, BrokenUtf8AnywhereIsRefused)
{
    const QByteArray good = ics({"BEGIN:VEVENT", "DTSTART:20240601T100000", "SUMMARY:Caf\xC3",
                                 " \xA9", "END:VEVENT"});
    // Each variant edits a copy, so good stays whole. The replacements rely on ics() writing a
    // VERSION line and CR LF ends; without a match the text would stay valid. In the third, "X:"
    // in place of the blank makes a new line, so C3 and A9 no longer join. The second is cut short
    // by the end of input, which shows only once the last piece is read.
    for (const QByteArray &raw :
         {QByteArray(good).replace("VERSION", "VERS\xFFON"), QByteArray(good).append("X:\xC3"),
          QByteArray(good).replace("Caf\xC3\r\n \xA9", "Caf\xC3\r\nX:\xA9"),
          QByteArray(good).append("X:\xED\xA0\x80\r\n")}) {
        for (qsizetype chunk : {1, 4, 1 << 20}) {
            QBuffer in;
            in.setData(raw);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            std::shared_ptr<ParsedCalendar> cal;
            EXPECT_EQ(readCalendarStream(in, cal, chunk), CalendarReadStatus::NotUtf8)
                << chunk << ": " << raw.toHex().constData();
            // Nothing half-read is handed out, even where earlier pieces held a complete event.
            EXPECT_FALSE(cal);
        }
    }
}
