// Behaviour of the recurrence expansion: rule parsing, limits, the range end,
// result lines, errors, and the RFC 5545 results where a naive walk goes wrong.
// All times are wall-clock; the process zone plays no part.

#include "core/recurrence/CivilDate.h"
#include "RuleText.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <string>
#include <vector>

using recurrence::RruleError;

namespace {

/// "YYYY-MM-DD hh:mm:ss" as wall-clock seconds.
qint64 wall(const char *text)
{
    // The text carries no zone, so the parsed value is used for its date and time fields and not
    // for its own count of seconds.
    const QDateTime dt =
        QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A non-fatal check: a mistyped time in a table is reported with its text, and the helper
    // still returns a number.
    EXPECT_TRUE(dt.isValid()) << text;
    // Rebuilding the same fields as UTC makes the count free of any zone offset: "1970-01-01
    // 00:00:00" gives 0, and earlier times give negative numbers.
    return QDateTime(dt.date(), dt.time(), Qt::UTC).toSecsSinceEpoch();
}

/// The date and time fields of rr_result after local_getDates.
std::vector<std::string> expand(const char *start, const char *end, const char *rule)
{
    // A null end becomes 0.0, which local_getDates takes as no range end. An end at or before
    // 1970-01-01 00:00:00 would be taken the same way, so such ends are tested through
    // ExpansionBounds further down.
    recurrence::local_getDates(double(wall(start)), end ? double(wall(end)) : 0.0,
                               QString::fromLatin1(rule));
    std::vector<std::string> out;
    // The first 19 characters are "YYYY-MM-DD hh:mm:ss". The weekday and week fields after them
    // are cut off here, since the ResultLine tests check those.
    for (const QString &line : recurrence::rr_result)
        out.push_back(line.left(19).toStdString());
    return out;
}

// Turns the expected column of a table into the form expand returns. Skipping empty parts makes ""
// an empty vector; without it an expected "no occurrence" would become one empty string and would
// not match.
std::vector<std::string> split(const char *list)
{
    std::vector<std::string> out;
    for (const QString &s : QString::fromLatin1(list).split(u'|', Qt::SkipEmptyParts))
        out.push_back(s.trimmed().toStdString());
    return out;
}

// One row of the tables below. The pointers refer to string literals, which live as long as the
// program, so gtest can copy rows freely.
struct Case
{
    // Becomes part of the gtest test name through caseName, so it must be unique within its table
    // and use letters, digits and underscores.
    const char *name;
    const char *start;
    const char *end; // nullptr: no range end
    const char *rule;
    const char *expected; // "|"-separated "YYYY-MM-DD hh:mm:ss", empty: none
};

// The fixture holds no state. Each table below is attached to it by an INSTANTIATE_TEST_SUITE_P,
// so a new row needs no new test body. The rows share rr_result, but each call replaces it, so
// their order does not matter.
class Expansion : public ::testing::TestWithParam<Case>
{
};

// Compares whole vectors, so a missing, extra, repeated or misordered start fails the row. The
// rule text is printed with a failure.
TEST_P(Expansion, YieldsTheListedStarts)
{
    const Case &c = GetParam();
    EXPECT_EQ(expand(c.start, c.end, c.rule), split(c.expected)) << c.rule;
}

// Names a test after its row instead of its index, so that adding a row in the middle does not
// rename the others.
std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    return info.param.name;
}

// How the rule text is read.
const Case kParsing[] = {
    {"lower_case_keywords", "2024-03-01 10:00:00", nullptr, "freq=daily;count=3",
     "2024-03-01 10:00:00|2024-03-02 10:00:00|2024-03-03 10:00:00"},
    {"trailing_semicolon", "2024-03-01 10:00:00", nullptr, "FREQ=DAILY;COUNT=2;",
     "2024-03-01 10:00:00|2024-03-02 10:00:00"},
    {"quotes_removed", "2024-03-01 10:00:00", nullptr, "'FREQ=DAILY;COUNT=2'",
     "2024-03-01 10:00:00|2024-03-02 10:00:00"},
    {"rrule_prefix_removed", "2024-03-01 10:00:00", nullptr, "rrule:FREQ=DAILY;COUNT=2",
     "2024-03-01 10:00:00|2024-03-02 10:00:00"},
    {"unknown_parts_ignored", "2024-03-04 10:00:00", nullptr, "X-NAME=1;FREQ=WEEKLY;COUNT=2",
     "2024-03-04 10:00:00|2024-03-11 10:00:00"},
    // A blank before the key makes it no keyword: no frequency, so DTSTART alone.
    {"blank_before_key_ignored", "2024-03-01 10:00:00", "2024-12-31 23:59:59",
     " FREQ=DAILY;COUNT=3", "2024-03-01 10:00:00"},
    {"missing_freq_is_dtstart_alone", "2024-03-01 10:00:00", "2024-12-31 23:59:59", "COUNT=3",
     "2024-03-01 10:00:00"},
    {"secondly_is_dtstart_alone", "2024-03-01 10:00:00", "2024-12-31 23:59:59",
     "FREQ=SECONDLY;COUNT=3", "2024-03-01 10:00:00"},
    {"blanks_around_numbers", "2024-03-01 08:00:00", nullptr, "FREQ=DAILY;BYHOUR= 9 , 10 ;COUNT=3",
     "2024-03-01 09:00:00|2024-03-01 10:00:00|2024-03-02 09:00:00"},
    {"repeated_by_part_adds", "2024-03-01 08:00:00", nullptr, "FREQ=DAILY;BYHOUR=9;BYHOUR=10;COUNT=2",
     "2024-03-01 09:00:00|2024-03-01 10:00:00"},
    {"later_byday_replaces", "2024-03-04 10:00:00", nullptr, "FREQ=WEEKLY;BYDAY=MO;BYDAY=TU;COUNT=2",
     "2024-03-05 10:00:00|2024-03-12 10:00:00"},
    {"blank_after_comma_in_byday", "2024-03-04 10:00:00", nullptr, "FREQ=WEEKLY;BYDAY=MO, WE;COUNT=3",
     "2024-03-04 10:00:00|2024-03-06 10:00:00|2024-03-11 10:00:00"},
    {"lower_case_day_codes", "2024-03-04 10:00:00", nullptr, "FREQ=WEEKLY;BYDAY=mo,we;COUNT=2",
     "2024-03-04 10:00:00|2024-03-06 10:00:00"},
    {"interval_fraction_cut", "2024-03-01 10:00:00", nullptr, "FREQ=DAILY;INTERVAL=2.9;COUNT=3",
     "2024-03-01 10:00:00|2024-03-03 10:00:00|2024-03-05 10:00:00"},
    {"duplicate_values_once", "2024-03-01 08:00:00", nullptr, "FREQ=DAILY;BYHOUR=9,9;COUNT=2",
     "2024-03-01 09:00:00|2024-03-02 09:00:00"},
};
// Yields names such as Parsing/Expansion.YieldsTheListedStarts/trailing_semicolon. The table fixes
// a difference between parts: BYHOUR=9;BYHOUR=10 gives both hours, whereas BYDAY=MO;BYDAY=TU
// leaves Tuesday alone. It also fixes that a rule without a usable frequency gives the start
// itself and no error.
INSTANTIATE_TEST_SUITE_P(Parsing, Expansion, ::testing::ValuesIn(kParsing), caseName);

