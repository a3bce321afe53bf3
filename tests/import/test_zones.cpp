// Time zones named by TZID: the zone database's names, a calendar's own
// VTIMEZONE blocks for the names it does not know, and names that are neither.
#include "ImportFixture.h"
#include "core/ics/ZoneTable.h"
#include "core/recurrence/RuleReader.h"

#include <gtest/gtest.h>

static const QDate Jan1(2024, 1, 1), Dec31(2024, 12, 31);

TEST(ZoneNames, OnlyNamesTheDatabaseListsAreZones)
{
    // Zone and link names of tzdata, Windows names, and Qt's own offset names.
    for (const char *listed : {"Europe/Berlin", "Asia/Kolkata", "UTC", "US/Eastern", "Asia/Calcutta",
                               "W. Europe Standard Time", "India Standard Time", "UTC+05:30"})
        EXPECT_NE(ZoneTable::forTzid(QString::fromLatin1(listed)), nullptr) << listed;
    // Paths lead to zone files (or to the standard input, or to a FIFO that
    // never ends) but are no names of the database.
    for (const char *path : {"../../proc/self/fd/0", "/usr/share/zoneinfo/Asia/Tokyo",
                             "../zoneinfo/Asia/Tokyo", "Asia/../Asia/Tokyo", "/etc/localtime",
                             "localtime", "", "Mars/Olympus"})
        EXPECT_EQ(ZoneTable::forTzid(QString::fromLatin1(path)), nullptr) << path;
}

TEST(ZoneNames, APathAsTzidIsFloating)
{
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART;TZID=/usr/share/zoneinfo/Asia/Tokyo:20240615T160000",
             "SUMMARY:absolute", "END:VEVENT", "BEGIN:VEVENT",
             "DTSTART;TZID=../../../../../../../../usr/share/zoneinfo/Asia/Tokyo:20240615T160000",
             "SUMMARY:relative", "END:VEVENT"}),
        Jan1, Dec31);
    EXPECT_EQ(startsAndNames(t), (QStringList{"2024-06-15 16:00 absolute", "2024-06-15 16:00 relative"}));
}

// A zone as Outlook writes it for a name of its own: five hours behind UTC,
// four in summer (second Sunday of March to first Sunday of November).
static const char *const kCustomZone[] = {
    "BEGIN:VTIMEZONE", "TZID:Customized Time Zone", "BEGIN:STANDARD", "DTSTART:16010101T020000",
    "TZOFFSETFROM:-0400", "TZOFFSETTO:-0500", "RRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=11",
    "END:STANDARD", "BEGIN:DAYLIGHT", "DTSTART:16010101T020000", "TZOFFSETFROM:-0500",
    "TZOFFSETTO:-0400", "RRULE:FREQ=YEARLY;BYDAY=2SU;BYMONTH=3", "END:DAYLIGHT", "END:VTIMEZONE"};

static QByteArray withCustomZone(std::initializer_list<const char *> events, bool zoneFirst = true)
{
    QByteArray zone, rest;
    for (const char *l : kCustomZone)
        zone += QByteArray(l) + "\r\n";
    for (const char *l : events)
        rest += QByteArray(l) + "\r\n";
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + (zoneFirst ? zone + rest : rest + zone)
        + "END:VCALENDAR\r\n";
}

TEST(CalendarZones, UnknownNameTakesTheOffsetsAndRulesOfItsBlock)
{
    // Berlin is six hours ahead, but five in the weeks the two summer times
    // begin on different Sundays.
    const std::initializer_list<const char *> events = {
        "BEGIN:VEVENT", "DTSTART;TZID=Customized Time Zone:20240110T100000", "SUMMARY:winter",
        "END:VEVENT", "BEGIN:VEVENT", "DTSTART;TZID=Customized Time Zone:20240320T100000",
        "SUMMARY:between", "END:VEVENT", "BEGIN:VEVENT",
        "DTSTART;TZID=\"Customized Time Zone\":20240610T100000", "SUMMARY:summer", "END:VEVENT"};
    const QStringList expected{"2024-01-10 16:00 winter", "2024-03-20 15:00 between",
                               "2024-06-10 16:00 summer"};
    EXPECT_EQ(startsAndNames(tableOf(withCustomZone(events), Jan1, Dec31)), expected);
    // A block after the events that name it counts all the same.
    EXPECT_EQ(startsAndNames(tableOf(withCustomZone(events, false), Jan1, Dec31)), expected);
}

