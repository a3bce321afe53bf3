// Occurrences in the range: single events, series, EXDATEs, durations,
// overrides, time zones and events that cannot be read.
#include "ImportFixture.h"

#include "core/recurrence/RuleReader.h"

#include <gtest/gtest.h>

static const QDate June1(2024, 6, 1), June30(2024, 6, 30);

static QByteArray single(const char *start, const char *end)
{
    QByteArray b = "BEGIN:VEVENT\r\nSUMMARY:x\r\n";
    if (start)
        b += QByteArray("DTSTART:") + start + "\r\n";
    if (end)
        b += QByteArray("DTEND:") + end + "\r\n";
    return "BEGIN:VCALENDAR\r\n" + b + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

struct SingleCase {
    const char *start, *end;
    bool listed;
};

class SingleEventRange : public ::testing::TestWithParam<SingleCase> {};

TEST_P(SingleEventRange, ListedWhenItTouchesTheRange)
{
    const SingleCase &c = GetParam();
    const ListedTable t = tableOf(single(c.start, c.end), June1, June30);
    EXPECT_EQ(t.rows.size(), c.listed ? 1u : 0u) << (c.start ? c.start : "-") << " " << (c.end ? c.end : "-");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SingleEventRange,
    ::testing::Values(SingleCase{"20240630T235959", nullptr, true},
                      SingleCase{"20240701T000000", nullptr, false},
                      SingleCase{"20240531T220000", "20240601T020000", true},
                      SingleCase{"20240531T220000", "20240601T000000", true},
                      SingleCase{"20240531T220000", "20240531T235959", false},
                      SingleCase{"20240601T000000", nullptr, true},
                      // Without an end an event lasts no longer than its start.
                      SingleCase{"20200101T100000", nullptr, false},
                      SingleCase{"20240531T235959", nullptr, false},
                      SingleCase{nullptr, "20240610T100000", false}));

TEST(Series, WeeklyCopiesInTheRangeWithTheirEnds)
{
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "UID:w1", "DTSTART:20240507T100000", "DTEND:20240507T113000",
             "RRULE:FREQ=WEEKLY", "SUMMARY:Weekly", "END:VEVENT"}),
        June1, June30);
    EXPECT_EQ(begins(t), (QStringList{"2024-06-04 10:00", "2024-06-11 10:00", "2024-06-18 10:00",
                                      "2024-06-25 10:00"}));
    for (const QStringList &r : t.rows) {
        EXPECT_EQ(r[ColEnd].right(5), "11:30");
        EXPECT_EQ(r[ColHours], "1.50");
        EXPECT_EQ(r[ColSummary], "Weekly");
    }
}

TEST(Series, OccurrencesTestedByStartAndEndingNextDay)
{
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:20240531T230000", "DTEND:20240601T010000",
             "RRULE:FREQ=DAILY;COUNT=2", "END:VEVENT"}),
        June1, June30);
    ASSERT_EQ(t.rows.size(), 1u); // 31 May starts before the range
    EXPECT_EQ(t.rows[0][ColBegin], "2024-06-01 23:00");
    EXPECT_EQ(t.rows[0][ColEnd], "2024-06-02 01:00");
}

TEST(Series, NothingAfterTheRangeEnd)
{
    // The week of 24 June reaches past the 26th: its Friday is not listed.
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:20240603T090000", "RRULE:FREQ=WEEKLY;BYDAY=MO,FR",
             "END:VEVENT", "BEGIN:VEVENT", "DTSTART:20240627T090000", "RRULE:FREQ=DAILY",
             "END:VEVENT"}),
        June1, QDate(2024, 6, 26));
    EXPECT_EQ(begins(t), (QStringList{"2024-06-03 09:00", "2024-06-07 09:00", "2024-06-10 09:00",
                                      "2024-06-14 09:00", "2024-06-17 09:00", "2024-06-21 09:00",
                                      "2024-06-24 09:00"}));
}

