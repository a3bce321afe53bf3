/*
 * Runs small calendar texts through parseIcs and checks which blocks become events and what each
 * property line leaves in its event. Blocks that yield no event are not silently lost: they show
 * up in badEvents. The two parameterised suites put one case's lines into an otherwise valid
 * event, so a failure points at the line and not at the block around it. Times are compared as
 * wall seconds, the clock reading as written, with the zone held beside them.
 */
#include "ImportFixture.h"

#include <gtest/gtest.h>

// Events of a calendar, one per closed VEVENT block that has a start.
static std::shared_ptr<ParsedCalendar> events(std::initializer_list<const char *> lines)
{
    return parseIcs(ics(lines));
}

TEST(Extraction, OnlyVeventBlocksAndNotTheirAlarms)
{
    const auto cal = events({"DTSTART:20200101T000000", "BEGIN:VTIMEZONE", "TZID:Europe/Berlin",
                             "BEGIN:STANDARD", "DTSTART:19701025T030000", "END:STANDARD",
                             "END:VTIMEZONE", "BEGIN:VTODO", "DTSTART:20240601T100000",
                             "SUMMARY:Todo", "END:VTODO",
                             "BEGIN:VEVENT", "DTSTART:20240601T100000", "BEGIN:VALARM",
                             "DESCRIPTION:Reminder", "SUMMARY:Alarm", "END:VALARM",
                             "SUMMARY:Event", "END:VEVENT"});
    // Stops the test on a wrong count, since reading events[0] of an empty list would be
    // undefined.
    ASSERT_EQ(cal->events.size(), 1u);
    EXPECT_EQ(cal->events[0].summary.toString(), "Event");
    EXPECT_TRUE(cal->events[0].description.isEmpty());
    EXPECT_EQ(cal->events[0].start.wall, wallSeconds({2024, 6, 1, 10, 0, 0}));
}

TEST(Extraction, BrokenBlockStructure)
{
    // An alarm left open swallows its event's end; the next event reads normally.
    auto cal = events({"BEGIN:VEVENT", "DTSTART:20240601T100000", "SUMMARY:Lost", "BEGIN:VALARM",
                       "END:VEVENT", "BEGIN:VEVENT", "DTSTART:20240602T100000", "SUMMARY:Kept",
                       "END:VEVENT"});
    // END:VEVENT does not close the event while the alarm is open. The next BEGIN:VEVENT drops
    // both and starts afresh, which costs one event and not the rest of the file.
    ASSERT_EQ(cal->events.size(), 1u);
    EXPECT_EQ(cal->events[0].summary.toString(), "Kept");
    EXPECT_EQ(cal->badEvents, 1);
    // Two openings: only the second block counts; a block never closed is lost;
    // lower-case block lines count, a trailing blank does not.
    cal = events({"BEGIN:VEVENT", "DTSTART:20240601T100000", "SUMMARY:First", "begin:vevent",
                  "DTSTART:20240602T100000", "SUMMARY:Second", "end:vevent", "BEGIN:VEVENT ",
                  "BEGIN:VEVENT", "DTSTART:20240603T100000", "SUMMARY:Open"});
    // "First" is dropped when the block opens again, and "Open" when the text ends. The line with
    // the trailing blank opens nothing, so it adds nothing to the count: 2, not 3.
    ASSERT_EQ(cal->events.size(), 1u);
    EXPECT_EQ(cal->events[0].summary.toString(), "Second");
    EXPECT_EQ(cal->badEvents, 2); // the lost blocks are counted
}

TEST(Extraction, EventWithoutStartIsNotKeptButCounted)
{
    // DTSTAMP shares its first letters with DTSTART and must not pass for a start.
    const auto cal = events({"BEGIN:VEVENT", "SUMMARY:No start", "DTSTAMP:20240601T100000Z",
                             "END:VEVENT"});
    EXPECT_TRUE(cal->events.empty());
    EXPECT_EQ(cal->badEvents, 1);
}

struct TextCase {
    const char *line;
    // A null pointer means the field is not checked in this case; an empty string would demand an
    // empty field.
    const char *summary, *location, *description, *categories, *uid;
};

class PropertyLines : public ::testing::TestWithParam<TextCase> {};