// COUNT, UNTIL and the range end.
const Case kLimits[] = {
    {"range_end_cuts_daily", "2024-03-01 10:00:00", "2024-03-11 23:59:59", "FREQ=DAILY",
     "2024-03-01 10:00:00|2024-03-02 10:00:00|2024-03-03 10:00:00|2024-03-04 10:00:00|"
     "2024-03-05 10:00:00|2024-03-06 10:00:00|2024-03-07 10:00:00|2024-03-08 10:00:00|"
     "2024-03-09 10:00:00|2024-03-10 10:00:00|2024-03-11 10:00:00"},
    {"start_after_range_end", "2024-03-12 10:00:00", "2024-03-11 23:59:59", "FREQ=DAILY", ""},
    {"occurrence_equal_to_range_end_kept", "2024-03-01 10:00:00", "2024-03-03 10:00:00",
     "FREQ=DAILY", "2024-03-01 10:00:00|2024-03-02 10:00:00|2024-03-03 10:00:00"},
    {"occurrence_after_range_end_dropped", "2024-03-01 10:00:00", "2024-03-03 09:59:59",
     "FREQ=DAILY", "2024-03-01 10:00:00|2024-03-02 10:00:00"},
    {"count_zero", "2024-03-01 10:00:00", nullptr, "FREQ=DAILY;COUNT=0", ""},
    {"count_negative", "2024-03-01 10:00:00", nullptr, "FREQ=DAILY;COUNT=-2", ""},
    {"until_equal_kept", "2024-03-01 10:00:00", nullptr, "FREQ=DAILY;UNTIL=20240303T100000",
     "2024-03-01 10:00:00|2024-03-02 10:00:00|2024-03-03 10:00:00"},
    {"until_second_before_excludes", "2024-03-01 10:00:00", nullptr,
     "FREQ=DAILY;UNTIL=20240303T095959",
     "2024-03-01 10:00:00|2024-03-02 10:00:00"},
    {"until_before_start", "2024-03-01 10:00:00", nullptr, "FREQ=DAILY;UNTIL=20240229T100000", ""},
    {"until_date_only_is_last_second", "2024-12-29 23:00:00", nullptr,
     "FREQ=DAILY;UNTIL=20241231",
     "2024-12-29 23:00:00|2024-12-30 23:00:00|2024-12-31 23:00:00"},
    // The later of COUNT and UNTIL decides which limit applies.
    {"count_then_until", "2024-12-29 10:00:00", nullptr, "FREQ=DAILY;COUNT=5;UNTIL=20241231",
     "2024-12-29 10:00:00|2024-12-30 10:00:00|2024-12-31 10:00:00"},
    {"until_then_count", "2024-12-29 10:00:00", nullptr, "FREQ=DAILY;UNTIL=20241231;COUNT=5",
     "2024-12-29 10:00:00|2024-12-30 10:00:00|2024-12-31 10:00:00|2025-01-01 10:00:00|"
     "2025-01-02 10:00:00"},
    // A UTC UNTIL without a zone conversion is read as wall-clock.
    {"utc_until_without_zone", "2024-03-01 08:00:00", nullptr,
     "FREQ=HOURLY;UNTIL=20240301T100000Z",
     "2024-03-01 08:00:00|2024-03-01 09:00:00|2024-03-01 10:00:00"},
    {"count_is_exact_across_periods", "2024-03-04 10:00:00", nullptr,
     "FREQ=WEEKLY;BYDAY=MO,WE,FR;COUNT=4",
     "2024-03-04 10:00:00|2024-03-06 10:00:00|2024-03-08 10:00:00|2024-03-11 10:00:00"},
};
// All limits are inclusive to the second: with starts at 10:00:00, an UNTIL or range end of
// 10:00:00 keeps the start and one of 09:59:59 drops it. UNTIL=20241231 reaches to 23:59:59, so
// the start at 23:00 that day stays.
INSTANTIATE_TEST_SUITE_P(Limits, Expansion, ::testing::ValuesIn(kLimits), caseName);

// Where a walk of the periods in visiting order, from DTSTART's time and day,
// yields other occurrences than RFC 5545 defines.
const Case kRfcResults[] = {
    // COUNT and UNTIL apply in time order.
    {"count_in_time_order_yearly", "2024-01-10 10:00:00", nullptr, "FREQ=YEARLY;BYMONTH=12,1;COUNT=1",
     "2024-01-10 10:00:00"},
    {"count_in_time_order_monthly", "2024-03-01 10:00:00", nullptr,
     "FREQ=MONTHLY;COUNT=3;BYDAY=MO,FR",
     "2024-03-01 10:00:00|2024-03-04 10:00:00|2024-03-08 10:00:00"},
    {"until_in_time_order", "2024-01-10 10:00:00", nullptr,
     "FREQ=YEARLY;BYMONTH=12,1;UNTIL=20240315T000000", "2024-01-10 10:00:00"},
    {"count_in_time_order_monthday", "2024-03-01 10:00:00", nullptr,
     "FREQ=MONTHLY;COUNT=1;BYMONTHDAY=20,10", "2024-03-10 10:00:00"},
    // Nothing before DTSTART; DTSTART's own month counts.
    {"dtstart_month_not_skipped", "2024-03-29 10:00:00", "2024-05-31 23:59:59",
     "FREQ=MONTHLY;BYDAY=-1FR", "2024-03-29 10:00:00|2024-04-26 10:00:00|2024-05-31 10:00:00"},
    {"nothing_before_dtstart", "2024-03-15 10:00:00", "2024-03-31 23:59:59",
     "FREQ=MONTHLY;BYDAY=FR", "2024-03-15 10:00:00|2024-03-22 10:00:00|2024-03-29 10:00:00"},
    {"dtstart_not_matching_is_no_occurrence", "2024-03-13 10:00:00", nullptr,
     "FREQ=WEEKLY;BYDAY=MO;COUNT=2", "2024-03-18 10:00:00|2024-03-25 10:00:00"},
    // Periods counted from DTSTART; missing days skipped.
    {"monthly_from_31st", "2024-01-31 10:00:00", nullptr, "FREQ=MONTHLY;COUNT=4",
     "2024-01-31 10:00:00|2024-03-31 10:00:00|2024-05-31 10:00:00|2024-07-31 10:00:00"},
    {"yearly_from_29_february", "2024-02-29 10:00:00", nullptr, "FREQ=YEARLY;COUNT=3",
     "2024-02-29 10:00:00|2028-02-29 10:00:00|2032-02-29 10:00:00"},
    {"monthly_interval_from_30th", "2024-01-30 10:00:00", nullptr, "FREQ=MONTHLY;INTERVAL=1;COUNT=3",
     "2024-01-30 10:00:00|2024-03-30 10:00:00|2024-04-30 10:00:00"},
    // Wall-clock: the Berlin and New York changes of 2024 move nothing, and a
    // local time that does not exist that night is kept as written.
    {"daylight_saving_moves_nothing", "2024-03-30 02:30:00", nullptr, "FREQ=DAILY;COUNT=3",
     "2024-03-30 02:30:00|2024-03-31 02:30:00|2024-04-01 02:30:00"},
    {"hourly_across_change", "2024-03-31 01:00:00", nullptr, "FREQ=HOURLY;COUNT=3",
     "2024-03-31 01:00:00|2024-03-31 02:00:00|2024-03-31 03:00:00"},
    // Yearly BYDAY with BYMONTH counts within the month.
    {"second_sunday_of_may", "2024-01-01 09:00:00", nullptr, "FREQ=YEARLY;BYMONTH=5;BYDAY=2SU;COUNT=3",
     "2024-05-12 09:00:00|2025-05-11 09:00:00|2026-05-10 09:00:00"},
    {"yearly_20th_monday", "2024-06-10 09:00:00", nullptr, "FREQ=YEARLY;BYDAY=20MO;COUNT=2",
     "2025-05-19 09:00:00|2026-05-18 09:00:00"},
    {"yearly_last_monday", "2024-01-01 09:00:00", nullptr, "FREQ=YEARLY;BYDAY=-1MO;COUNT=1",
     "2024-12-30 09:00:00"},
    // BY parts from the start of the period, not from DTSTART's time.
    {"byhour_from_day_start", "2024-03-01 17:00:00", nullptr, "FREQ=DAILY;BYHOUR=9,17;COUNT=3",
     "2024-03-01 17:00:00|2024-03-02 09:00:00|2024-03-02 17:00:00"},
    {"byhour_below_dtstart_hour", "2024-03-01 10:30:00", nullptr, "FREQ=DAILY;BYHOUR=8;COUNT=2",
     "2024-03-02 08:30:00|2024-03-03 08:30:00"},
    {"bymonth_limits_each_day", "2024-02-28 10:00:00", nullptr, "FREQ=DAILY;BYMONTH=3;COUNT=2",
     "2024-03-01 10:00:00|2024-03-02 10:00:00"},
    {"monthday_before_dtstart_next_month", "2024-03-20 10:00:00", nullptr,
     "FREQ=MONTHLY;BYMONTHDAY=15;COUNT=2", "2024-04-15 10:00:00|2024-05-15 10:00:00"},
    // BYSETPOS.
    {"last_weekday_of_month", "2024-01-01 09:00:00", nullptr,
     "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=3",
     "2024-01-31 09:00:00|2024-02-29 09:00:00|2024-03-29 09:00:00"},
    // WKST defaults to Monday and takes every day.
    {"wkst_default_monday", "1997-08-05 09:00:00", nullptr,
     "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU",
     "1997-08-05 09:00:00|1997-08-10 09:00:00|1997-08-19 09:00:00|1997-08-24 09:00:00"},
    {"wkst_wednesday", "2024-03-13 10:00:00", nullptr,
     "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TU;WKST=WE;COUNT=2",
     "2024-03-18 10:00:00|2024-03-19 10:00:00"},
    {"wkst_monday_same_rule", "2024-03-13 10:00:00", nullptr,
     "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TU;WKST=mo;COUNT=2",
     "2024-03-25 10:00:00|2024-03-26 10:00:00"},
    {"byweekno_last_week", "2024-01-01 09:00:00", nullptr, "FREQ=YEARLY;BYWEEKNO=-1;BYDAY=MO;COUNT=2",
     "2024-12-23 09:00:00|2025-12-22 09:00:00"},
    {"byweekno_first_week", "2024-01-01 09:00:00", nullptr, "FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO;COUNT=3",
     "2024-01-01 09:00:00|2024-12-30 09:00:00|2025-12-29 09:00:00"},
    {"byweekno_53", "2015-01-01 09:00:00", nullptr, "FREQ=YEARLY;BYWEEKNO=53;BYDAY=TH;COUNT=2",
     "2015-12-31 09:00:00|2020-12-31 09:00:00"},
    // Occurrences after the range end never appear.
    {"count_beyond_range_end", "2024-03-04 10:00:00", "2024-03-05 23:59:59",
     "FREQ=WEEKLY;BYDAY=MO,WE,FR;COUNT=3", "2024-03-04 10:00:00"},
    {"bymonth_after_range_end", "2024-01-10 10:00:00", "2024-06-30 23:59:59",
     "FREQ=YEARLY;BYMONTH=12", ""},
    // INTERVAL below 1 counts as 1.
    {"interval_zero", "2024-03-01 10:00:00", nullptr, "FREQ=DAILY;INTERVAL=0;COUNT=3",
     "2024-03-01 10:00:00|2024-03-02 10:00:00|2024-03-03 10:00:00"},
    {"interval_negative", "2024-03-01 10:00:00", nullptr, "FREQ=DAILY;INTERVAL=-1;COUNT=2",
     "2024-03-01 10:00:00|2024-03-02 10:00:00"},
    {"bysecond_60_is_next_minute", "2024-03-01 10:00:00", nullptr,
     "FREQ=DAILY;BYSECOND=60;COUNT=2", "2024-03-01 10:01:00|2024-03-02 10:01:00"},
};
// The two WKST rows show why the week start matters with INTERVAL=2. From Wednesday 13 March 2024,
// a week beginning on Wednesday runs to the 19th and holds Monday 18 and Tuesday 19. A week
// beginning on Monday runs from the 11th to the 17th, its Monday and Tuesday lie before the start,
// and the next week visited begins on the 25th.
INSTANTIATE_TEST_SUITE_P(RfcResults, Expansion, ::testing::ValuesIn(kRfcResults), caseName);