TEST(Series, OpenEndAllDayAndOrder)
{
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:20240603T100000", "SUMMARY:single", "END:VEVENT",
             "BEGIN:VEVENT", "DTSTART;VALUE=DATE:20240620", "DTEND;VALUE=DATE:20240621",
             "RRULE:FREQ=WEEKLY", "SUMMARY:B", "END:VEVENT",
             "BEGIN:VEVENT", "DTSTART:20240612T080000", "RRULE:FREQ=WEEKLY;COUNT=2",
             "SUMMARY:A", "END:VEVENT"}),
        June1, June30);
    ASSERT_EQ(t.rows.size(), 5u);
    // Rows in event order: B's copies stand before A's, each group by start;
    // all-day: noon to noon.
    EXPECT_EQ(t.rows[0][ColSummary], "single");
    EXPECT_EQ(t.rows[0][ColBegin], "2024-06-03 10:00");
    EXPECT_EQ(t.rows[1][ColSummary], "B");
    EXPECT_EQ(t.rows[1][ColBegin], "2024-06-20 12:00");
    EXPECT_EQ(t.rows[1][ColEnd], "2024-06-21 12:00");
    EXPECT_EQ(t.rows[2][ColBegin], "2024-06-27 12:00");
    EXPECT_EQ(t.rows[3][ColSummary], "A");
    EXPECT_EQ(t.rows[3][ColEnd], ""); // no end, no end cells
    EXPECT_EQ(t.rows[4][ColBegin], "2024-06-19 08:00");
}

TEST(Duration, GivesTheEndWhenThereIsNoDtend)
{
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:20240603T100000", "DURATION:PT1H30M", "SUMMARY:single",
             "END:VEVENT", "BEGIN:VEVENT", "DTSTART;VALUE=DATE:20240605", "DURATION:P1D",
             "SUMMARY:day", "END:VEVENT", "BEGIN:VEVENT", "DTSTART:20240610T090000",
             "DURATION:PT15M", "RRULE:FREQ=DAILY;COUNT=2", "SUMMARY:series", "END:VEVENT",
             "BEGIN:VEVENT", "DTSTART:20240612T090000", "DTEND:20240612T100000",
             "DURATION:PT5H", "SUMMARY:dtend wins", "END:VEVENT"}),
        June1, June30);
    ASSERT_EQ(t.rows.size(), 5u);
    EXPECT_EQ(t.rows[0][ColEnd], "2024-06-03 11:30");
    EXPECT_EQ(t.rows[0][ColHours], "1.50");
    EXPECT_EQ(t.rows[1][ColEnd], "2024-06-06 12:00");
    EXPECT_EQ(t.rows[2][ColEnd], "2024-06-10 09:15");
    EXPECT_EQ(t.rows[3][ColEnd], "2024-06-11 09:15");
    EXPECT_EQ(t.rows[3][ColHours], "0.25");
    EXPECT_EQ(t.rows[4][ColHours], "1.00");
}

// Berlin changes to summer time in the night to 31 March 2024 (02:00 -> 03:00).
TEST(Duration, OverTheChangeToSummerTime)
{
    ScopedTz tz("Europe/Berlin");
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:20240331T013000", "DURATION:PT2H", "SUMMARY:floating",
             "END:VEVENT", "BEGIN:VEVENT", "DTSTART;TZID=Europe/Berlin:20240331T013000",
             "DURATION:PT2H", "SUMMARY:zoned", "END:VEVENT", "BEGIN:VEVENT",
             "DTSTART;VALUE=DATE:20240323", "DTEND;VALUE=DATE:20240324",
             "RRULE:FREQ=WEEKLY;COUNT=2", "SUMMARY:all day", "END:VEVENT"}),
        QDate(2024, 3, 1), QDate(2024, 3, 31));
    ASSERT_EQ(t.rows.size(), 4u);
    // Two hours of time: the clock shows 04:30 at the end.
    for (int i : {0, 1}) {
        EXPECT_EQ(t.rows[i][ColEnd], "2024-03-31 04:30") << i;
        EXPECT_EQ(t.rows[i][ColHours], "2.00") << i;
    }
    // A day of the calendar, in every copy of the series.
    EXPECT_EQ(t.rows[2][ColEnd], "2024-03-24 12:00");
    EXPECT_EQ(t.rows[3][ColEnd], "2024-03-31 12:00");
    EXPECT_EQ(t.rows[3][ColToDate], "2024-03-31");
}

TEST(Exdate, ExcludedOccurrencesAreNotListed)
{
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:20240603T100000", "RRULE:FREQ=DAILY;COUNT=8",
             // several values in one line, another line, a date alone
             "EXDATE:20240604T100000,20240606T100000", "EXDATE;VALUE=DATE:20240608",
             "EXDATE:20240609T110000", "END:VEVENT"}),
        June1, June30);
    EXPECT_EQ(begins(t), (QStringList{"2024-06-03 10:00", "2024-06-05 10:00", "2024-06-07 10:00",
                                      "2024-06-09 10:00", "2024-06-10 10:00"}));
}

