// A series as its calendar gives it: RDATEs and several rules, EXDATEs and
// overrides that name one instance of an hour that occurs twice, nominal and
// exact durations, series of dates as desktop programs write them, overrides
// for the later instances and overrides written twice. Each calendar is read
// with the computer in three zones; the values that meet a change of offset
// are written in terms of that zone's own changes.
#include "ImportFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace {

// The changes of offset of a computer zone in 2024.
struct ComputerZone {
    const char *name;
    QDate fallBack;       // the day an hour occurs twice
    int repeatedHour;     // the local hour that occurs twice
    const char *firstUtc; // the first of them, in UTC
    const char *secondUtc;
    QDate springEve;      // the day before the hour that is left out
};

const ComputerZone kZones[] = {
    {"Europe/Berlin", QDate(2024, 10, 27), 2, "20241027T000000Z", "20241027T010000Z", QDate(2024, 3, 30)},
    {"America/New_York", QDate(2024, 11, 3), 1, "20241103T050000Z", "20241103T060000Z", QDate(2024, 3, 9)},
    {"Australia/Sydney", QDate(2024, 4, 7), 2, "20240406T150000Z", "20240406T160000Z", QDate(2024, 10, 5)},
};

// The placeholders of a case in a zone: {Z} the zone, {F} the day of the
// repeated hour, {f0} {f7} {f14} that day and a week and two later as shown,
// {H} the repeated hour and {h} the one after, {U1} {U2} the repeated hour's
// two instants, {S} the eve of the change to summer time, {s0}..{s3} it and
// the days after as shown.
std::string filled(std::string text, const ComputerZone &z)
{
    auto two = [](int n) { return QString::asprintf("%02d", n).toStdString(); };
    auto shown = [](QDate d) { return d.toString(u"yyyy-MM-dd").toStdString(); };
    const std::map<std::string, std::string> values = {
        {"{Z}", z.name},
        {"{F}", z.fallBack.toString(u"yyyyMMdd").toStdString()},
        {"{f0}", shown(z.fallBack)},
        {"{f7}", shown(z.fallBack.addDays(7))},
        {"{f14}", shown(z.fallBack.addDays(14))},
        {"{H}", two(z.repeatedHour)},
        {"{h}", two(z.repeatedHour + 1)},
        {"{U1}", z.firstUtc},
        {"{U2}", z.secondUtc},
        {"{S}", z.springEve.toString(u"yyyyMMdd").toStdString()},
        {"{s0}", shown(z.springEve)},
        {"{s1}", shown(z.springEve.addDays(1))},
        {"{s2}", shown(z.springEve.addDays(2))},
        {"{s3}", shown(z.springEve.addDays(3))},
    };
    for (const auto &[key, value] : values)
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
            text.replace(at, key.size(), value);
    return text;
}

struct DataCase {
    const char *name;
    std::vector<const char *> lines;
    // "Begin | End | Hours | Summary" of each row, in the list's order.
    std::vector<const char *> rows;
};