// Month-day, year-day and month values at the edges of the calendar.
const Case kCalendarEdges[] = {
    {"monthday_31_only_long_months", "2024-01-31 09:00:00", "2024-06-30 23:59:59",
     "FREQ=MONTHLY;BYMONTHDAY=31", "2024-01-31 09:00:00|2024-03-31 09:00:00|2024-05-31 09:00:00"},
    {"monthday_minus_1_every_month", "2024-01-01 09:00:00", "2024-04-30 23:59:59",
     "FREQ=MONTHLY;BYMONTHDAY=-1",
     "2024-01-31 09:00:00|2024-02-29 09:00:00|2024-03-31 09:00:00|2024-04-30 09:00:00"},
    {"monthday_30_not_february", "2023-01-01 09:00:00", "2023-03-31 23:59:59",
     "FREQ=MONTHLY;BYMONTHDAY=30", "2023-01-30 09:00:00|2023-03-30 09:00:00"},
    {"monthday_31_and_minus_1_once", "2024-01-01 09:00:00", "2024-01-31 23:59:59",
     "FREQ=MONTHLY;BYMONTHDAY=31,-1", "2024-01-31 09:00:00"},
    {"monthday_zero_yields_nothing", "2024-01-01 09:00:00", "2024-02-29 23:59:59",
     "FREQ=MONTHLY;BYMONTHDAY=15,,20",
     "2024-01-15 09:00:00|2024-01-20 09:00:00|2024-02-15 09:00:00|2024-02-20 09:00:00"},
    {"yearday_366_leap_only", "2023-01-01 09:00:00", "2025-12-31 23:59:59",
     "FREQ=YEARLY;BYYEARDAY=366", "2024-12-31 09:00:00"},
    {"yearday_minus_366_leap_only", "2023-01-01 09:00:00", "2025-12-31 23:59:59",
     "FREQ=YEARLY;BYYEARDAY=-366", "2024-01-01 09:00:00"},
    {"yearday_minus_1", "2023-01-01 09:00:00", "2024-12-31 23:59:59",
     "FREQ=YEARLY;BYYEARDAY=-1", "2023-12-31 09:00:00|2024-12-31 09:00:00"},
    {"yearday_with_bymonth", "2024-01-01 09:00:00", "2024-12-31 23:59:59",
     "FREQ=YEARLY;BYYEARDAY=1,100;BYMONTH=4", "2024-04-09 09:00:00"},
    {"bymonth_feb_with_day_31", "2024-01-31 09:00:00", "2026-12-31 23:59:59",
     "FREQ=YEARLY;BYMONTH=2", ""},
    {"zero_values_yield_nothing", "2024-01-10 09:00:00", "2025-12-31 23:59:59",
     "FREQ=YEARLY;BYMONTH=0,3;BYYEARDAY=0,70,71", "2024-03-10 09:00:00|2024-03-11 09:00:00|"
     "2025-03-11 09:00:00|2025-03-12 09:00:00"},
    {"byweekno_zero_yields_nothing", "2024-01-01 09:00:00", "2025-12-31 23:59:59",
     "FREQ=YEARLY;BYWEEKNO=0;BYDAY=MO", ""},
    {"weekly_on_february_29", "2024-02-26 09:00:00", "2024-03-03 23:59:59",
     "FREQ=WEEKLY;BYDAY=TH", "2024-02-29 09:00:00"},
};
// Day 70 is 10 March in leap year 2024 (31 + 29 + 10) and 11 March in 2025 (31 + 28 + 11), hence
// the shifted dates of zero_values_yield_nothing. An empty entry as in BYMONTHDAY=15,,20 adds no
// day and raises no error, unlike BYDAY=MO,,TU, which the Errors test expects to throw.
INSTANTIATE_TEST_SUITE_P(CalendarEdges, Expansion, ::testing::ValuesIn(kCalendarEdges), caseName);

// BYYEAR, this program's own part: a filter on the year at every frequency.
const Case kByYear[] = {
    {"yearly_byyear", "2024-03-15 10:00:00", nullptr, "FREQ=YEARLY;BYYEAR=2024,2026",
     "2024-03-15 10:00:00|2026-03-15 10:00:00"},
    {"daily_byyear", "2024-12-30 10:00:00", nullptr, "FREQ=DAILY;BYYEAR=2025;COUNT=2",
     "2025-01-01 10:00:00|2025-01-02 10:00:00"},
    {"byyear_before_start", "2024-12-30 10:00:00", nullptr, "FREQ=DAILY;BYYEAR=2023", ""},
};
// Two of these rows have neither COUNT, UNTIL nor a range end, so the year list itself has to end
// the series: after 2026 in the first, and before any start in the last.
INSTANTIATE_TEST_SUITE_P(ByYear, Expansion, ::testing::ValuesIn(kByYear), caseName);

// Hourly and minutely rules whose BY parts make the walk jump to the next
// allowed hour or minute: before 1970 every such period counts below zero.
const Case kBefore1970[] = {
    {"hourly_byminute", "1969-01-01 09:00:00", nullptr, "FREQ=HOURLY;COUNT=5;BYMINUTE=0,30",
     "1969-01-01 09:00:00|1969-01-01 09:30:00|1969-01-01 10:00:00|1969-01-01 10:30:00|"
     "1969-01-01 11:00:00"},
    {"hourly_byhour_byday_until", "1965-01-04 09:00:00", nullptr,
     "FREQ=HOURLY;BYHOUR=9,17;BYDAY=MO;UNTIL=19650131T235959",
     "1965-01-04 09:00:00|1965-01-04 17:00:00|1965-01-11 09:00:00|1965-01-11 17:00:00|"
     "1965-01-18 09:00:00|1965-01-18 17:00:00|1965-01-25 09:00:00|1965-01-25 17:00:00"},
    {"hourly_interval_byhour_1901", "1901-01-01 00:00:00", nullptr,
     "FREQ=HOURLY;INTERVAL=5;BYHOUR=2,3;COUNT=4",
     "1901-01-03 02:00:00|1901-01-04 03:00:00|1901-01-08 02:00:00|1901-01-09 03:00:00"},
    {"minutely_bysecond_into_1970", "1969-12-31 23:59:00", nullptr,
     "FREQ=MINUTELY;BYSECOND=0,30;COUNT=4",
     "1969-12-31 23:59:00|1969-12-31 23:59:30|1970-01-01 00:00:00|1970-01-01 00:00:30"},
    {"minutely_byhour_byminute", "1969-12-30 00:00:00", nullptr,
     "FREQ=MINUTELY;BYHOUR=23;BYMINUTE=58;COUNT=2",
     "1969-12-30 23:58:00|1969-12-31 23:58:00"},
};
// The row from 1901 can be traced by hours since its start: 1901-01-03 02:00 is hour 50 and
// 1901-01-04 03:00 is hour 75, both multiples of 5. The pattern repeats after 120 hours, giving
// hours 170 and 195. A remainder taken wrongly for negative times would shift these hits.
INSTANTIATE_TEST_SUITE_P(Before1970, Expansion, ::testing::ValuesIn(kBefore1970), caseName);

// ---- Result lines