TEST(Overrides, ReplaceTheOccurrenceTheyName)
{
    const ListedTable t = tableOf(
        ics({// listed before its series, UID in other letter case
             "BEGIN:VEVENT", "UID:Series-1", "RECURRENCE-ID:20240611T100000",
             "DTSTART:20240611T140000", "DTEND:20240611T150000", "SUMMARY:moved", "END:VEVENT",
             "BEGIN:VEVENT", "UID:series-1", "DTSTART:20240604T100000", "DTEND:20240604T110000",
             "RRULE:FREQ=WEEKLY;COUNT=4", "SUMMARY:series", "END:VEVENT",
             "BEGIN:VEVENT", "UID:series-1", "RECURRENCE-ID:20240618T100000",
             "DTSTART:20240618T100000", "DTEND:20240618T110000", "SUMMARY:retitled", "END:VEVENT",
             // other UID, other time: remove nothing
             "BEGIN:VEVENT", "UID:other", "RECURRENCE-ID:20240625T100000",
             "DTSTART:20240626T100000", "SUMMARY:other", "END:VEVENT",
             "BEGIN:VEVENT", "UID:series-1", "RECURRENCE-ID:20240625T100001",
             "DTSTART:20240627T100000", "SUMMARY:not a start", "END:VEVENT"}),
        June1, June30);
    EXPECT_EQ(startsAndNames(t), (QStringList{"2024-06-11 14:00 moved", "2024-06-04 10:00 series",
                                "2024-06-25 10:00 series", "2024-06-18 10:00 retitled",
                                "2024-06-26 10:00 other", "2024-06-27 10:00 not a start"}));
}

TEST(Overrides, UidsBeyondAsciiMatchInAnyLetterCaseAlsoForASingleEntry)
{
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "UID:\xC3\x9C" "bung-\xC3\x84", "DTSTART:20240604T100000",
             "RRULE:FREQ=WEEKLY;COUNT=3", "SUMMARY:series", "END:VEVENT",
             // a plain entry at the start an override names goes as well
             "BEGIN:VEVENT", "UID:\xC3\xA4" "rger-\xC3\xB6", "DTSTART:20240620T100000",
             "SUMMARY:plain", "END:VEVENT",
             "BEGIN:VEVENT", "UID:\xC3\xBC" "BUNG-\xC3\xA4", "RECURRENCE-ID:20240611T100000",
             "DTSTART:20240611T150000", "SUMMARY:moved", "END:VEVENT",
             "BEGIN:VEVENT", "UID:\xC3\x84" "RGER-\xC3\x96", "RECURRENCE-ID:20240620T100000",
             "DTSTART:20240621T100000", "SUMMARY:moved plain", "END:VEVENT"}),
        June1, June30);
    EXPECT_EQ(startsAndNames(t), (QStringList{"2024-06-04 10:00 series", "2024-06-18 10:00 series",
                                "2024-06-11 15:00 moved", "2024-06-21 10:00 moved plain"}));
}

// Some calendar programs export a series twice without RECURRENCE-ID, an older
// and a newer copy: only the newer is shown, wherever it stands in the file.
struct CopiesCase {
    const char *what;
    std::vector<const char *> first, second; // the two copies' own lines
    const char *shown;                       // the summary of the copy shown
};

class OneSeriesPerUid : public ::testing::TestWithParam<CopiesCase> {};

TEST_P(OneSeriesPerUid, TheNewerCopyIsShown)
{
    const CopiesCase &c = GetParam();
    auto copy = [](const char *uid, const char *summary, const std::vector<const char *> &own) {
        QByteArrayList l{"BEGIN:VEVENT", QByteArray("UID:") + uid,
                                  "DTSTART:20240604T100000", "RRULE:FREQ=WEEKLY;COUNT=2",
                                  QByteArray("SUMMARY:") + summary};
        for (const char *o : own)
            l.push_back(o);
        l.push_back("END:VEVENT");
        return l.join("\r\n") + "\r\n";
    };
    const QByteArray text = "BEGIN:VCALENDAR\r\n" + copy("Series-1@example.org", "first", c.first)
        + copy("series-1@EXAMPLE.org", "second", c.second) + "END:VCALENDAR\r\n";
    const ListedTable t = tableOf(text, June1, June30);
    const QString shown = QString::fromUtf8(c.shown);
    EXPECT_EQ(startsAndNames(t), (QStringList{"2024-06-04 10:00 " + shown, "2024-06-11 10:00 " + shown}))
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Copies, OneSeriesPerUid,
    ::testing::Values(
        CopiesCase{"the higher SEQUENCE, first in the file", {"SEQUENCE:2", "DTSTAMP:20240101T000000Z"},
                   {"SEQUENCE:1", "DTSTAMP:20240301T000000Z"}, "first"},
        CopiesCase{"the higher SEQUENCE, second in the file", {"SEQUENCE:0"}, {"SEQUENCE:10"}, "second"},
        CopiesCase{"no SEQUENCE counts as 0", {"SEQUENCE:1"}, {}, "first"},
        CopiesCase{"the same SEQUENCE, the later DTSTAMP first in the file",
                   {"SEQUENCE:3", "DTSTAMP:20240301T000000Z"}, {"SEQUENCE:3", "DTSTAMP:20240201T235959Z"}, "first"},
        CopiesCase{"the same SEQUENCE, the later DTSTAMP second", {"DTSTAMP:20240301T000000Z"},
                   {"DTSTAMP:20240301T000001Z"}, "second"},
        CopiesCase{"the same SEQUENCE and DTSTAMP: the later in the file",
                   {"SEQUENCE:1", "DTSTAMP:20240301T000000Z"}, {"SEQUENCE:1", "DTSTAMP:20240301T000000Z"},
                   "second"},
        CopiesCase{"neither has either: the later in the file", {}, {}, "second"}));