const DataCase kCases[] = {
    {"ExdateAndOverrideNameOneOfTheRepeatedHour",
     {"BEGIN:VEVENT", "UID:ex", "DTSTART:{U1}", "RRULE:FREQ=HOURLY;COUNT=3", "EXDATE:{U2}",
      "SUMMARY:ex", "END:VEVENT",
      "BEGIN:VEVENT", "UID:ov", "DTSTART:{U1}", "RRULE:FREQ=HOURLY;COUNT=3", "SUMMARY:series",
      "END:VEVENT",
      "BEGIN:VEVENT", "UID:ov", "RECURRENCE-ID:{U1}", "DTSTART;TZID={Z}:{F}T120000",
      "SUMMARY:moved", "END:VEVENT"},
     {"{f0} {H}:00 |  |  | ex", "{f0} {h}:00 |  |  | ex",
      "{f0} {H}:00 |  |  | series", "{f0} {h}:00 |  |  | series",
      "{f0} 12:00 |  |  | moved"}},
    {"DaysOfADurationAreNominalInEveryInstance",
     {"BEGIN:VEVENT", "DTSTART;TZID={Z}:{S}T100000", "DURATION:P1D",
      "RRULE:FREQ=DAILY;COUNT=3", "SUMMARY:day", "END:VEVENT",
      "BEGIN:VEVENT", "DTSTART;TZID={Z}:{S}T100000", "DURATION:PT24H",
      "RRULE:FREQ=DAILY;COUNT=2", "SUMMARY:hours", "END:VEVENT"},
     {"{s0} 10:00 | {s1} 10:00 | 23.00 | day", "{s1} 10:00 | {s2} 10:00 | 24.00 | day",
      "{s2} 10:00 | {s3} 10:00 | 24.00 | day",
      "{s0} 10:00 | {s1} 11:00 | 24.00 | hours", "{s1} 10:00 | {s2} 10:00 | 24.00 | hours"}},
    {"ADurationEndingInTheRepeatedHourKeepsItsLength",
     {"BEGIN:VEVENT", "DTSTART;TZID={Z}:{F}T{H}1500", "DURATION:PT1H",
      "RRULE:FREQ=WEEKLY;COUNT=3", "SUMMARY:weekly", "END:VEVENT"},
     {"{f0} {H}:15 | {f0} {H}:15 | 1.00 | weekly", "{f7} {H}:15 | {f7} {h}:15 | 1.00 | weekly",
      "{f14} {H}:15 | {f14} {h}:15 | 1.00 | weekly"}},
    {"SeriesOfDatesMatchUntilAndOverridesByTheirDate",
     {"BEGIN:VEVENT", "UID:u", "DTSTART;VALUE=DATE:20240301",
      "RRULE:FREQ=DAILY;UNTIL=20240305T000000Z", "SUMMARY:until", "END:VEVENT",
      "BEGIN:VEVENT", "UID:o", "DTSTART;VALUE=DATE:20200415", "DTEND;VALUE=DATE:20200416",
      "RRULE:FREQ=DAILY;UNTIL=20200416T230000Z", "SUMMARY:outlook", "END:VEVENT",
      "BEGIN:VEVENT", "UID:o", "RECURRENCE-ID;TZID=GMT Standard Time:20200416T000000",
      "DTSTART;VALUE=DATE:20200420", "DTEND;VALUE=DATE:20200421", "SUMMARY:moved", "END:VEVENT"},
     {"2024-03-01 12:00 |  |  | until", "2024-03-02 12:00 |  |  | until",
      "2024-03-03 12:00 |  |  | until", "2024-03-04 12:00 |  |  | until",
      "2024-03-05 12:00 |  |  | until",
      "2020-04-15 12:00 | 2020-04-16 12:00 | 24.00 | outlook",
      "2020-04-20 12:00 | 2020-04-21 12:00 | 24.00 | moved"}},
    {"RdatesAndEveryRuleLessTheExdates",
     {"BEGIN:VEVENT", "DTSTART;TZID={Z}:20240103T090000", "DTEND;TZID={Z}:20240103T100000",
      "RRULE:FREQ=WEEKLY;COUNT=2", "RRULE:FREQ=MONTHLY;COUNT=2",
      "RDATE;TZID={Z}:20240105T090000,20240117T090000", "RDATE;VALUE=DATE:20240120",
      "RDATE;VALUE=PERIOD;TZID={Z}:20240112T140000/20240112T170000,20240113T080000/PT30M",
      "EXDATE;TZID={Z}:20240117T090000", "SUMMARY:set", "END:VEVENT",
      "BEGIN:VEVENT", "DTSTART;TZID={Z}:20240201T080000", "RDATE;TZID={Z}:20240202T080000",
      "SUMMARY:dates", "END:VEVENT"},
     {"2024-01-03 09:00 | 2024-01-03 10:00 | 1.00 | set",
      "2024-01-05 09:00 | 2024-01-05 10:00 | 1.00 | set",
      "2024-01-10 09:00 | 2024-01-10 10:00 | 1.00 | set",
      "2024-01-12 14:00 | 2024-01-12 17:00 | 3.00 | set",
      "2024-01-13 08:00 | 2024-01-13 08:30 | 0.50 | set",
      "2024-01-20 12:00 | 2024-01-20 13:00 | 1.00 | set",
      "2024-02-03 09:00 | 2024-02-03 10:00 | 1.00 | set",
      "2024-02-01 08:00 |  |  | dates", "2024-02-02 08:00 |  |  | dates"}},
    {"AnOverrideForThisAndTheFutureChangesTheLaterInstances",
     {"BEGIN:VEVENT", "UID:s", "DTSTART;TZID={Z}:20240101T090000", "DTEND;TZID={Z}:20240101T100000",
      "RRULE:FREQ=DAILY;COUNT=5", "SUMMARY:old", "END:VEVENT",
      "BEGIN:VEVENT", "UID:s", "RECURRENCE-ID;RANGE=THISANDFUTURE;TZID={Z}:20240103T090000",
      "DTSTART;TZID={Z}:20240103T110000", "DTEND;TZID={Z}:20240103T113000", "SUMMARY:new",
      "END:VEVENT"},
     {"2024-01-01 09:00 | 2024-01-01 10:00 | 1.00 | old",
      "2024-01-02 09:00 | 2024-01-02 10:00 | 1.00 | old",
      "2024-01-04 11:00 | 2024-01-04 11:30 | 0.50 | new",
      "2024-01-05 11:00 | 2024-01-05 11:30 | 0.50 | new",
      "2024-01-03 11:00 | 2024-01-03 11:30 | 0.50 | new"}},
    {"AnOverrideWrittenTwiceIsListedOnce",
     {"BEGIN:VEVENT", "UID:t", "DTSTART;TZID={Z}:20240101T090000", "RRULE:FREQ=DAILY;COUNT=3",
      "SUMMARY:series", "END:VEVENT",
      "BEGIN:VEVENT", "UID:t", "RECURRENCE-ID;TZID={Z}:20240102T090000", "SEQUENCE:2",
      "DTSTART;TZID={Z}:20240102T110000", "SUMMARY:newer", "END:VEVENT",
      "BEGIN:VEVENT", "UID:t", "RECURRENCE-ID;TZID={Z}:20240102T090000", "SEQUENCE:1",
      "DTSTART;TZID={Z}:20240102T100000", "SUMMARY:older", "END:VEVENT",
      "BEGIN:VEVENT", "UID:t", "RECURRENCE-ID;TZID={Z}:20240103T090000",
      "DTSTART;TZID={Z}:20240103T100000", "SUMMARY:first", "END:VEVENT",
      "BEGIN:VEVENT", "UID:t", "RECURRENCE-ID;TZID={Z}:20240103T090000",
      "DTSTART;TZID={Z}:20240103T110000", "SUMMARY:second", "END:VEVENT"},
     {"2024-01-01 09:00 |  |  | series", "2024-01-02 11:00 |  |  | newer",
      "2024-01-03 11:00 |  |  | second"}},
    {"TimesOfDayAreNotUsedInASeriesOfDates",
     {"BEGIN:VEVENT", "DTSTART;VALUE=DATE:20240301", "RRULE:FREQ=DAILY;BYHOUR=9,17;COUNT=4",
      "SUMMARY:days", "END:VEVENT"},
     {"2024-03-01 12:00 |  |  | days", "2024-03-02 12:00 |  |  | days",
      "2024-03-03 12:00 |  |  | days", "2024-03-04 12:00 |  |  | days"}},
};