TEST_P(PropertyLines, AreReadByNameWithParametersAndWholeValues)
{
    const TextCase &c = GetParam();
    // The earlier SUMMARY and LOCATION make an ignored line visible. If c.line is read, its value
    // replaces "before"; if it is refused, "before" is still there.
    const auto cal = events({"BEGIN:VEVENT", "DTSTART:20240601T100000", "SUMMARY:before",
                             "LOCATION:before", c.line, "END:VEVENT"});
    ASSERT_EQ(cal->events.size(), 1u) << c.line;
    const CalendarEvent &e = cal->events[0];
    if (c.summary) {
        EXPECT_EQ(e.summary.toString(), QString::fromUtf8(c.summary)) << c.line;
    }
    if (c.location) {
        EXPECT_EQ(e.location.toString(), QString::fromUtf8(c.location)) << c.line;
    }
    if (c.description) {
        EXPECT_EQ(e.description.toString(), QString::fromUtf8(c.description)) << c.line;
    }
    if (c.categories) {
        EXPECT_EQ(e.categories.toString(), QString::fromUtf8(c.categories)) << c.line;
    }
    if (c.uid) {
        EXPECT_EQ(e.uid.toString(), QString::fromUtf8(c.uid)) << c.line;
    }
}

// The fields differ in how they treat their values. A summary loses the blanks around it while a
// location keeps its leading one; line breaks in a location become ", ", so "Main St
// 1\nSpringfield" turns into one line. Categories resolve only the escaped comma and keep other
// backslashes. Escapes have to be read once from left to right: in a\\nb the first backslash takes
// the second, which leaves a backslash and an n, not a line break. The "missing value" test looks
// at the raw text before trimming, so a trailing blank makes it an ordinary summary.
INSTANTIATE_TEST_SUITE_P(
    Lines, PropertyLines,
    ::testing::Values(
        TextCase{"SUMMARY:Team: weekly", "Team: weekly", nullptr, nullptr, nullptr, nullptr},
        TextCase{"SUMMARY:   padded  ", "padded", nullptr, nullptr, nullptr, nullptr},
        // A parameter does not hide the property.
        TextCase{"SUMMARY;LANGUAGE=de:Treffen", "Treffen", nullptr, nullptr, nullptr, nullptr},
        TextCase{"summary;language=de:lower", "lower", nullptr, nullptr, nullptr, nullptr},
        // Quoted parameter values may hold ":" and ";".
        TextCase{"DESCRIPTION;ALTREP=\"cid:part1;x\":Text", nullptr, nullptr, "Text", nullptr, nullptr},
        TextCase{"DESCRIPTION;X-A=\"a:b\";X-B=\"c;d:e\";LANGUAGE=de:Text: \"more\"", nullptr, nullptr,
                 "Text: \"more\"", nullptr, nullptr},
        TextCase{"SUMMARY;LANGUAGE=de;X-LONGER-PARAMETER=value:Treffen \"x\"", "Treffen \"x\"", nullptr,
                 nullptr, nullptr, nullptr},
        // A quote left open, or no ":" after the quotes: no property line.
        TextCase{"SUMMARY;X-LONGER-PARAMETER=\"open quote:never closed", "before", nullptr, nullptr,
                 nullptr, nullptr},
        TextCase{"SUMMARY;X-LONGER-PARAMETER=\"quoted\";X-B=1", "before", nullptr, nullptr, nullptr,
                 nullptr},
        // Whole values, colons included.
        TextCase{"LOCATION:Room 1: east wing", nullptr, "Room 1: east wing", nullptr, nullptr, nullptr},
        TextCase{"LOCATION: leading blank", nullptr, " leading blank", nullptr, nullptr, nullptr},
        TextCase{"UID:urn:uuid:0a1b-2c3d", nullptr, nullptr, nullptr, nullptr, "urn:uuid:0a1b-2c3d"},
        TextCase{"CATEGORIES;LANGUAGE=en:Work,Meeting", nullptr, nullptr, nullptr, "Work,Meeting", nullptr},
        // Escapes.
        TextCase{"SUMMARY:a\\, b\\; c\\\\d", "a, b; c\\d", nullptr, nullptr, nullptr, nullptr},
        TextCase{"DESCRIPTION:line one\\nline two\\Nthree", nullptr, nullptr,
                 "line one\nline two\nthree", nullptr, nullptr},
        TextCase{"DESCRIPTION:a\\\\nb", nullptr, nullptr, "a\\nb", nullptr, nullptr},
        TextCase{"SUMMARY:keep <br> as is\\r", "keep <br> as is", nullptr, nullptr, nullptr, nullptr},
        TextCase{"LOCATION:Main St 1\\nSpringfield\\rUSA", nullptr, "Main St 1, Springfield, USA",
                 nullptr, nullptr, nullptr},
        TextCase{"CATEGORIES:A\\,B,C", nullptr, nullptr, nullptr, "A,B,C", nullptr},
        // Escapes and characters of several bytes side by side; a run of ASCII
        // longer than sixteen bytes before and after them.
        TextCase{"SUMMARY:\\,Caf\xC3\xA9\\;\xE2\x82\xAC\\\\", ",Caf\xC3\xA9;\xE2\x82\xAC\\", nullptr,
                 nullptr, nullptr, nullptr},
        TextCase{"DESCRIPTION:more than sixteen bytes, then M\xC3\xBCnster\\n\xF0\x9F\x8E\x82 and "
                 "more than sixteen bytes\\N",
                 nullptr, nullptr,
                 "more than sixteen bytes, then M\xC3\xBCnster\n\xF0\x9F\x8E\x82 and more than "
                 "sixteen bytes\n",
                 nullptr, nullptr},
        TextCase{"LOCATION:Stra\xC3\x9F" "e 1\\n\\rK\xC3\xB6ln\\", nullptr, "Stra\xC3\x9F" "e 1, , K\xC3\xB6ln",
                 nullptr, nullptr, nullptr},
        // A backslash before a character of several bytes: dropped, or kept in categories.
        TextCase{"SUMMARY:\\\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", nullptr, nullptr, nullptr, nullptr},
        TextCase{"CATEGORIES:\\\xC3\xA9t\xC3\xA9,\\x\\n\\", nullptr, nullptr, nullptr,
                 "\\\xC3\xA9t\xC3\xA9,\\x\\n\\", nullptr},
        // A byte-order mark opening a value is dropped, elsewhere kept.
        TextCase{"SUMMARY:\xEF\xBB\xBFPlan", "Plan", nullptr, nullptr, nullptr, nullptr},
        TextCase{"SUMMARY:\\,\xEF\xBB\xBFPlan", ",\xEF\xBB\xBFPlan", nullptr, nullptr, nullptr, nullptr},
        TextCase{"UID:\xEF\xBB\xBF" "abc", nullptr, nullptr, nullptr, nullptr, "abc"},
        // Bytes that are no UTF-8 become replacement characters.
        TextCase{"SUMMARY:caf\xC3 ok, \xE2\x82\\n", "caf\xEF\xBF\xBD ok, \xEF\xBF\xBD\xEF\xBF\xBD\n", nullptr, nullptr,
                 nullptr, nullptr},
        // "missing value" leaves the earlier value.
        TextCase{"SUMMARY:missing value", "before", nullptr, nullptr, nullptr, nullptr},
        TextCase{"SUMMARY:Missing Value: and more", "before", nullptr, nullptr, nullptr, nullptr},
        TextCase{"SUMMARY:missing value ", "missing value", nullptr, nullptr, nullptr, nullptr},
        TextCase{"SUMMARY:MISSING VALUE:", "before", nullptr, nullptr, nullptr, nullptr},
        TextCase{"SUMMARY:missing valueX: y", "missing valueX: y", nullptr, nullptr, nullptr, nullptr},
        TextCase{"SUMMARY:missing:value", "missing:value", nullptr, nullptr, nullptr, nullptr},
        TextCase{"LOCATION:Missing Value", nullptr, "before", nullptr, nullptr, nullptr},
        // A DTSTAMP is no DTSTART, a line without ":" is no property.
        TextCase{"SUMMARYX:other", "before", nullptr, nullptr, nullptr, nullptr},
        TextCase{"SUMMARY", "before", nullptr, nullptr, nullptr, nullptr}));