TEST(OneSeriesPerUid, AnOverrideOfAnInstanceTheKeptCopyExcludesIsDropped)
{
    const ListedTable t = tableOf(
        ics({// overrides written for the older copy, before and after it
             "BEGIN:VEVENT", "UID:s", "RECURRENCE-ID:20240611T100000", "DTSTART:20240611T140000",
             "SUMMARY:moved, cancelled since", "END:VEVENT",
             "BEGIN:VEVENT", "UID:s", "SEQUENCE:1", "DTSTART:20240604T100000",
             "RRULE:FREQ=WEEKLY;COUNT=5", "SUMMARY:old", "EXDATE:20240625T100000", "END:VEVENT",
             // the newer copy excludes the 11th (a time) and the 18th (a date);
             // the older one's EXDATE of the 25th no longer counts
             "BEGIN:VEVENT", "UID:S", "SEQUENCE:2", "DTSTART:20240604T100000",
             "RRULE:FREQ=WEEKLY;COUNT=5", "SUMMARY:new",
             "EXDATE:20240611T100000", "EXDATE;VALUE=DATE:20240618", "END:VEVENT",
             "BEGIN:VEVENT", "UID:s", "RECURRENCE-ID:20240618T100000", "DTSTART:20240618T160000",
             "SUMMARY:retitled, cancelled since", "END:VEVENT",
             "BEGIN:VEVENT", "UID:s", "RECURRENCE-ID:20240625T100000", "DTSTART:20240625T120000",
             "SUMMARY:moved, kept", "END:VEVENT",
             // another series' EXDATE does not drop an override of this one
             "BEGIN:VEVENT", "UID:other", "DTSTART:20240604T100000", "RRULE:FREQ=WEEKLY;COUNT=1",
             "EXDATE:20240702T100000", "SUMMARY:other", "END:VEVENT",
             "BEGIN:VEVENT", "UID:s", "RECURRENCE-ID:20240702T100000", "DTSTART:20240628T100000",
             "SUMMARY:moved into June", "END:VEVENT"}),
        June1, June30);
    EXPECT_EQ(startsAndNames(t), (QStringList{"2024-06-04 10:00 new", "2024-06-25 12:00 moved, kept",
                                              "2024-06-04 10:00 other", "2024-06-28 10:00 moved into June"}));
}

TEST(OneSeriesPerUid, SingleCopiesAndCopiesInOtherZonesCountAlike)
{
    // An EXDATE in the series' own zone against an override given in UTC: the
    // same moment. Copies of a single event: one row.
    ScopedTz tz("Europe/Berlin");
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "UID:one", "DTSTART:20240607T090000Z", "SEQUENCE:4", "SUMMARY:single new",
             "END:VEVENT", "BEGIN:VEVENT", "UID:one", "DTSTART:20240606T090000Z", "SEQUENCE:3",
             "SUMMARY:single old", "END:VEVENT",
             "BEGIN:VEVENT", "UID:z", "DTSTART;TZID=America/New_York:20240604T100000",
             "RRULE:FREQ=WEEKLY;COUNT=3", "EXDATE;TZID=America/New_York:20240611T100000",
             "SUMMARY:series", "END:VEVENT",
             "BEGIN:VEVENT", "UID:z", "RECURRENCE-ID:20240611T140000Z", "DTSTART:20240612T140000Z",
             "SUMMARY:moved, cancelled since", "END:VEVENT"}),
        June1, June30);
    EXPECT_EQ(startsAndNames(t), (QStringList{"2024-06-07 11:00 single new", "2024-06-04 16:00 series",
                                              "2024-06-18 16:00 series"}));
}

