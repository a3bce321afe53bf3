// Time zones named by TZID: the zone database's names, a calendar's own
// VTIMEZONE blocks for the names it does not know, and names that are neither.
#include "ImportFixture.h"
#include "core/ics/ZoneRule.h"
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
    const quint64 before = recurrence::rulesRead();
    const ListedTable t = tableOf(text, Jan1, Dec31);
    EXPECT_EQ(startsAndNames(t), (QStringList{"2024-06-15 07:00 morning", "2024-06-15 10:00 afternoon"}));
    // The two rules of the zone the events name; the others are never read.
    EXPECT_EQ(recurrence::rulesRead() - before, 2u);
}

// ---- Every era: zone files list their changes up to 2037, and a wall time can
// occur twice or not at all.

/// Each event's begin as the list shows it with the computer's zone at UTC.
static QStringList utcBegins(std::initializer_list<std::pair<const char *, const char *>> events,
                             const QByteArray &zones = {})
{
    ScopedTz tz("UTC");
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + zones;
    for (const auto &[tzid, wall] : events)
        text += QByteArray("BEGIN:VEVENT\r\nDTSTART;TZID=") + tzid + ":" + wall
                + "\r\nSUMMARY:" + tzid + "\r\nEND:VEVENT\r\n";
    text += "END:VCALENDAR\r\n";
    return startsAndNames(tableOf(text, QDate(1901, 1, 1), QDate(2099, 12, 31)));
}

TEST(SystemZones, DaylightSavingTimeHoldsAfter2037)
{
    EXPECT_EQ(utcBegins({{"America/New_York", "20500701T090000"},
                         {"Europe/Berlin", "20500701T090000"},
                         {"Europe/London", "20700701T090000"},
                         {"Australia/Sydney", "20500701T090000"},
                         {"Australia/Sydney", "20500115T090000"},
                         {"America/Santiago", "20600701T090000"},
                         {"Europe/Dublin", "20900101T090000"}}),
              (QStringList{"2050-07-01 13:00 America/New_York", "2050-07-01 07:00 Europe/Berlin",
                           "2070-07-01 08:00 Europe/London", "2050-06-30 23:00 Australia/Sydney",
                           "2050-01-14 22:00 Australia/Sydney", "2060-07-01 13:00 America/Santiago",
                           "2090-01-01 09:00 Europe/Dublin"}));
    // A yearly series across 2037 keeps its instant.
    ScopedTz tz("UTC");
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART;TZID=America/New_York:20370701T090000",
             "RRULE:FREQ=YEARLY;COUNT=3", "SUMMARY:s", "END:VEVENT"}),
        QDate(2037, 1, 1), QDate(2039, 12, 31));
    EXPECT_EQ(begins(t), (QStringList{"2037-07-01 13:00", "2038-07-01 13:00", "2039-07-01 13:00"}));
}

TEST(SystemZones, AWallTimeThatOccursTwiceIsItsFirstAndOneInAGapTakesTheOffsetBefore)
{
    EXPECT_EQ(utcBegins({{"Europe/Berlin", "20251026T023000"},
                         {"Europe/London", "20251026T013000"},
                         {"Europe/Moscow", "20101031T023000"},
                         {"Australia/Sydney", "20250406T023000"},
                         {"America/New_York", "20251102T013000"},
                         {"America/Los_Angeles", "20251102T013000"},
                         {"Europe/Berlin", "20501030T023000"},
                         {"Europe/Berlin", "20250330T023000"},
                         {"America/New_York", "20250309T023000"}}),
              (QStringList{"2025-10-26 00:30 Europe/Berlin", "2025-10-26 00:30 Europe/London",
                           "2010-10-30 22:30 Europe/Moscow", "2025-04-05 15:30 Australia/Sydney",
                           "2025-11-02 05:30 America/New_York", "2025-11-02 08:30 America/Los_Angeles",
                           "2050-10-30 00:30 Europe/Berlin", "2025-03-30 01:30 Europe/Berlin",
                           "2025-03-09 07:30 America/New_York"}));
}