struct AttendeeCase {
    // The lines all go into one event, so a case can show how several attendees are joined.
    std::vector<const char *> lines;
    const char *expected;
};

class Attendees : public ::testing::TestWithParam<AttendeeCase> {};

TEST_P(Attendees, NamesFromCnWithoutTheAddress)
{
    // Built by hand because the number of lines varies by case, while events() takes a list fixed
    // where it is called.
    QByteArray text = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:20240601T100000\r\n";
    for (const char *l : GetParam().lines)
        text += QByteArray(l) + "\r\n";
    text += "END:VEVENT\r\nEND:VCALENDAR\r\n";
    const auto cal = parseIcs(text);
    ASSERT_EQ(cal->events.size(), 1u);
    // The result is one joined text. A name may itself hold ", ", as "Berg, Anna" does, so the
    // text cannot be split back into attendees.
    EXPECT_EQ(cal->events[0].attendees.toString(), QString::fromUtf8(GetParam().expected));
}

// Parameters are taken in the order they stand. A CN followed by EMAIL gives "Guest One (g1)";
// with EMAIL first the address part opens the entry and the name follows after a comma. The mailto
// value never appears. An attendee without a CN still takes a place in the list, hence "One, "
// with nothing after the comma, yet alone it gives an empty text.
INSTANTIATE_TEST_SUITE_P(
    Lines, Attendees,
    ::testing::Values(
        AttendeeCase{{"ATTENDEE;CN=\"Guest One\";EMAIL=\"g1\":mailto:g1@example.org"}, "Guest One (g1)"},
        AttendeeCase{{"ATTENDEE;EMAIL=\"g1\";CN=\"Guest One\":mailto:g1@example.org"}, "(g1), Guest One"},
        AttendeeCase{{"ATTENDEE;CN=Guest:mailto:guest@example.org"}, "Guest"},
        AttendeeCase{{"ATTENDEE;ROLE=CHAIR;CN=\"Berg, Anna\";PARTSTAT=ACCEPTED:mailto:a@x"}, "Berg, Anna"},
        AttendeeCase{{"ATTENDEE;CN=\"Guest One\":mailto:a@x", "ATTENDEE;CN=\"Guest Two\":mailto:b@x"},
                     "Guest One, Guest Two"},
        AttendeeCase{{"ATTENDEE:mailto:a@x"}, ""},
        AttendeeCase{{"ATTENDEE;CN=One:mailto:a@x", "ATTENDEE:mailto:b@x"}, "One, "},
        AttendeeCase{{"ATTENDEE;CUTYPE=INDIVIDUAL;CN=J\xC3\xB6rg Sch\xC3\xA4" "fer;EMAIL=j.schaefer@example.org:"
                      "mailto:j@x",
                      "ATTENDEE;CN=\"\xF0\x9F\x8E\x82 Party\":mailto:p@x"},
                     "J\xC3\xB6rg Sch\xC3\xA4" "fer (j.schaefer@example.org), \xF0\x9F\x8E\x82 Party"}));