TEST(Overrides, MovedOutOfTheRangeStillRemovesTheOccurrence)
{
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "UID:s", "DTSTART:20240604T100000", "RRULE:FREQ=WEEKLY;COUNT=4",
             "END:VEVENT", "BEGIN:VEVENT", "UID:s", "RECURRENCE-ID:20240611T100000",
             "DTSTART:20240715T100000", "SUMMARY:moved to July", "END:VEVENT"}),
        June1, June30);
    EXPECT_EQ(begins(t), (QStringList{"2024-06-04 10:00", "2024-06-18 10:00", "2024-06-25 10:00"}));
}

TEST(Overrides, WithoutUidNeverMatchAndNeverFail)
{
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:20240604T100000", "RRULE:FREQ=WEEKLY;COUNT=2",
             "END:VEVENT", "BEGIN:VEVENT", "RECURRENCE-ID:20240604T100000",
             "DTSTART:20240604T120000", "END:VEVENT"}),
        June1, June30);
    EXPECT_EQ(begins(t), (QStringList{"2024-06-04 10:00", "2024-06-11 10:00", "2024-06-04 12:00"}));
    EXPECT_EQ(t.skippedEvents, 0);
}

TEST(Overrides, AllDaySeriesWithADateOverride)
{
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "UID:d", "DTSTART;VALUE=DATE:20240603", "RRULE:FREQ=DAILY;COUNT=3",
             "END:VEVENT", "BEGIN:VEVENT", "UID:d", "RECURRENCE-ID;VALUE=DATE:20240604",
             "DTSTART;VALUE=DATE:20240604", "SUMMARY:changed", "END:VEVENT"}),
        June1, June30);
    EXPECT_EQ(startsAndNames(t), (QStringList{"2024-06-03 12:00 ", "2024-06-05 12:00 ", "2024-06-04 12:00 changed"}));
}

// Zones: the computer's zone is set by each test.
TEST(TimeZones, ValuesAreShownInLocalTime)
{
    ScopedTz tz("America/New_York");
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:20240615T140000Z", "DTEND:20240615T150000Z", "SUMMARY:utc",
             "END:VEVENT", "BEGIN:VEVENT", "DTSTART;TZID=Europe/Berlin:20240615T160000",
             "SUMMARY:iana", "END:VEVENT", "BEGIN:VEVENT",
             "DTSTART;TZID=\"W. Europe Standard Time\":20240615T160000", "SUMMARY:windows",
             "END:VEVENT", "BEGIN:VEVENT", "DTSTART;TZID=Mars/Olympus:20240615T160000",
             "SUMMARY:unknown", "END:VEVENT", "BEGIN:VEVENT", "DTSTART:20240615T160000",
             "SUMMARY:floating", "END:VEVENT", "BEGIN:VEVENT", "DTSTART;VALUE=DATE:20240615",
             "SUMMARY:date", "END:VEVENT"}),
        June1, June30);
    EXPECT_EQ(startsAndNames(t), (QStringList{"2024-06-15 10:00 utc", "2024-06-15 10:00 iana",
                                "2024-06-15 10:00 windows", "2024-06-15 16:00 unknown",
                                "2024-06-15 16:00 floating", "2024-06-15 12:00 date"}));
    EXPECT_EQ(t.rows[0][ColEnd], "2024-06-15 11:00");
}

TEST(TimeZones, SeriesExpandInTheirOwnZone)
{
    ScopedTz tz("America/New_York");
    // Berlin 10:00 on Mondays; New York changes to summer time on 10 March,
    // Berlin on 31 March.
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "UID:b", "DTSTART;TZID=Europe/Berlin:20240304T100000",
             "DTEND;TZID=Europe/Berlin:20240304T110000", "RRULE:FREQ=WEEKLY;COUNT=5",
             "EXDATE:20240318T090000Z", "END:VEVENT",
             "BEGIN:VEVENT", "UID:b", "RECURRENCE-ID:20240325T090000Z",
             "DTSTART;TZID=Europe/Berlin:20240325T120000", "SUMMARY:moved", "END:VEVENT"}),
        QDate(2024, 3, 1), QDate(2024, 4, 30));
    EXPECT_EQ(begins(t), (QStringList{"2024-03-04 04:00", "2024-03-11 05:00", "2024-04-01 04:00",
                                      "2024-03-25 07:00"}));
    EXPECT_EQ(t.rows[2][ColEnd], "2024-04-01 05:00");
}

TEST(TimeZones, UtcUntilIsComparedAsUtc)
{
    ScopedTz tz("Europe/Berlin");
    // 20:00 in New York is midnight UTC: the third start lies after UNTIL.
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART;TZID=America/New_York:20240603T200000",
             "RRULE:FREQ=DAILY;UNTIL=20240605T235959Z", "END:VEVENT"}),
        June1, June30);
    EXPECT_EQ(begins(t), (QStringList{"2024-06-04 02:00", "2024-06-05 02:00"}));
}