void PrintTo(const ComputerZone &z, std::ostream *os) { *os << z.name; }
void PrintTo(const DataCase &c, std::ostream *os) { *os << c.name; }

class SeriesData : public ::testing::TestWithParam<std::tuple<ComputerZone, DataCase>> {};

TEST_P(SeriesData, ListsTheExpectedRows)
{
    const auto &[zone, c] = GetParam();
    ScopedTz tz(zone.name);
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n";
    for (const char *l : c.lines)
        text += QByteArray::fromStdString(filled(l, zone)) + "\r\n";
    text += "END:VCALENDAR\r\n";
    const ListedTable t = tableOf(text, QDate(2019, 1, 1), QDate(2025, 12, 31));
    QStringList got, want;
    for (const QStringList &r : t.rows)
        got << r.value(ColBegin) + " | " + r.value(ColEnd) + " | " + r.value(ColHours) + " | "
                + r.value(ColSummary);
    for (const char *r : c.rows)
        want << QString::fromStdString(filled(r, zone));
    EXPECT_EQ(got, want);
    EXPECT_EQ(t.skippedEvents, 0);
}

INSTANTIATE_TEST_SUITE_P(
    InThreeZones, SeriesData, ::testing::Combine(::testing::ValuesIn(kZones), ::testing::ValuesIn(kCases)),
    [](const ::testing::TestParamInfo<std::tuple<ComputerZone, DataCase>> &p) {
        std::string zone = std::get<0>(p.param).name;
        zone = zone.substr(zone.find('/') + 1);
        return zone + "_" + std::get<1>(p.param).name;
    });

} // namespace

namespace {

// An RDATE that cannot be read makes its event unreadable, as a bad EXDATE
// does: it is counted, and the other events are listed.
TEST(SeriesDataBadInput, AnUnreadableRdateIsCountedAndTheRestListed)
{
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:20240101T090000Z", "RDATE:next week", "SUMMARY:a", "END:VEVENT",
             "BEGIN:VEVENT", "DTSTART:20240101T090000Z",
             "RDATE;VALUE=PERIOD:20240102T090000Z/PX", "SUMMARY:b", "END:VEVENT",
             "BEGIN:VEVENT", "DTSTART:20240101T090000Z", "RDATE:20240103T090000Z,,",
             "SUMMARY:c", "END:VEVENT"}),
        QDate(2024, 1, 1), QDate(2024, 1, 31));
    EXPECT_EQ(t.skippedEvents, 2);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0][ColSummary], "c");
    EXPECT_EQ(t.rows[1][ColSummary], "c");
}

} // namespace