TEST(ResultLine, FieldsAndWeekNumbers)
{
    // One wall-clock time, the numbering of its weekday and week fields, and the exact line
    // expected.
    struct Row
    {
        const char *time;
        bool monday;
        const char *line;
    };
    // Two rows traced through weekOfYear: 2000-12-31 is day 366, (366 + 6) / 7 gives 53, and one
    // is added because Sunday precedes the Saturday of 1 January, making 54; Monday numbering
    // takes one off. 2021-01-02 gives (2 + 6) / 7 = 1, which Monday numbering lowers to 0 and so
    // turns into 53. The row of year 999 shows the year padded to four digits.
    const Row rows[] = {
        {"2024-03-15 10:00:00", true, "2024-03-15 10:00:00 FR (5), 11"},
        {"2024-03-15 10:00:00", false, "2024-03-15 10:00:00 FR (5), 11"},
        {"2024-03-17 08:05:09", true, "2024-03-17 08:05:09 SU (7), 12"},
        {"2024-03-17 08:05:09", false, "2024-03-17 08:05:09 SU (0), 12"},
        {"2024-03-18 00:00:00", true, "2024-03-18 00:00:00 MO (1), 12"},
        {"2024-03-16 23:59:59", false, "2024-03-16 23:59:59 SA (6), 11"},
        // 1 January 2000 is a Saturday.
        {"2000-12-31 12:00:00", false, "2000-12-31 12:00:00 SU (0), 54"},
        {"2000-12-31 12:00:00", true, "2000-12-31 12:00:00 SU (7), 53"},
        // 2021 begins on a Friday.
        {"2021-01-01 12:00:00", true, "2021-01-01 12:00:00 FR (5), 53"},
        {"2021-01-02 12:00:00", true, "2021-01-02 12:00:00 SA (6), 53"},
        {"2021-01-03 12:00:00", true, "2021-01-03 12:00:00 SU (7), 1"},
        {"2021-01-04 12:00:00", true, "2021-01-04 12:00:00 MO (1), 1"},
        {"2021-01-09 12:00:00", true, "2021-01-09 12:00:00 SA (6), 1"},
        {"2021-01-10 12:00:00", true, "2021-01-10 12:00:00 SU (7), 2"},
        {"2021-01-01 12:00:00", false, "2021-01-01 12:00:00 FR (5), 1"},
        {"2021-01-02 12:00:00", false, "2021-01-02 12:00:00 SA (6), 1"},
        {"2021-01-03 12:00:00", false, "2021-01-03 12:00:00 SU (0), 2"},
        {"2021-01-04 12:00:00", false, "2021-01-04 12:00:00 MO (1), 2"},
        {"2021-01-09 12:00:00", false, "2021-01-09 12:00:00 SA (6), 2"},
        {"2021-01-10 12:00:00", false, "2021-01-10 12:00:00 SU (0), 3"},
        {"2022-01-01 12:00:00", true, "2022-01-01 12:00:00 SA (6), 53"},
        {"2023-01-01 12:00:00", true, "2023-01-01 12:00:00 SU (7), 1"},
        {"0999-05-04 01:02:03", false, "0999-05-04 01:02:03 SA (6), 18"},
    };
    // The same time occurs with both numberings, so the message names the flag as well as the
    // time.
    for (const Row &r : rows)
        EXPECT_EQ(recurrence::resultLine(wall(r.time), r.monday).toStdString(), r.line)
            << r.time << (r.monday ? " Monday" : " Sunday");
}

// Goes through local_getDates to show that the numbering follows the WKST of the rule. The date is
// a Sunday, the one weekday whose number differs.
TEST(ResultLine, WeekStartOfTheRuleNumbersTheLines)
{
    // Without WKST, weekStartGiven is false and linesWeekFromMonday returns true, so Sunday is
    // written as 7.
    recurrence::local_getDates(double(wall("2024-03-17 08:00:00")), 0,
                               QStringLiteral("FREQ=DAILY;COUNT=1"));
    EXPECT_EQ(recurrence::rr_result.join(u'|').toStdString(), "2024-03-17 08:00:00 SU (7), 12");
    // The week stays 12 under either numbering because 2024 begins on a Monday, and the correction
    // applies to years beginning on Friday or Saturday.
    recurrence::local_getDates(double(wall("2024-03-17 08:00:00")), 0,
                               QStringLiteral("FREQ=DAILY;COUNT=1;WKST=SU"));
    EXPECT_EQ(recurrence::rr_result.join(u'|').toStdString(), "2024-03-17 08:00:00 SU (0), 12");
    // Only a week starting on Monday numbers Sunday 7.
    recurrence::local_getDates(double(wall("2024-03-17 08:00:00")), 0,
                               QStringLiteral("FREQ=DAILY;COUNT=1;WKST=TU"));
    EXPECT_EQ(recurrence::rr_result.join(u'|').toStdString(), "2024-03-17 08:00:00 SU (0), 12");
}

// Holds the two entries against each other: the lines must be exactly what resultLine makes of the
// numbers from expandStarts.
TEST(ResultLine, FastEntryGivesTheSameStarts)
{
    // The first and the last weekday of each month. The positions are given as -1,1 while the
    // starts still come out in ascending order.
    const char *rule = "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1,1";
    const qint64 start = wall("2020-01-01 09:00:00"), end = wall("2024-12-31 23:59:59");
    const auto starts = recurrence::expandStarts(start, end, QString::fromLatin1(rule));
    recurrence::local_getDates(double(start), double(end), QString::fromLatin1(rule));
    // Fatal, because the loop below indexes rr_result by the positions of starts.
    ASSERT_EQ(qsizetype(starts.size()), recurrence::rr_result.size());
    // Two starts a month over the sixty months of 2020 to 2024 make 120.
    ASSERT_EQ(starts.size(), 120u);
    // Monday numbering is passed as true because the rule names no WKST.
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(recurrence::rr_result[qsizetype(i)], recurrence::resultLine(starts[i], true));
}

// ---- Calls

TEST(Calls, EmptyRuleEmptiesTheResult)
{
    // Fills rr_result first. Without this the list could be empty from the outset and the test
    // would prove nothing.
    recurrence::local_getDates(double(wall("2024-03-01 10:00:00")), 0,
                               QStringLiteral("FREQ=DAILY;COUNT=2"));
    // Two starts from COUNT=2 show that there is something to be cleared.
    ASSERT_EQ(recurrence::rr_result.size(), 2);
    // A null QString also counts as empty, so local_getDates clears the list and returns before it
    // checks the times or reads a rule.
    recurrence::local_getDates(double(wall("2024-03-01 10:00:00")), 0, QString());
    EXPECT_TRUE(recurrence::rr_result.isEmpty());
}

// The lines of the last successful call must survive a call that throws. This depends on
// local_getDates assigning rr_result as its last step.
TEST(Calls, FailedCallKeepsThePreviousLines)
{
    recurrence::local_getDates(double(wall("2024-03-01 10:00:00")), 0,
                               QStringLiteral("FREQ=DAILY;COUNT=2"));
    // Taken by value: the copy keeps its contents even if rr_result is changed afterwards.
    const QStringList before = recurrence::rr_result;
    // XX is no weekday code, so the error arises from the rule text and no line has been formed
    // yet.
    EXPECT_THROW(recurrence::local_getDates(double(wall("2024-03-01 10:00:00")), 0,
                                            QStringLiteral("FREQ=DAILY;BYDAY=XX")),
                 RruleError);
    EXPECT_EQ(recurrence::rr_result, before);
}

// Covers two different limits. local_getDates refuses NaN and magnitudes of 1e14 or more before it
// reads the rule. expandStarts takes whole seconds and has no such check, so its error for year
// 10000 comes from the calls below it. A daily series from 30 December 9999 simply ends with the
// calendar after two starts, without an error.
TEST(Calls, StartOutsideTheCalendarIsAnError)
{
    // NaN fails the test std::abs(start) < kFar, and its negation then throws.
    EXPECT_THROW(recurrence::local_getDates(std::nan(""), 0, QStringLiteral("FREQ=DAILY")),
                 RruleError);
    // Finite but far outside qint64, so it has to be caught before the cast.
    EXPECT_THROW(recurrence::local_getDates(1e300, 0, QStringLiteral("FREQ=DAILY")), RruleError);
    // Year 10000 lies beyond four-digit years.
    EXPECT_THROW(recurrence::expandStarts(wall("9999-12-31 23:59:59") + 1, 0,
                                          QStringLiteral("FREQ=DAILY")),
                 RruleError);
    // The last day of year 9999 still expands.
    EXPECT_EQ(recurrence::expandStarts(wall("9999-12-30 10:00:00"), 0, QStringLiteral("FREQ=DAILY"))
                  .size(),
              2u);
}

// Shows that the conversion is applied to the UNTIL value alone, at that instant's own offset,
// while the starts stay wall-clock.
TEST(Calls, UtcUntilIsComparedInTheEventZone)
{
    // Needs a time zone database on the machine. The assertion after it ends the test if the zone
    // is not found, as the counts below depend on its offsets.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    // Adds the offset in force at the given instant, 3600 seconds in winter and 7200 in summer. It
    // refers to berlin, which outlives the calls below.
    const recurrence::UtcToWall toWall = [&berlin](qint64 utc) {
        return utc + berlin.offsetFromUtc(QDateTime::fromSecsSinceEpoch(utc, Qt::UTC));
    };
    // 10:00 UTC is 11:00 in Berlin in March (winter time), 12:00 in July.
    auto s = recurrence::expandStarts(wall("2024-03-01 08:00:00"), 0,
                                      QStringLiteral("FREQ=HOURLY;UNTIL=20240301T100000Z"), toWall);
    // The limit becomes 11:00 wall-clock time, and the starts are 08:00, 09:00, 10:00 and 11:00.
    EXPECT_EQ(s.size(), 4u);
    s = recurrence::expandStarts(wall("2024-07-01 08:00:00"), 0,
                                 QStringLiteral("FREQ=HOURLY;UNTIL=20240701T100000Z"), toWall);
    // In July the limit becomes 12:00, which adds one more hour to the series.
    EXPECT_EQ(s.size(), 5u);
    // A date-only UNTIL has no zone and is not converted.
    s = recurrence::expandStarts(wall("2024-07-01 08:00:00"), 0,
                                 QStringLiteral("FREQ=DAILY;UNTIL=20240702"), toWall);
    // The starts at 08:00 on 1 and 2 July, both before the last second of 2 July.
    EXPECT_EQ(s.size(), 2u);
}