TEST(BadInput, AnUnreadableEventIsSkippedAndCounted)
{
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:20240230T100000", "SUMMARY:bad date", "END:VEVENT",
             "BEGIN:VEVENT", "DTSTART:20240603T100000", "SUMMARY:good", "END:VEVENT",
             "BEGIN:VEVENT", "DTSTART:20240604T100000", "RRULE:FREQ=WEEKLY;BYDAY=XX",
             "SUMMARY:bad rule", "END:VEVENT",
             "BEGIN:VEVENT", "DTSTART:20240605T100000", "DTEND:2024-06-05 25:00:00",
             "SUMMARY:bad end", "END:VEVENT",
             "BEGIN:VEVENT", "DTSTART:20240606T100000", "DURATION:P1Q", "SUMMARY:bad duration",
             "END:VEVENT",
             "BEGIN:VEVENT", "DTSTART:20240607T100000", "RRULE:FREQ=DAILY;BYMONTH=13", "SUMMARY:bad month",
             "END:VEVENT",
             "BEGIN:VEVENT", "DTSTART:20240608T100000", "EXDATE:2024060", "SUMMARY:bad exdate",
             "END:VEVENT",
             "BEGIN:VEVENT", "DTSTART:2024-06-09 10:00:00", "SUMMARY:sql form", "END:VEVENT"}),
        June1, June30);
    QStringList got;
    for (const QStringList &r : t.rows)
        got << r[ColSummary];
    EXPECT_EQ(got, (QStringList{"good", "sql form"}));
    EXPECT_EQ(t.skippedEvents, 6);
    EXPECT_EQ(skippedEventsMessage(6), "6 events of the calendar file could not be read and are not listed.");
}

TEST(BadInput, RulesThatFindNothingEndOrAreGivenUpAndTold)
{
    // From the year 1: 30 February never comes, nor the first day of the year
    // in February: both end at once. A week never holds five of the first
    // three days of a month, which no rule check tells: with COUNT its weeks
    // before the range are counted (none yields), and the range finds
    // nothing. With its one time at 23:59:60, which runs into the next day,
    // the weeks cannot be counted and the walk begins at DTSTART: it is given
    // up and the event counted.
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:00010101T100000", "RRULE:FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30",
             "SUMMARY:never", "END:VEVENT",
             "BEGIN:VEVENT", "DTSTART:00010101T100000", "RRULE:FREQ=DAILY;BYMONTH=2;BYYEARDAY=1",
             "SUMMARY:never either", "END:VEVENT",
             "BEGIN:VEVENT", "DTSTART:00010101T100000",
             "RRULE:FREQ=WEEKLY;COUNT=3;BYMONTHDAY=1,2,3;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYSETPOS=5",
             "SUMMARY:counted", "END:VEVENT",
             "BEGIN:VEVENT", "DTSTART:00010101T100000",
             "RRULE:FREQ=WEEKLY;COUNT=3;BYMONTHDAY=1,2,3;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYSETPOS=5;"
             "BYHOUR=23;BYMINUTE=59;BYSECOND=60",
             "SUMMARY:given up", "END:VEVENT",
             "BEGIN:VEVENT", "DTSTART:00010101T100000", "RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29",
             "SUMMARY:leap day", "END:VEVENT"}),
        QDate(2024, 1, 1), QDate(2024, 12, 31));
    EXPECT_EQ(startsAndNames(t), QStringList{"2024-02-29 10:00 leap day"});
    EXPECT_EQ(t.skippedEvents, 1);
    EXPECT_EQ(t.table.cutShortEvents, 1);
}

TEST(BadInput, TheMessageCountsTheRulesGivenUp)
{
    struct Case {
        int skipped, cutShort;
        const char *text;
    };
    const Case cases[] = {
        {1, 0, "1 event of the calendar file could not be read and is not listed."},
        {6, 0, "6 events of the calendar file could not be read and are not listed."},
        {1, 1, "1 event of the calendar file could not be read and is not listed. Of them, 1 has a "
               "recurrence rule that finds no date for too long a span and was given up."},
        {5, 2, "5 events of the calendar file could not be read and are not listed. Of them, 2 have "
               "a recurrence rule that finds no date for too long a span and were given up."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(skippedEventsMessage(c.skipped, c.cutShort), QString::fromLatin1(c.text));
}

TEST(BadInput, EndlessFastRulesStayBounded)
{
    // A rule of every second without an end, over the widest range: the import
    // must end, with or without its occurrences.
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:20240603T100000", "RRULE:FREQ=SECONDLY;INTERVAL=1",
             "END:VEVENT", "BEGIN:VEVENT", "DTSTART:20240603T100000", "SUMMARY:after",
             "END:VEVENT"}),
        QDate(2024, 6, 3), QDate(2024, 6, 3));
    ASSERT_FALSE(t.rows.empty());
    EXPECT_LE(t.rows.size(), 50401u);
    EXPECT_EQ(t.rows.back()[ColSummary], "after");
}