TEST(CalendarZones, OverlapsGapsAndYearsAfter2037OfACalendarsOwnZone)
{
    const QByteArray zone =
        "BEGIN:VTIMEZONE\r\nTZID:Mitteleuropa\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\n"
        "TZOFFSETTO:+0200\r\nDTSTART:19810329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
        "END:DAYLIGHT\r\nBEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
        "DTSTART:19961027T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
        "END:VTIMEZONE\r\n";
    EXPECT_EQ(utcBegins({{"Mitteleuropa", "20251026T023000"},
                         {"Mitteleuropa", "20251026T033000"},
                         {"Mitteleuropa", "20250330T023000"},
                         {"Mitteleuropa", "20700701T090000"},
                         {"Mitteleuropa", "20701026T023000"}},
                        zone),
              (QStringList{"2025-10-26 00:30 Mitteleuropa", "2025-10-26 02:30 Mitteleuropa",
                           "2025-03-30 01:30 Mitteleuropa", "2070-07-01 07:00 Mitteleuropa",
                           "2070-10-26 00:30 Mitteleuropa"}));
    // West of Greenwich (the Outlook zone above): the first of the two 01:30.
    EXPECT_EQ(utcBegins({{"Customized Time Zone", "20241103T013000"},
                         {"Customized Time Zone", "20500701T090000"}},
                        withCustomZone({}).replace("END:VCALENDAR\r\n", "")
                            .replace("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n", "")),
              (QStringList{"2024-11-03 05:30 Customized Time Zone",
                           "2050-07-01 13:00 Customized Time Zone"}));
}

TEST(ZoneRules, TheFooterRuleGivesTheChangesOfAYear)
{
    // Footers of the system's zone files: a negative daylight saving time
    // (Dublin), times of day below zero (Nuuk) and at 24:00 (Santiago), the
    // south, a zone without changes, and the day forms J and n.
    const struct {
        const char *rule;
        int year;
        std::vector<std::pair<const char *, int>> changes; // UTC, offset after
    } rows[] = {
        {"IST-1GMT0,M10.5.0,M3.5.0/1", 2050, {{"2050-03-27 01:00", 3600}, {"2050-10-30 01:00", 0}}},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", 2050,
         {{"2050-03-27 01:00", -3600}, {"2050-10-30 01:00", -7200}}},
        {"<-04>4<-03>,M9.1.6/24,M4.1.6/24", 2050,
         {{"2050-04-03 03:00", -14400}, {"2050-09-04 04:00", -10800}}},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 2050,
         {{"2050-04-02 16:00", 36000}, {"2050-10-01 16:00", 39600}}},
        {"EST5EDT,M3.2.0,M11.1.0", 2038, {{"2038-03-14 07:00", -14400}, {"2038-11-07 06:00", -18000}}},
        {"<+0330>-3:30", 2050, {}},
        // J60 is 1 March in every year (29 February is never counted); day 59
        // counted from 0 is 29 February in a leap year.
        {"XST-2XDT,J60/0,300/0", 2048, {{"2048-02-29 22:00", 10800}, {"2048-10-26 21:00", 7200}}},
        {"XST-2XDT,59/0,300/0", 2048, {{"2048-02-28 22:00", 10800}, {"2048-10-26 21:00", 7200}}},
    };
    for (const auto &r : rows) {
        const std::optional<ZoneRule> rule = ZoneRule::parse(r.rule);
        ASSERT_TRUE(rule) << r.rule;
        std::vector<std::pair<QString, int>> got, want;
        for (const ZoneRule::Change &c : rule->changesOfYear(r.year))
            got.emplace_back(QDateTime::fromSecsSinceEpoch(c.at, QTimeZone::utc())
                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                             c.offset);
        for (const auto &[at, offset] : r.changes)
            want.emplace_back(QString::fromLatin1(at), offset);
        EXPECT_EQ(got, want) << r.rule;
    }
    for (const char *bad : {"", "E5", "EST", "EST5EDT,M13.1.0,M11.1.0", "EST5EDT,M3.2.0",
                            "EST5EDT,M3.2.0,M11.1.0,", "<+03", "EST99"})
        EXPECT_FALSE(ZoneRule::parse(bad)) << bad;
}