TEST(Extraction, DateValuesOfEveryForm)
{
    const auto cal = events({"BEGIN:VEVENT", "DTSTART;TZID=Unknown/Zone:20240315T100000",
                             "DTEND;VALUE=DATE:20240316", "RECURRENCE-ID;VALUE=DATE:20240315",
                             "END:VEVENT"});
    ASSERT_EQ(cal->events.size(), 1u);
    const CalendarEvent &e = cal->events[0];
    // An unknown zone name does not cost the event: the clock time stays as written and the null
    // zone marks it as not tied to any zone.
    EXPECT_EQ(e.start.wall, wallSeconds({2024, 3, 15, 10, 0, 0}));
    EXPECT_EQ(e.start.zone, nullptr); // unknown zone: as written
    // A date alone stands for noon.
    EXPECT_EQ(e.end.wall, wallSeconds({2024, 3, 16, 12, 0, 0}));
    // The flag is what separates a bare date from a real appointment at 12:00, since both have the
    // same wall seconds.
    EXPECT_TRUE(e.end.isDate);
    // RECURRENCE-ID gets the same noon as a start given as a date. Without that, an override of an
    // all-day series would not match the occurrence it names.
    EXPECT_EQ(e.recurrenceId.wall, wallSeconds({2024, 3, 15, 12, 0, 0}));
}