// The range end follows the clock of the machine, so the expected values are computed with Qt's
// calendar and not written down as constants.
TEST(Calls, DailySeriesFromLongAgoReachesTheCurrentMonth)
{
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    // One month on and one day back gives the last day for months of any length, and across the
    // turn of the year in December.
    const QDate last = first.addMonths(1).addDays(-1);
    // Built as UTC like wall does, so both ends of the range are on the same scale.
    const qint64 end = QDateTime(last, QTime(23, 59, 59), Qt::UTC).toSecsSinceEpoch();
    const auto s = recurrence::expandStarts(wall("2015-01-01 10:00:00"), end,
                                            QStringLiteral("FREQ=DAILY"));
    // daysTo counts the steps between the two dates, so one is added to include both. The
    // assertion is fatal because back() below needs a non-empty vector.
    ASSERT_EQ(qint64(s.size()), QDate(2015, 1, 1).daysTo(last) + 1);
    EXPECT_EQ(s.back(), QDateTime(last, QTime(10, 0), Qt::UTC).toSecsSinceEpoch());
}

// A long COUNT must be filled exactly, without a fixed number of steps cutting it short.
TEST(Calls, CountBeyondAnyPassCap)
{
    // Two starts a day make 9000 starts last 4500 days. The last day is 4499 days after 1 January
    // 2000, which is 26 April 2012, and its second start is at 22:00.
    const auto s = recurrence::expandStarts(wall("2000-01-01 10:00:00"), 0,
                                            QStringLiteral("FREQ=DAILY;BYHOUR=10,22;COUNT=9000"));
    ASSERT_EQ(s.size(), 9000u);
    EXPECT_EQ(s.back(), wall("2012-04-26 22:00:00"));
}

// Rules that never yield end quickly and empty, also without a range end.
TEST(Calls, RulesThatNeverYieldEndEmpty)
{
    // Each part is valid alone, but the combination matches no date: there is no 30 February, no
    // 31st in the months listed, and week 53 does not touch June. A COUNT of 5 can then not end
    // the series, since no start counts towards it.
    for (const char *rule : {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30",
                             "FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30;COUNT=5",
                             "FREQ=HOURLY;BYMONTHDAY=31;BYMONTH=4,6,9,11",
                             "FREQ=YEARLY;BYWEEKNO=53;BYDAY=MO;BYMONTH=6"}) {
        // An empty list is expected and not an exception, in contrast to the endless series in the
        // next test.
        EXPECT_TRUE(recurrence::expandStarts(wall("2024-01-01 00:00:00"), 0,
                                             QString::fromLatin1(rule))
                        .empty())
            << rule;
    }
}

// With one start a minute, a year alone has more than 500,000. Without COUNT, UNTIL or a range end
// the caller gets an error, not a list that was silently cut off.
TEST(Calls, EndlessSeriesWithoutRangeEndIsAnError)
{
    EXPECT_THROW(recurrence::expandStarts(wall("2024-01-01 00:00:00"), 0,
                                          QStringLiteral("FREQ=MINUTELY")),
                 RruleError);
}

// ---- Malformed rules

TEST(Errors, MalformedRulesThrowNamingThePart)
{
    // A rule that must be refused, with the part the message has to mention.
    struct Bad
    {
        const char *rule;
        const char *part; // named in the message
    };
    // Many rows lie just past a bound that other tests accept: BYSECOND=61 fails while 60 runs
    // into the next minute, and BYMONTH=13 fails. Signs differ by part: BYMONTH=-1 is an error,
    // whereas BYMONTHDAY=-1 means the last day. Zero is an error for BYSETPOS and BYYEAR, but
    // BYMONTH=0 merely matches nothing.
    const Bad bad[] = {
        {"FREQ=DAILY;BYDAY=XX", "BYDAY"},
        {"FREQ=DAILY;BYDAY=MO,,TU", "BYDAY"},
        {"FREQ=DAILY;BYDAY=M", "BYDAY"},
        {"FREQ=MONTHLY;BYDAY=0MO", "BYDAY"},
        {"FREQ=MONTHLY;BYDAY=54MO", "BYDAY"},
        {"FREQ=MONTHLY;BYDAY=999TU", "BYDAY"},
        {"FREQ=DAILY;BYHOUR=24", "BYHOUR"},
        {"FREQ=DAILY;BYHOUR=-1", "BYHOUR"},
        {"FREQ=DAILY;BYMINUTE=60", "BYMINUTE"},
        {"FREQ=DAILY;BYSECOND=61", "BYSECOND"},
        {"FREQ=YEARLY;BYMONTH=13", "BYMONTH"},
        {"FREQ=YEARLY;BYMONTH=-1", "BYMONTH"},
        {"FREQ=MONTHLY;BYMONTHDAY=32", "BYMONTHDAY"},
        {"FREQ=YEARLY;BYYEARDAY=367", "BYYEARDAY"},
        {"FREQ=YEARLY;BYWEEKNO=54", "BYWEEKNO"},
        {"FREQ=MONTHLY;BYDAY=MO;BYSETPOS=0", "BYSETPOS"},
        {"FREQ=YEARLY;BYYEAR=0", "BYYEAR"},
        {"FREQ=DAILY;UNTIL=", "UNTIL"},
        {"FREQ=DAILY;UNTIL=2024", "UNTIL"},
        {"FREQ=DAILY;UNTIL=20241301", "UNTIL"},
        {"FREQ=DAILY;UNTIL=20240230T100000", "UNTIL"},
        {"FREQ=DAILY;UNTIL=20240101T250000Z", "UNTIL"},
        {"FREQ=DAILY;COUNT=99999999999", "COUNT"},
        {"FREQ=DAILY;INTERVAL=99999999999999999999", "INTERVAL"},
        {"FREQ=DAILY;BYHOUR=99999999999", "BYHOUR"},
        {"FREQ", "FREQ"},
        {"FREQ=DAILY;COUNT", "COUNT"},
        {"FREQ=FORTNIGHTLY", "FREQ"},
        {"FREQ=WEEKLY;WKST=XX", "WKST"},
        // Blanks, quotes and prefixes do not hide the part at fault.
        {"FREQ=DAILY;BYDAY=MO, XX", "BYDAY"},
        {"FREQ=DAILY;BYHOUR= 24", "BYHOUR"},
        {"'RRULE:FREQ=DAILY;UNTIL= 2024'", "UNTIL"},
        {"FREQ=DAILY;COUNT= 99999999999", "COUNT"},
    };
    for (const Bad &b : bad) {
        // A try block and not EXPECT_THROW, because the text of the exception is examined too.
        try {
            // The range end keeps the expansion short, so a rule accepted by mistake is reported
            // at the next statement and does not run on without a limit.
            recurrence::expandStarts(wall("2024-03-01 10:00:00"), wall("2024-12-31 23:59:59"),
                                     QString::fromLatin1(b.rule));
            // Reached when expandStarts returned normally. The failure is recorded and the loop
            // goes on to the other rules.
            ADD_FAILURE() << "no error for " << b.rule;
        } catch (const RruleError &e) {
            // Looks for the part's name anywhere in the message, so its wording can change freely.
            // An exception of another type is not caught here and fails the test.
            EXPECT_NE(std::string(e.what()).find(b.part), std::string::npos)
                << b.rule << ": " << e.what();
        }
    }
}

} // namespace

// ---- The rule as read, and the costs a rule's lists may bring

namespace {

// The same value several times as a comma-separated list: repeated("0", 3) gives "0,0,0". Joining
// leaves no trailing comma, and a count of 0 gives an empty text.
QString repeated(const char *value, int times)
{
    QStringList items;
    for (int i = 0; i < times; ++i)
        items.append(QString::fromLatin1(value));
    return items.join(u',');
}

// Both ends are included: numbers(1, 3) gives "1,2,3". If from is above to, the text is empty.
QString numbers(int from, int to)
{
    QStringList items;
    for (int v = from; v <= to; ++v)
        items.append(QString::number(v));
    return items.join(u',');
}

} // namespace