TEST(Rows, LineNumbersGrowPastFourDigits)
{
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:20240101T000000", "RRULE:FREQ=HOURLY;COUNT=10001", "END:VEVENT"}),
        QDate(2024, 1, 1), QDate(2025, 12, 31));
    ASSERT_EQ(t.rows.size(), 10001u);
    EXPECT_EQ(t.rows[0][ColLineNo], "0001");
    EXPECT_EQ(t.rows[9998][ColLineNo], "9999");
    EXPECT_EQ(t.rows[9999][ColLineNo], "10000");
}

TEST(Rerun, FollowsRangeAndZoneChangesOfTheSameCalendar)
{
    const auto cal = parseIcs(ics({"BEGIN:VEVENT", "DTSTART:20240603T100000Z",
                                   "RRULE:FREQ=WEEKLY;COUNT=4", "END:VEVENT"}));
    ImportOptions o;
    o.dateStyle = DateCellStyle::Fixed;
    o.from = June1;
    o.to = QDate(2024, 6, 12);
    ScopedTz berlin("Europe/Berlin");
    EXPECT_EQ(begins(listed(buildOccurrenceTable(cal, o))),
              (QStringList{"2024-06-03 12:00", "2024-06-10 12:00"}));
    o.colStatus = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}; // a view change, same range
    EXPECT_EQ(listed(buildOccurrenceTable(cal, o)).rows.size(), 2u);
    o.colStatus.clear();
    o.to = June30;
    EXPECT_EQ(listed(buildOccurrenceTable(cal, o)).rows.size(), 4u);
    {
        ScopedTz tokyo("Asia/Tokyo");
        EXPECT_EQ(begins(listed(buildOccurrenceTable(cal, o))).first(), "2024-06-03 19:00");
    }
}

TEST(BadInput, AnEventOfMillionsOfRowsCountsAsUnreadable)
{
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:20240101T000000", "RRULE:FREQ=MINUTELY", "SUMMARY:every minute",
             "END:VEVENT", "BEGIN:VEVENT", "DTSTART:20240603T100000", "SUMMARY:kept", "END:VEVENT"}),
        QDate(2024, 1, 1), QDate(2026, 12, 31));
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0][ColSummary], "kept");
    EXPECT_EQ(t.skippedEvents, 1);
}

TEST(Rerun, ReadsEachRuleOnceWithTheFile)
{
    const quint64 before = recurrence::rulesRead();
    const auto cal = parseIcs(ics({"BEGIN:VEVENT", "DTSTART:20240603T100000", "RRULE:FREQ=WEEKLY;COUNT=40",
                                   "END:VEVENT", "BEGIN:VEVENT", "DTSTART:20240604T100000",
                                   "RRULE:FREQ=DAILY;BYDAY=XX", "END:VEVENT"}));
    EXPECT_EQ(recurrence::rulesRead(), before + 2);
    int skipped = 0;
    EXPECT_EQ(collectOccurrences(*cal, June1, June30, &skipped).size(), 4u);
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(collectOccurrences(*cal, June1, QDate(2025, 12, 31), &skipped).size(), 40u);
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(recurrence::rulesRead(), before + 2);
}

TEST(BadInput, SeriesOverTheRowLimitStopAtTheLimit)
{
    // Twenty series of every minute without an end, over the widest range: each
    // is counted unreadable once it has passed the row limit, not after
    // expanding to the end of the range.
    QByteArray text = "BEGIN:VCALENDAR\r\n";
    for (int i = 0; i < 20; ++i)
        text += "BEGIN:VEVENT\r\nDTSTART:19040101T000000\r\nRRULE:FREQ=MINUTELY\r\nEND:VEVENT\r\n";
    text += "BEGIN:VEVENT\r\nDTSTART:20240603T100000\r\nSUMMARY:kept\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    int skipped = 0;
    const auto list = collectOccurrences(*parseIcs(text), QDate(1904, 1, 1), QDate(2099, 12, 31), &skipped);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(skipped, 20);
}