TEST(CalendarZones, BlockLinesWrittenOtherwiseGiveTheSameZone)
{
    // One line of the block as other calendar programs write it: a rule ended by
    // ";" or carrying a part of the writer's own, a parameter whose quoted value
    // holds a ":".
    const struct {
        const char *line, *writtenAs;
    } variants[] = {
        {"RRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=11", "RRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=11;"},
        {"RRULE:FREQ=YEARLY;BYDAY=2SU;BYMONTH=3", "RRULE:FREQ=YEARLY;BYDAY=2SU;BYMONTH=3;X-EVOLUTION-ENDDATE=20991231T000000Z"},
        {"TZID:Customized Time Zone", "TZID;X-NOTE=\"from: Outlook\":Customized Time Zone"},
    };
    for (const auto &v : variants) {
        QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
        for (const char *l : kCustomZone)
            text += QByteArray(qstrcmp(l, v.line) == 0 ? v.writtenAs : l) + "\r\n";
        for (const char *l : {"BEGIN:VEVENT", "DTSTART;TZID=Customized Time Zone:20240110T100000",
                              "SUMMARY:winter", "END:VEVENT", "BEGIN:VEVENT",
                              "DTSTART;TZID=Customized Time Zone:20240320T100000", "SUMMARY:between",
                              "END:VEVENT", "BEGIN:VEVENT",
                              "DTSTART;TZID=Customized Time Zone:20241105T100000", "SUMMARY:autumn",
                              "END:VEVENT"})
            text += QByteArray(l) + "\r\n";
        text += "END:VCALENDAR\r\n";
        EXPECT_EQ(startsAndNames(tableOf(text, Jan1, Dec31)),
                  (QStringList{"2024-01-10 16:00 winter", "2024-03-20 15:00 between",
                               "2024-11-05 16:00 autumn"}))
            << v.writtenAs;
    }
}

TEST(CalendarZones, SeriesFollowTheBlocksRulesAndDurationsAreExactTime)
{
    // Weekly at 10:00 in that zone, over its change to summer time on 10 March;
    // 90 minutes long by DURATION, the block coming after the event.
    const ListedTable t = tableOf(
        withCustomZone({"BEGIN:VEVENT", "DTSTART;TZID=Customized Time Zone:20240303T100000",
                        "DURATION:PT1H30M", "RRULE:FREQ=WEEKLY;COUNT=2", "SUMMARY:w", "END:VEVENT"},
                       false),
        Jan1, Dec31);
    EXPECT_EQ(begins(t), (QStringList{"2024-03-03 16:00", "2024-03-10 15:00"}));
    for (const QStringList &r : t.rows)
        EXPECT_EQ(r[ColHours], "1.50");
}

TEST(CalendarZones, FixedOffsetAndRdateRules)
{
    ScopedTz tz("UTC");
    const ListedTable t = tableOf(
        ics({"BEGIN:VTIMEZONE", "TZID:(UTC+05:30) Chennai\\, Kolkata\\, Mumbai\\, New Delhi",
             "BEGIN:STANDARD", "DTSTART:16010101T000000", "TZOFFSETFROM:+0530", "TZOFFSETTO:+0530",
             "END:STANDARD", "END:VTIMEZONE",
             "BEGIN:VTIMEZONE", "TZID:Old Rules", "BEGIN:STANDARD", "DTSTART:19700101T000000",
             "TZOFFSETFROM:+0100", "TZOFFSETTO:+0100", "END:STANDARD", "BEGIN:DAYLIGHT",
             "DTSTART:20240331T020000", "RDATE:20250330T020000", "TZOFFSETFROM:+0100",
             "TZOFFSETTO:+0200", "END:DAYLIGHT", "BEGIN:STANDARD", "DTSTART:20241027T030000",
             "TZOFFSETFROM:+0200", "TZOFFSETTO:+0100", "END:STANDARD", "END:VTIMEZONE",
             "BEGIN:VEVENT",
             "DTSTART;TZID=\"(UTC+05:30) Chennai, Kolkata, Mumbai, New Delhi\":20240615T100000",
             "SUMMARY:india", "END:VEVENT",
             "BEGIN:VEVENT", "DTSTART;TZID=Old Rules:20240615T100000", "SUMMARY:summer 2024",
             "END:VEVENT", "BEGIN:VEVENT", "DTSTART;TZID=Old Rules:20241115T100000",
             "SUMMARY:winter", "END:VEVENT", "BEGIN:VEVENT",
             "DTSTART;TZID=Old Rules:20250615T100000", "SUMMARY:summer 2025", "END:VEVENT"}),
        Jan1, QDate(2025, 12, 31));
    EXPECT_EQ(startsAndNames(t), (QStringList{"2024-06-15 04:30 india", "2024-06-15 08:00 summer 2024",
                                              "2024-11-15 09:00 winter",
                                              "2025-06-15 08:00 summer 2025"}));
}