// Checks the structure readRule produces, without any expansion: keywords in lower case, lists
// sorted, and repeated values dropped.
TEST(ReadRule, TypedPartsAndEachValueOnce)
{
    const recurrence::RecurrenceRule r = recurrence::readRule(
        u"freq=monthly;INTERVAL=2;UNTIL=20241231T100000Z;WKST=SU;BYDAY=-1FR,MO,2TU,MO;"
        u"BYMONTHDAY=5,-1,5;BYHOUR=9,9,8;BYSETPOS=-1,1,-1");
    EXPECT_EQ(r.frequency, recurrence::Frequency::Monthly);
    EXPECT_EQ(r.interval, 2);
    // The text has an UNTIL and no COUNT, so that is the limit recorded.
    EXPECT_EQ(r.limit, recurrence::SeriesLimit::Until);
    EXPECT_TRUE(r.untilIsUtc);
    // The value is still the UTC figure as written. readRule is given no conversion, so untilIsUtc
    // has to carry the information on to the expansion, which receives utcToWall.
    EXPECT_EQ(r.until, wall("2024-12-31 10:00:00"));
    // Weekdays count from Monday as 0, so Sunday is 6.
    EXPECT_EQ(r.weekStart, 6);
    EXPECT_FALSE(recurrence::linesWeekFromMonday(r));
    // Each pair is the ordinal and the weekday: -1FR is {-1, 4}, 2TU is {2, 1}, and MO without an
    // ordinal is {0, 0}. The list is ordered by ordinal, and the second MO is gone.
    EXPECT_EQ(r.byDay, (std::vector<recurrence::WeekdayNum>{{-1, 4}, {0, 0}, {2, 1}}));
    // Ordered by number, not by place in the month: -1 stands before 5 although it means the last
    // day.
    EXPECT_EQ(r.byMonthDay, (std::vector<int>{-1, 5}));
    EXPECT_EQ(r.byHour, (std::vector<int>{8, 9}));
    EXPECT_EQ(r.bySetPos, (std::vector<int>{-1, 1}));
}

// Guards the cost of a call: local_getDates must read its rule once, even though it needs it both
// for the expansion and for the numbering of the lines.
TEST(ReadRule, CountsEachReading)
{
    // The counter has already been raised by other tests in the same process, so the difference is
    // compared and not the value itself.
    const quint64 before = recurrence::rulesRead();
    recurrence::readRule(u"FREQ=DAILY");
    recurrence::local_getDates(double(wall("2024-03-01 10:00:00")), 0,
                               QStringLiteral("FREQ=DAILY;COUNT=2"));
    // One reading by the direct call and one inside local_getDates.
    EXPECT_EQ(recurrence::rulesRead(), before + 2);
}

TEST(ListCosts, RepeatedTimeValuesDoNotMultiplyOut)
{
    // 800 zeros in each of the three lists were 512 million candidate times a day.
    const QString rule = QStringLiteral("FREQ=DAILY;COUNT=3;BYHOUR=") + repeated("0", 800)
                         + QStringLiteral(";BYMINUTE=") + repeated("0", 800)
                         + QStringLiteral(";BYSECOND=") + repeated("0", 800);
    // Read separately first, to show that the repeats are dropped while reading, before any times
    // are combined.
    const recurrence::RecurrenceRule r = recurrence::readRule(rule);
    // One zero is left in each of the three lists, so a day has 1 x 1 x 1 candidate times.
    EXPECT_EQ(r.byHour.size() + r.byMinute.size() + r.bySecond.size(), 3u);
    recurrence::local_getDates(double(wall("2024-03-01 00:00:00")), 0, rule);
    // Week 9 turns into 10 on Sunday 3 March: it is day 63, (63 + 6) / 7 gives 9, and one is added
    // because Sunday precedes the Monday on which 2024 began.
    EXPECT_EQ(recurrence::rr_result.join(u'|').toStdString(),
              "2024-03-01 00:00:00 FR (5), 9|2024-03-02 00:00:00 SA (6), 9|"
              "2024-03-03 00:00:00 SU (7), 10");
}

TEST(ListCosts, LongSetPositionListGivesWhatItsValuesGive)
{
    // 100,000 entries that name the first and last two weekdays of each month.
    QStringList positions;
    // Four entries in each of 25,000 rounds, with four distinct values among them.
    for (int i = 0; i < 25000; ++i)
        positions << QStringLiteral("1") << QStringLiteral("2") << QStringLiteral("-1")
                  << QStringLiteral("-2");
    const QString base = QStringLiteral("FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=");
    const qint64 start = wall("2000-01-01 09:00:00"), end = wall("2049-12-31 23:59:59");
    const auto longList =
        recurrence::expandStarts(start, end, base + positions.join(u','));
    // The repeated list must give the same starts in the same order as its four distinct values.
    EXPECT_EQ(longList, recurrence::expandStarts(start, end, base + QStringLiteral("1,2,-1,-2")));
    // Fifty years of twelve months with four starts each. A month has at least twenty weekdays, so
    // the four positions never fall on the same day.
    EXPECT_EQ(longList.size(), 50u * 12u * 4u);
}

// A test of cost as much as of result: over the whole range there would be more than six billion
// candidate seconds, and two a day are wanted.
TEST(ListCosts, SetPositionPicksFromTheEndsOfAHugePeriod)
{
    // Every second of the day is a candidate: the first and the last are picked
    // without listing the 86,400 between.
    const QString rule = QStringLiteral("FREQ=DAILY;BYSETPOS=1,-1;BYHOUR=") + numbers(0, 23)
                         + QStringLiteral(";BYMINUTE=") + numbers(0, 59)
                         + QStringLiteral(";BYSECOND=") + numbers(0, 59);
    const auto starts = recurrence::expandStarts(wall("1904-01-01 00:00:00"),
                                                 wall("2099-12-31 23:59:59"), rule);
    // The 196 years from 1904 to 2099 have 196 x 365 days and 49 leap days, 71,589 in all, with
    // two starts each. Fatal because elements are read below.
    ASSERT_EQ(starts.size(), 2u * 71589u);
    EXPECT_EQ(starts[0], wall("1904-01-01 00:00:00"));
    // The two picks of one day follow each other in time order, the last second directly after the
    // first.
    EXPECT_EQ(starts[1], wall("1904-01-01 23:59:59"));
    EXPECT_EQ(starts.back(), wall("2099-12-31 23:59:59"));
}

// Calls expandRule directly, since boundsOfEnd would drop an end that is not above zero.
TEST(Bounds, RangeEndBefore1970IsAnEnd)
{
    // The text entries take an end of 0 or below as none; the typed entry has
    // an end of its own.
    const recurrence::RecurrenceRule r = recurrence::readRule(u"FREQ=HOURLY");
    recurrence::ExpansionBounds bounds;
    // A negative number of seconds. Assigning it sets an end all the same; leaving the field
    // untouched is what means no end.
    bounds.end = wall("1969-06-30 23:59:59");
    const auto e = recurrence::expandRule(r, wall("1969-06-01 00:00:00"), bounds);
    // June has 30 days of 24 hours, and the end at 23:59:59 admits the last start at 23:00.
    ASSERT_EQ(e.starts.size(), 30u * 24u);
    EXPECT_EQ(e.starts.back(), wall("1969-06-30 23:00:00"));
    // No cap was set in bounds, so the list is complete and not reported as cut.
    EXPECT_FALSE(e.capped);
}

// Compares two ways of noticing that a series has too many starts: by calculation before the walk,
// which returns nothing, and by counting during it, which returns what was collected up to that
// point.
TEST(Bounds, CapStopsAsSoonAsItIsPassed)
{
    // A rule, its first start, and which of the two ways is expected to apply.
    struct Row
    {
        const char *rule;
        const char *start;
        bool knownAhead; // the periods' starts are counted: capped before any step
    };
    // The plain daily and minutely fills, the weekly walk of weekdays alone,
    // month days counted a month at a time, and a walk whose periods cannot be
    // counted (a second of 60 at the end of the day runs into the next one)
    // that counts its starts.
    for (const Row &row : {Row{"FREQ=DAILY", "1904-01-01 10:00:00", true},
                           Row{"FREQ=MINUTELY", "1904-01-01 00:00:00", true},
                           Row{"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR,SA,SU", "1904-01-01 10:00:00", true},
                           Row{"FREQ=DAILY;BYMONTHDAY=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,"
                               "19,20,21,22,23,24,25,26,27,28,29,30,31",
                               "1904-01-01 10:00:00", true},
                           Row{"FREQ=DAILY;BYMONTHDAY=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,"
                               "19,20,21,22,23,24,25,26,27,28,29,30,31;BYHOUR=23;BYMINUTE=59;BYSECOND=60",
                               "1904-01-01 10:00:00", false}}) {
        const recurrence::RecurrenceRule r = recurrence::readRule(QString::fromLatin1(row.rule));
        recurrence::ExpansionBounds bounds;
        bounds.end = wall("2099-12-31 23:59:59");
        // The window in which starts count towards the cap is narrower than the range itself: ten
        // days are left out at its beginning and two at its end.
        bounds.countFrom = wall("1904-01-11 00:00:00");
        bounds.countTo = wall("2099-12-29 23:59:59");
        // The cap is the highest number still allowed, so the start numbered 1001 is the one that
        // passes it.
        bounds.maxCounted = 1000;
        const auto e = recurrence::expandRule(r, wall(row.start), bounds);
        EXPECT_TRUE(e.capped) << row.rule;
        // Nothing was walked, so an empty list here means dropped, not that the rule has no
        // starts. Callers have to look at capped to tell the two apart.
        if (row.knownAhead) {
            EXPECT_TRUE(e.starts.empty()) << row.rule;
            EXPECT_EQ(e.periodsVisited, 0) << row.rule;
        } else {
            // e.starts also contains the starts before countFrom, so the window is applied again
            // here, with both ends included.
            const auto counted = std::count_if(e.starts.begin(), e.starts.end(), [&](qint64 t) {
                return t >= bounds.countFrom && t <= bounds.countTo;
            });
            // Exactly one more than the cap: the walk ends at the first start too many.
            EXPECT_EQ(counted, 1001) << row.rule;
            // The last rule gives one start a day, at the midnight after it. Nine fall before the
            // window and 1001 within it, so about 1010 periods are needed, and 1020 leaves a small
            // margin.
            EXPECT_LT(e.periodsVisited, 1020) << row.rule;
        }
        // Not capped when the window holds no more than the cap.
        bounds.countTo = bounds.countFrom + 999 * 60;
        // For the minutely rule the window of 999 minutes, both ends included, holds exactly 1000
        // starts. That equals the cap and must not count as passing it. The end lies a day beyond
        // the window, so starts outside it are also shown not to count.
        bounds.end = bounds.countTo + 86400;
        EXPECT_FALSE(recurrence::expandRule(r, wall(row.start), bounds).capped) << row.rule;
    }
}