TEST(BadInput, OnceTheListIsFullNoSeriesIsExpandedAnyFurther)
{
    // Eight series of 999,999 minutes fill the list to its eight million; the
    // ninth, and every one after it, passes what is left and is counted
    // unreadable as soon as that is sure: a few days of steps each, not the
    // million of its COUNT. The event after them is still listed.
    QByteArray text = "BEGIN:VCALENDAR\r\n";
    const QByteArray series = "BEGIN:VEVENT\r\nDTSTART:20240101T000000\r\nRRULE:FREQ=MINUTELY;"
                              "COUNT=999999;BYHOUR=0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,"
                              "18,19,20,21,22,23\r\nEND:VEVENT\r\n";
    for (int i = 0; i < 28; ++i)
        text += series;
    text += "BEGIN:VEVENT\r\nDTSTART:20240603T100000\r\nSUMMARY:kept\r\nEND:VEVENT\r\n"
            "END:VCALENDAR\r\n";
    ScopedTz berlin("Europe/Berlin");
    int skipped = 0;
    qint64 steps = 0;
    const auto list = collectOccurrences(*parseIcs(text), QDate(1904, 1, 1), QDate(2099, 12, 31),
                                         &skipped, nullptr, &steps);
    EXPECT_EQ(list.size(), 8u * 999999u + 1u);
    EXPECT_EQ(skipped, 20);
    EXPECT_GE(steps, 8 * 999999);
    EXPECT_LT(steps, 8 * 999999 + 20 * 5 * 1440);
}

TEST(BadInput, AnExdateNeverEnlargesTheRoomOfAFullList)
{
    // The list is full after eight series; each later one, with EXDATEs of
    // whole days and of single times, may pass what is left by no more than
    // those can take away (a day's starts each), and is known to before its
    // walk. A series dropped gives its room back: the one after it fits.
    QByteArray text = "BEGIN:VCALENDAR\r\n";
    for (int i = 0; i < 7; ++i)
        text += "BEGIN:VEVENT\r\nDTSTART:20240101T000000\r\nRRULE:FREQ=MINUTELY;COUNT=1000000\r\nEND:VEVENT\r\n";
    // Past the cap of an event: dropped, and the next series takes its room.
    text += "BEGIN:VEVENT\r\nDTSTART:20240101T000000\r\nRRULE:FREQ=MINUTELY;COUNT=1500000\r\nEND:VEVENT\r\n";
    text += "BEGIN:VEVENT\r\nDTSTART:20240101T000000\r\nRRULE:FREQ=MINUTELY;COUNT=1000000\r\nEND:VEVENT\r\n";
    for (int i = 0; i < 30; ++i)
        text += "BEGIN:VEVENT\r\nDTSTART:19040101T000000\r\nRRULE:FREQ=MINUTELY;BYMONTHDAY=1,2,3,4,5,6,7,"
                "8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31\r\n"
                "EXDATE;VALUE=DATE:19040102,19040103\r\nEXDATE:19040104T000000\r\nEND:VEVENT\r\n";
    text += "BEGIN:VEVENT\r\nDTSTART:20240603T100000\r\nSUMMARY:kept\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    ScopedTz utc("UTC");
    int skipped = 0;
    qint64 steps = 0;
    const auto list = collectOccurrences(*parseIcs(text), QDate(1904, 1, 1), QDate(2099, 12, 31),
                                         &skipped, nullptr, &steps);
    EXPECT_EQ(list.size(), 8u * 1000000u + 1u);
    EXPECT_EQ(skipped, 31);
    EXPECT_LT(steps, 8 * 1000000 + 31 * 2 * 1440);
}

TEST(BadInput, ASeriesPastTheWorkBudgetIsGivenUpAndTheOthersListed)
{
    // Its one time, 23:59:60, runs into the next day, so its days before the
    // range cannot be counted: walked from the year 1 toward its COUNT, it
    // stops at the budget, is told as given up, and costs the others nothing.
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:00010101T000000",
             "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYHOUR=23;BYMINUTE=59;BYSECOND=60;COUNT=9999999",
             "SUMMARY:over budget", "END:VEVENT",
             "BEGIN:VEVENT", "DTSTART:00010101T100000", "RRULE:FREQ=DAILY;BYDAY=MO;COUNT=9999999",
             "SUMMARY:counted", "END:VEVENT"}),
        QDate(2024, 6, 1), QDate(2024, 6, 10));
    EXPECT_EQ(startsAndNames(t), (QStringList{"2024-06-03 10:00 counted", "2024-06-10 10:00 counted"}));
    EXPECT_EQ(t.skippedEvents, 1);
    EXPECT_EQ(t.table.cutShortEvents, 1);
}