TEST(CalendarZones, KnownNamesKeepTheDatabaseAndUndefinedNamesFloat)
{
    // A block that redefines a zone of the database changes nothing.
    const ListedTable t = tableOf(
        ics({"BEGIN:VTIMEZONE", "TZID:America/New_York", "BEGIN:STANDARD", "DTSTART:19700101T000000",
             "TZOFFSETFROM:+0000", "TZOFFSETTO:+0000", "END:STANDARD", "END:VTIMEZONE",
             "BEGIN:VEVENT", "DTSTART;TZID=America/New_York:20240615T100000", "SUMMARY:database",
             "END:VEVENT", "BEGIN:VEVENT", "DTSTART;TZID=Nowhere:20240615T100000",
             "DTEND;TZID=Nowhere:20240615T110000", "SUMMARY:floating", "END:VEVENT",
             "BEGIN:VEVENT", "DTSTART;TZID=Nowhere:20240616T100000", "DURATION:PT2H",
             "SUMMARY:floating too", "END:VEVENT"}),
        Jan1, Dec31);
    EXPECT_EQ(startsAndNames(t), (QStringList{"2024-06-15 16:00 database", "2024-06-15 10:00 floating",
                                              "2024-06-16 10:00 floating too"}));
    EXPECT_EQ(t.rows[2][ColEnd], "2024-06-16 12:00");
}

TEST(CalendarZones, ABlockLeftOpenDoesNotSwallowTheEvents)
{
    const ListedTable t = tableOf(
        ics({"BEGIN:VTIMEZONE", "TZID:Open", "BEGIN:STANDARD", "DTSTART:19700101T000000",
             "TZOFFSETFROM:+0300", "TZOFFSETTO:+0300", "BEGIN:VEVENT",
             "DTSTART;TZID=Open:20240615T100000", "SUMMARY:kept", "END:VEVENT"}),
        Jan1, Dec31);
    EXPECT_EQ(startsAndNames(t), (QStringList{"2024-06-15 09:00 kept"}));
}

TEST(CalendarZones, OnlyZonesEventsNameAreWorkedOutFromTheirFirstYear)
{
    // Rules from the year 1 that change the offset twice a day: +03:00 from
    // midnight, +04:00 from noon. Worked out from the year 1 and cut at the
    // limit of kept changes, they would end centuries before the event.
    auto zone = [](const char *name) {
        return QByteArray("BEGIN:VTIMEZONE\r\nTZID:") + name
               + "\r\nBEGIN:STANDARD\r\nDTSTART:00010101T000000\r\nTZOFFSETFROM:+0400\r\n"
                 "TZOFFSETTO:+0300\r\nRRULE:FREQ=YEARLY;BYDAY=MO,TU,WE,TH,FR,SA,SU\r\n"
                 "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:00010101T120000\r\n"
                 "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0400\r\n"
                 "RRULE:FREQ=YEARLY;BYMONTHDAY=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,"
                 "20,21,22,23,24,25,26,27,28,29,30,31\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    };
    ScopedTz tz("UTC");
    const QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + zone("Unused A") + zone("Twice Daily")
                            + zone("Unused B")
                            + "BEGIN:VEVENT\r\nDTSTART;TZID=Twice Daily:20240615T100000\r\n"
                              "SUMMARY:morning\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\n"
                              "DTSTART;TZID=Twice Daily:20240615T140000\r\nSUMMARY:afternoon\r\n"
                              "END:VEVENT\r\nEND:VCALENDAR\r\n";
    const quint64 before = parseRrule::rulesRead();
    const ListedTable t = tableOf(text, Jan1, Dec31);
    EXPECT_EQ(startsAndNames(t), (QStringList{"2024-06-15 07:00 morning", "2024-06-15 10:00 afternoon"}));
    // The two rules of the zone the events name; the others are never read.
    EXPECT_EQ(parseRrule::rulesRead() - before, 2u);
}