// Such a rule repeats its pattern after a fixed time, so the starts of one repeat can be
// multiplied up to the length of the window.
TEST(Bounds, ARepeatingHourlyOrMinutelyRuleIsCappedFromOneRepeat)
{
    // One start an hour (minute 1 of the grid of odd minutes), and two in five
    // days (the hours 3 and 4 of every fifth hour): known to pass the cap
    // without collecting them.
    struct Row
    {
        // The rule, the cap for this row, and whether the series is expected to pass it.
        const char *rule;
        qint64 maxCounted;
        bool capped;
    };
    // With INTERVAL=5 from hour 0, hour 3 is first met after 75 hours and hour 4 after 100. The
    // pattern then repeats every 120 hours, which makes 4 starts in ten days. The last two rows
    // set the cap to exactly the number of starts, the highest value that must not be reported as
    // capped.
    for (const Row &row : {Row{"FREQ=MINUTELY;INTERVAL=2;BYMINUTE=1", 1000, true},
                           Row{"FREQ=HOURLY;INTERVAL=5;BYHOUR=3,4", 1000, true},
                           // The span's 10 days hold 240 and 4 of them.
                           Row{"FREQ=MINUTELY;INTERVAL=2;BYMINUTE=1", 240, false},
                           Row{"FREQ=HOURLY;INTERVAL=5;BYHOUR=3,4", 4, false}}) {
        const recurrence::RecurrenceRule r = recurrence::readRule(QString::fromLatin1(row.rule));
        recurrence::ExpansionBounds bounds;
        bounds.countFrom = wall("2024-01-01 00:00:00");
        // The long window is for the rows meant to pass the cap, the ten days for those that must
        // be walked to the end.
        bounds.countTo = row.capped ? wall("2099-12-29 23:59:59") : wall("2024-01-10 23:59:59");
        bounds.end = bounds.countTo;
        bounds.maxCounted = row.maxCounted;
        // The start at minute 1 matters: with INTERVAL=2 the grid then consists of odd minutes,
        // and BYMINUTE=1 is met every hour. From minute 0 it would not be met at all.
        const auto e = recurrence::expandRule(r, wall("2024-01-01 00:01:00"), bounds);
        EXPECT_EQ(e.capped, row.capped) << row.rule;
        // Ten days have 7200 steps of two minutes, so staying below 1000 means that the walk jumps
        // over minutes BYMINUTE rules out.
        EXPECT_LT(e.periodsVisited, 1000) << row.rule;
        if (!row.capped) {
            // Walked and counted: the span's starts are all there.
            const auto counted = std::count_if(e.starts.begin(), e.starts.end(), [&](qint64 t) {
                return t >= bounds.countFrom && t <= bounds.countTo;
            });
            EXPECT_EQ(counted, row.maxCounted) << row.rule;
        }
    }
}

namespace {

/// Wall-clock seconds of a date and time; any year from 1 on.
qint64 at(int y, int m, int d, int h = 0, int mi = 0)
{
    // Counts from 1970-01-01 00:00 as 0, negative before it. It takes numbers and not text, so
    // loops and tables need no parsing.
    return civil::daysFromCivil(y, m, d) * civil::kSecondsPerDay + h * 3600 + mi * 60;
}

// Drops the starts before first and keeps one equal to it. The vector is taken by value, so the
// caller's list stays as it is.
std::vector<qint64> from(std::vector<qint64> starts, qint64 first)
{
    std::erase_if(starts, [first](qint64 t) { return t < first; });
    return starts;
}

// Of type qint64, so that products such as 3 * 365 * kDay are computed in 64 bits.
constexpr qint64 kHour = 3600, kDay = 86400;
// A rule part without a leading or trailing semicolon, to be joined to a text that ends in one.
const char *const kEveryHour =
    "BYHOUR=0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23";

} // namespace

// Expands each rule twice, once from its own start and once with walkFrom set, and requires the
// same starts within the range at a bounded number of steps.
TEST(WalkStart, BeginsAtThePeriodThatHoldsTheRangeStart)
{
    // A range before 1970 and series from long before it: the walk takes the
    // periods of the range (a step each), not those from DTSTART on, and gives
    // the same starts from the range start on, on the grid of INTERVAL. A series
    // with COUNT counts the periods it skips where each yields the same.
    const qint64 rangeFrom = at(1968, 3, 10, 7), rangeEnd = at(1971, 2, 20, 23, 59);
    struct Row
    {
        QString rule;
        qint64 start;
        qint64 period; // seconds a step of the walk covers at the least
    };
    const QString hours = QString::fromLatin1(kEveryHour);
    // The period column is a lower bound used to limit the steps. For
    // MINUTELY;INTERVAL=13;BYHOUR=9 at most five minutes of the grid fall into the hour, so a
    // sixth of a day per step is a cautious figure.
    const Row rows[] = {
        {"FREQ=DAILY;" + hours, at(1900, 1, 1, 9), kDay},
        {"FREQ=DAILY", at(1800, 1, 1, 9), kDay},
        {"FREQ=DAILY;INTERVAL=3;BYHOUR=8,20", at(1900, 1, 2, 9), 3 * kDay},
        {"FREQ=WEEKLY", at(1800, 1, 1, 9), 7 * kDay},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,FR", at(1900, 1, 3, 9), 14 * kDay},
        {"FREQ=WEEKLY;INTERVAL=3;BYDAY=MO;BYMONTH=3,6;BYSETPOS=-1", at(1900, 1, 3, 9), 21 * kDay},
        {"FREQ=MONTHLY;INTERVAL=5;BYDAY=-1FR", at(1600, 7, 1, 9), 5 * 28 * kDay},
        {"FREQ=YEARLY;INTERVAL=3;BYMONTH=3;BYDAY=1SU", at(1601, 1, 1, 9), 3 * 365 * kDay},
        {"FREQ=HOURLY;INTERVAL=7;BYMINUTE=0,30", at(1960, 1, 1, 0, 30), 7 * kHour},
        {"FREQ=HOURLY;INTERVAL=5", at(1950, 1, 1, 1), 5 * kHour},
        {"FREQ=MINUTELY;INTERVAL=13;BYHOUR=9", at(1967, 1, 1, 9, 1), kDay / 6},
        {"FREQ=MINUTELY;INTERVAL=7", at(1966, 1, 1), 7 * 60},
        // COUNT, each period the same: 20,000 days from 1940, 1,500 weeks from
        // 1945, 2,000,000 minutes from 1966 end in the range.
        {"FREQ=DAILY;COUNT=40000;BYHOUR=6,18", at(1940, 1, 1, 12), kDay},
        {"FREQ=WEEKLY;COUNT=3000;BYDAY=TU,TH", at(1945, 1, 4, 9), 7 * kDay},
        {"FREQ=MINUTELY;COUNT=2000000", at(1966, 1, 1), 60},
        {"FREQ=MONTHLY;COUNT=1700;BYMONTHDAY=-1,-2", at(1900, 1, 31, 9), 28 * kDay},
        {"FREQ=YEARLY;COUNT=300;BYMONTH=2,8;BYMONTHDAY=5;BYHOUR=7,19", at(1901, 2, 5, 12), 365 * kDay},
        {"FREQ=YEARLY;INTERVAL=2;COUNT=100", at(1800, 6, 15, 9), 2 * 365 * kDay},
    };
    for (const Row &row : rows) {
        const recurrence::RecurrenceRule r = recurrence::readRule(row.rule);
        // The reference: no walkFrom, so the expansion covers the series from its own start.
        recurrence::ExpansionBounds whole;
        whole.end = rangeEnd;
        recurrence::ExpansionBounds near = whole;
        // The single difference between the two expansions, so any deviation in the result comes
        // from the skipped part.
        near.walkFrom = rangeFrom;
        const auto all = recurrence::expandRule(r, row.start, whole);
        // Skipped periods still have to be charged against COUNT. MINUTELY;COUNT=2000000 lasts
        // about 1,389 days from 1 January 1966 and so ends in October 1969, inside the range;
        // forgetting the skipped minutes would let it run on.
        const auto walked = recurrence::expandRule(r, row.start, near);
        // Both lists are trimmed to the range before they are compared, because a walk may also
        // return starts of its first period that lie before walkFrom.
        const auto wanted = from(all.starts, rangeFrom);
        // A row without starts in the range would compare two empty lists and show nothing.
        ASSERT_FALSE(wanted.empty()) << row.rule.toStdString();
        EXPECT_EQ(from(walked.starts, rangeFrom), wanted) << row.rule.toStdString();
        // The length of the range in steps. Three are added for the part lost in the division and
        // for periods that are cut by an end of the range.
        const qint64 steps = (rangeEnd - rangeFrom) / row.period + 3;
        EXPECT_LE(walked.periodsVisited, steps) << row.rule.toStdString();
        // Allows up to 48 starts beyond those wanted, so the result cannot carry a long run from
        // before the range.
        EXPECT_LE(qint64(walked.starts.size()), qint64(wanted.size()) + 48)
            << row.rule.toStdString();
    }
}

