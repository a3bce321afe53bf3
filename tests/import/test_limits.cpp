// Inputs that once froze or broke the import: long lists, long UIDs, huge
// durations, ranges before 1970, and events the import drops.
#include "ImportFixture.h"

#include <gtest/gtest.h>

// The widest range that the range modes offer, so that no row is missing merely because of its
// date.
static const QDate First(1904, 1, 1), Last(2099, 12, 31);

TEST(Limits, ALongExdateListInAnyOrder)
{
    // An hourly series of 100,000 starts, of which 99,990 are excluded, listed
    // from the last to the first and each one twice.
    QByteArray exdates = "EXDATE:";
    const qint64 first = wallSeconds({2020, 1, 1, 0, 0, 0});
    for (int i = 99'999; i >= 10; --i) {
        // The text form has fourteen digits, and the T goes in after the eighth: 20200101100000
        // becomes 20200101T100000.
        const QByteArray one = dateTextOfWall(first + qint64(i) * 3600).insert(8, 'T').toLatin1();
        // The loop ends at 10, so starts 0 to 9 survive. The last pair gets no comma, as it would
        // leave an empty value at the end of the list.
        exdates += one + ',' + one + (i > 10 ? "," : "");
    }
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:20200101T000000", "RRULE:FREQ=HOURLY;COUNT=100000",
             exdates.constData(), "END:VEVENT"}),
        First, Last);
    ASSERT_EQ(t.rows.size(), 10u);
    // The tenth start, number 9 counted from 0, is nine hours after midnight.
    EXPECT_EQ(t.rows.back()[ColBegin], "2020-01-01 09:00");
    EXPECT_EQ(t.skippedEvents, 0);
}

TEST(Limits, ALongUidSharedByASeriesAndItsOverride)
{
    // Comparing this text anew for each of the 5000 starts would touch two thousand million
    // characters.
    const QByteArray uid = "UID:" + QByteArray(400'000, 'u');
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", uid.constData(), "DTSTART:20200101T100000",
             "RRULE:FREQ=DAILY;COUNT=5000", "SUMMARY:series", "END:VEVENT", "BEGIN:VEVENT",
             uid.constData(), "RECURRENCE-ID:20200102T100000", "DTSTART:20200102T150000",
             "SUMMARY:moved", "END:VEVENT"}),
        First, Last);
    // 4999 starts of the series and the moved one. 2 January is missing from the series, so its
    // second row is 3 January; the override comes later in the file and so stands last.
    ASSERT_EQ(t.rows.size(), 5000u);
    EXPECT_EQ(t.rows[1][ColBegin], "2020-01-03 10:00");
    EXPECT_EQ(t.rows.back()[ColSummary], "moved");
}

TEST(Limits, AnEnormousDurationIsRefusedWithoutOverflow)
{
    // Each part alone is allowed; their sum would pass the largest 64-bit number.
    QByteArray duration = "DURATION:PT";
    // 2.6 million parts of 999,999,999 hours make about 9.36e18 seconds, just above the 64-bit
    // limit of about 9.22e18. A sum that wraps round could look like a valid length.
    for (int i = 0; i < 2'600'000; ++i)
        duration += "999999999H";
    // The second event's two hour parts add up to only about 7.2e12 seconds, far from overflowing,
    // and it is refused as well. The third shows that ordinary durations still work.
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:20200101T100000", duration.constData(), "END:VEVENT",
             "BEGIN:VEVENT", "DTSTART:20200101T100000", "DURATION:PT999999999H999999999H",
             "END:VEVENT", "BEGIN:VEVENT", "DTSTART:20200101T100000", "DURATION:P1W2DT3H4M5S",
             "SUMMARY:fine", "END:VEVENT"}),
        First, Last);
    ASSERT_EQ(t.rows.size(), 1u);
    // One week and two days lead to 10 January, three hours and four minutes to 13:04. The five
    // seconds do not show in the cell.
    EXPECT_EQ(t.rows[0][ColEnd], "2020-01-10 13:04");
    EXPECT_EQ(t.skippedEvents, 2);
}

TEST(Limits, ARangeThatEndsBefore1970HasAnEnd)
{
    // An hourly series without an end, seen on its last day of 1969 and on a
    // range that reaches 1970.
    const QByteArray cal = ics({"BEGIN:VEVENT", "DTSTART:19691231T200000", "RRULE:FREQ=HOURLY",
                                "END:VEVENT"});
    // The last second of this range is -1 in wall seconds, so a negative number cannot double as
    // the sign for "no end": the series would then run on past the range.
    const ListedTable t = tableOf(cal, QDate(1969, 12, 31), QDate(1969, 12, 31));
    EXPECT_EQ(begins(t), (QStringList{"1969-12-31 20:00", "1969-12-31 21:00", "1969-12-31 22:00",
                                      "1969-12-31 23:00"}));
    EXPECT_EQ(t.skippedEvents, 0);
    // Four hours of 1969 and the 24 of 1 January.
    EXPECT_EQ(tableOf(cal, QDate(1969, 12, 31), QDate(1970, 1, 1)).rows.size(), 28u);
}

TEST(RealCalendars, AnEmptyRuleIsASingleEvent)
{
    // A rule with no text, or only a blank, counts as no rule. Taking it for a faulty one would
    // drop the event.
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART;VALUE=DATE:20241225", "DTEND;VALUE=DATE:20241226", "RRULE:",
             "SUMMARY:Christmas Day", "END:VEVENT", "BEGIN:VEVENT", "DTSTART:20241231T100000",
             "RRULE: ", "SUMMARY:blank", "END:VEVENT"}),
        First, Last);
    EXPECT_EQ(begins(t), (QStringList{"2024-12-25 12:00", "2024-12-31 10:00"}));
    EXPECT_EQ(t.skippedEvents, 0);
}

TEST(RealCalendars, AnOverrideWithACopyOfTheSeriesRuleIsOneOccurrence)
{
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "UID:s1", "DTSTART:20240603T100000", "RRULE:FREQ=WEEKLY;COUNT=4",
             "SUMMARY:series", "END:VEVENT", "BEGIN:VEVENT", "UID:s1",
             "RECURRENCE-ID:20240610T100000", "DTSTART:20240611T120000",
             "RRULE:FREQ=WEEKLY;COUNT=4", "SUMMARY:moved", "END:VEVENT"}),
        First, Last);
    // The override's own rule is not expanded, or it would add weekly rows from 11 June on. Three
    // starts of the series remain, and the override follows in file order.
    EXPECT_EQ(startsAndNames(t), (QStringList{"2024-06-03 10:00 series", "2024-06-17 10:00 series",
                                "2024-06-24 10:00 series", "2024-06-11 12:00 moved"}));
}

TEST(RealCalendars, EveryDroppedEventIsCounted)
{
    // No start; a block opened again before its end; one never closed.
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "SUMMARY:no start", "END:VEVENT", "BEGIN:VEVENT",
             "DTSTART:20240601T100000", "SUMMARY:reopened", "BEGIN:VEVENT",
             "DTSTART:20240602T100000", "SUMMARY:kept", "END:VEVENT", "BEGIN:VEVENT",
             "DTSTART:20240603T100000", "SUMMARY:open"}),
        First, Last);
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0][ColSummary], "kept");
    // Blocks that parseIcs gives up on reach the table in the same count as events whose values
    // cannot be read.
    EXPECT_EQ(t.skippedEvents, 3);
}