// If the series can be seen to end before walkFrom, the expansion must return without visiting a
// period.
TEST(WalkStart, ASeriesOverBeforeTheRangeTakesNoStep)
{
    // UNTIL before the range, and a COUNT used up before it (50,000 hours from
    // 1962 end in 1967; 3,000 days of one start from 1930 in 1938).
    const qint64 rangeFrom = at(1968, 3, 10, 7), rangeEnd = at(2099, 12, 31, 23, 59);
    const QString hours = QString::fromLatin1(kEveryHour);
    // Three rules end by UNTIL and three by COUNT. The last one gives 3 x 24 = 72 starts a week,
    // so its 3000 are used up in about 42 weeks.
    const QString rules[] = {
        "FREQ=DAILY;UNTIL=19680301T000000;" + hours,
        "FREQ=WEEKLY;UNTIL=19680301;BYDAY=MO,TU;BYMONTH=1,2,3",
        "FREQ=YEARLY;UNTIL=19680301T000000Z;BYMONTH=3;BYDAY=1SU",
        "FREQ=HOURLY;COUNT=100000;BYMINUTE=15,45",
        "FREQ=DAILY;COUNT=3000",
        "FREQ=WEEKLY;COUNT=3000;BYDAY=MO,WE,FR;" + hours,
    };
    for (const QString &rule : rules) {
        recurrence::ExpansionBounds bounds;
        bounds.end = rangeEnd;
        bounds.walkFrom = rangeFrom;
        // From 1930 each of the series is over well before March 1968.
        const auto e = recurrence::expandRule(recurrence::readRule(rule), at(1930, 1, 1), bounds);
        // An empty result would not be enough, since a walk through all the skipped years could
        // give it too.
        EXPECT_EQ(e.periodsVisited, 0) << rule.toStdString();
        EXPECT_EQ(from(e.starts, rangeFrom), std::vector<qint64>{}) << rule.toStdString();
        // The same series from a start nearer the range does reach into it.
        const auto nearer = recurrence::expandRule(recurrence::readRule(rule), at(1967, 12, 1), bounds);
        // The counterpart for COUNT: started in December 1967, the same number of starts lasts
        // into the range, so the result above came from the count and not from the rule. Rules
        // with UNTIL are exempt, as their limit lies before the range whatever the start.
        EXPECT_FALSE(from(nearer.starts, rangeFrom).empty() && !rule.contains(u"UNTIL"))
            << rule.toStdString();
    }
}

// Tests the calculation made ahead of the walk on both sides of the cap, for combinations of
// frequency, weekdays, month days and hours.
TEST(Bounds, ASeriesKnownToPassTheCapIsDroppedWithoutAStep)
{
    // The widest range with the import's cap of a million per event: a day of
    // 24 starts passes it in 114 years, whatever COUNT above that allows; so do
    // 20 days of every month, not 15.
    struct Row
    {
        QString rule;
        bool capped;
    };
    const QString hours = QString::fromLatin1(kEveryHour);
    // Close pairs show how exact the estimate has to be. Four weekdays with 24 starts each come to
    // about 982,000 over the window and are walked, five come to about 1,227,000 and are dropped.
    // Likewise 15 days of every month give about 847,000 and 20 days about 1,129,000.
    const Row rows[] = {
        {"FREQ=DAILY;" + hours, true},
        {"FREQ=DAILY;INTERVAL=2;" + hours + ";BYMINUTE=0,30", true},
        {"FREQ=WEEKLY;BYDAY=MO,WE,FR,SA,SU;" + hours, true},
        {"FREQ=DAILY;COUNT=5000000;" + hours, true},
        {"FREQ=HOURLY;BYMINUTE=0,20,40", true},
        {"FREQ=YEARLY;BYMONTHDAY=" + numbers(1, 28) + ";" + hours, true},
        {"FREQ=MONTHLY;BYMONTHDAY=" + numbers(1, 20) + ";" + hours, true},
        {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;" + hours, true},
        {"FREQ=DAILY;INTERVAL=7;BYDAY=FR;" + hours + ";BYMINUTE=0,10,20,30,40,50", true},
        {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR,SA,1SU;" + hours, true},
        {"FREQ=YEARLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;" + hours, true},
        {"FREQ=YEARLY;BYMONTH=" + numbers(1, 10) + ";BYDAY=MO,TU,WE,TH,FR,SA,SU;" + hours, true},
        {"FREQ=DAILY;BYMONTHDAY=" + numbers(1, 20) + ";" + hours, true},
        {"FREQ=HOURLY;BYDAY=MO,TU,WE,TH,FR", true},
        {"FREQ=MINUTELY;INTERVAL=5;BYDAY=SU", true},
        // Neighbours within the cap are walked.
        {"FREQ=DAILY;BYHOUR=0,1,2,3,4,5,6,7,8,9,10,11,12", false},
        {"FREQ=DAILY;COUNT=900000;" + hours, false},
        {"FREQ=MONTHLY;BYMONTHDAY=" + numbers(1, 15) + ";" + hours, false},
        {"FREQ=DAILY;BYDAY=MO,TU,WE,TH;" + hours, false},
    };
    for (const Row &row : rows) {
        recurrence::ExpansionBounds bounds;
        bounds.end = at(2099, 12, 31, 23, 59);
        // The window leaves out two days at each end of the range, so the estimate has to be made
        // for the window and not for the whole range.
        bounds.countFrom = at(1904, 1, 3);
        bounds.countTo = at(2099, 12, 29, 23, 59);
        bounds.maxCounted = 1'000'000;
        // Lies before the series starts, so nothing can be skipped and the number of steps is not
        // reduced by it.
        bounds.walkFrom = at(1903, 12, 30);
        const auto e = recurrence::expandRule(recurrence::readRule(row.rule), at(1904, 1, 1, 9), bounds);
        EXPECT_EQ(e.capped, row.capped) << row.rule.toStdString();
        if (row.capped) {
            // Dropped before the first step, which is what distinguishes this from a walk that ran
            // into the cap.
            EXPECT_EQ(e.periodsVisited, 0) << row.rule.toStdString();
            EXPECT_TRUE(e.starts.empty()) << row.rule.toStdString();
        } else {
            // The rules that stay below the cap still give a long list. The lower bound shows that
            // they were really expanded and not merely left unmarked.
            EXPECT_GE(e.starts.size(), 800'000u) << row.rule.toStdString();
        }
    }
}

// A position beyond the size of a period selects nothing and is no error, and the search for it
// has to come to an end.
TEST(SetPositions, APositionNoPeriodHoldsPicksNothingButASeriesOfDtstartAloneStays)
{
    // Starts late on the last evening before 1970 and ends at midnight on 1 March. The end is
    // above zero, so expandStarts takes it as a range end.
    const qint64 start = at(1969, 12, 31, 23), end = at(1970, 3, 1);
    auto starts = [&](const char *rule) {
        return recurrence::expandStarts(start, end, QString::fromLatin1(rule));
    };
    // A week holds seven days, a day of BYHOUR=1,2 two times.
    EXPECT_TRUE(starts("FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYSETPOS=8").empty());
    // A day has the two times 01:00 and 02:00, so there is no third from the end.
    EXPECT_TRUE(starts("FREQ=DAILY;BYHOUR=1,2;BYSETPOS=-3").empty());
    // The second from the end of two is 01:00. On 31 December that lies before the start at 23:00,
    // and on 1 March after the end, which leaves the 31 days of January and the 28 of February.
    EXPECT_EQ(starts("FREQ=DAILY;BYHOUR=1,2;BYSETPOS=-2").size(), 59u);
    // FREQ=SECONDLY stands for DTSTART alone here, whatever BYSETPOS says.
    EXPECT_EQ(starts("FREQ=SECONDLY;BYSETPOS=3"), std::vector<qint64>{start});
}
