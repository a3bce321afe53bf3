/*
 * Checks the table of occurrences built from a parsed calendar: its cells, headings, column
 * widths, sorting and text for the list, the clipboard and exports. Most tests go through
 * tableOf() with calendar text, a date range and optional column flags and sort position; others
 * fill ImportOptions and call buildOccurrenceTable() themselves. Columns are addressed in two
 * ways, by fixed data column or by position among those shown, and several tests turn on the
 * difference. The last ones check that a copy too large is refused and that running out of memory
 * reaches the caller as an exception.
 */
#include "ImportFixture.h"
#include "tests/common/AddressSpaceLimit.h"

#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

static const QDate June1(2024, 6, 1), June30(2024, 6, 30);

TEST(Rows, EmptyListHasTheInitialWidths)
{
    const ListedTable t = tableOf(ics({}), June1, June30);
    EXPECT_TRUE(t.rows.empty());
    EXPECT_EQ(t.columnWidths, (QVector<int>{56, 72, 64, 56, 50, 50, 100, 100, 100, 100, 50}));
    // The eleven widths add up to 798, and the table adds 70 of its own. With no column shown,
    // those 70 are all that is left, as a later test checks.
    EXPECT_EQ(tableWidth(t), 868);
    EXPECT_EQ(t.headings, (QStringList{"Line no.", "From date", "Begin", "To date", "End", "Summary",
                                       "Categories", "Description", "Location", "Attendees", "Hours"}));
    EXPECT_EQ(t.fileName, "test.ics");
}

TEST(Rows, NoFileGivesTheColumnsOnly)
{
    ImportOptions o;
    // One flag for each data column, in order. Flags 0, 2 and 5 are set, and dataColumns lists
    // just these numbers.
    o.colStatus = {1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0};
    const ListedTable t = listed(buildOccurrenceTable(nullptr, o));
    EXPECT_EQ(t.dataColumns, (QVector<int>{0, 2, 5}));
    EXPECT_EQ(t.headings, (QStringList{"Line no.", "Begin", "Summary"}));
    EXPECT_TRUE(t.fileName.isEmpty());
    // Without a calendar there are headings but no widths, whereas a calendar without events does
    // get its initial widths.
    EXPECT_TRUE(t.columnWidths.isEmpty());
}

TEST(Rows, CellsOfASingleEvent)
{
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:20240603T100000", "DTEND:20240603T113000",
             "SUMMARY:Review", "CATEGORIES:Work,Meeting", "DESCRIPTION:Agenda\\nNotes",
             "LOCATION:Room 1\\, east", "ATTENDEE;CN=Ann:mailto:a@x", "END:VEVENT"}),
        June1, June30);
    ASSERT_EQ(t.rows.size(), 1u);
    // In the calendar text "\n" stands for a line break, shown here as "<br>", and "\," for a
    // plain comma. From 10:00 to 11:30 is 90 minutes, hence "1.50".
    EXPECT_EQ(t.rows[0], (QStringList{"0001", "2024-06-03", "2024-06-03 10:00", "2024-06-03",
                                      "2024-06-03 11:30", "Review", "Work,Meeting", "Agenda<br>Notes",
                                      "Room 1, east", "Ann", "1.50"}));
}

TEST(Rows, WithoutEndTheEndCellsAreEmpty)
{
    const ListedTable t = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:20240603T100000", "SUMMARY:Open end", "END:VEVENT"}), June1, June30);
    ASSERT_EQ(t.rows.size(), 1u);
    // A missing end gives empty cells, and the hours are empty too rather than "0.00", which would
    // read as an event of no length.
    EXPECT_EQ(t.rows[0][ColToDate], "");
    EXPECT_EQ(t.rows[0][ColEnd], "");
    EXPECT_EQ(t.rows[0][ColHours], "");
}

TEST(Rows, OnlyShownColumnsAndNoneAtAll)
{
    const QByteArray cal = ics({"BEGIN:VEVENT", "DTSTART:20240603T100000", "SUMMARY:A", "END:VEVENT",
                                "BEGIN:VEVENT", "DTSTART:20240604T100000", "SUMMARY:B", "END:VEVENT"});
    // Rows hold only the shown cells, so "Summary" is at index 0 and "Hours" at 1. The hours are
    // empty because these events have no end, and both widths stay at the minimum of 50.
    ListedTable t = tableOf(cal, June1, June30, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_EQ(t.dataColumns, (QVector<int>{5, 10}));
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[1], (QStringList{"B", ""}));
    EXPECT_EQ(t.columnWidths, (QVector<int>{50, 50}));

    // Eleven zeros hide every column. An empty flag list is something else: the sorting test
    // passes one and gets the full set.
    t = tableOf(cal, June1, June30, QVector<qint64>(11, 0));
    EXPECT_TRUE(t.headings.isEmpty());
    EXPECT_TRUE(t.columnWidths.isEmpty());
    EXPECT_EQ(tableWidth(t), 70);
    ASSERT_EQ(t.rows.size(), 2u); // a row per event all the same
    EXPECT_TRUE(t.rows[0].isEmpty());
}

TEST(Rows, ColumnsWidenWithTheirLongestCellUpTo450)
{
    auto widthFor = [](const QByteArray &summary) {
        const QByteArray line = "SUMMARY:" + summary;
        const ListedTable t = tableOf(
            ics({"BEGIN:VEVENT", "DTSTART:20240603T100000", line.constData(), "END:VEVENT"}),
            June1, June30);
        return t.columnWidths[ColSummary];
    };
    // A character counts as 8, within limits of 50 and 450: 60 characters would need 480 and get
    // 450, 6 would need 48 and get 50, and 7 get exactly 56.
    EXPECT_EQ(widthFor(QByteArray(60, 'x')), 450);
    EXPECT_EQ(widthFor(QByteArray(6, 'x')), 50);
    EXPECT_EQ(widthFor(QByteArray(7, 'x')), 56);
    // "<br>" counts with its four characters.
    EXPECT_EQ(widthFor("abc\\ndef"), 80);
}

// Each column names its longest cells, so that the window can measure them in
// the list's font: distinct forms (digits written as "0"), longest first, a
// few at most; the dates in every form the rows' days take.
TEST(Rows, ColumnsNameTheirLongestCells)
{
    // Gathers the content lines of the next calendar. event() appends to it and calendar() uses it
    // up, so each group of events below starts from an empty list.
    QList<QByteArray> lines;
    auto event = [&lines](const char *start, const char *end, const QByteArray &summary) {
        lines << "BEGIN:VEVENT" << QByteArray("DTSTART:") + start;
        // A null end leaves out DTEND, which gives empty end and hours cells.
        if (end)
            lines << QByteArray("DTEND:") + end;
        lines << "SUMMARY:" + summary << "END:VEVENT";
    };
    event("20240603T100000", "20240603T113000", "Team 12");
    event("20240604T100000", nullptr, "Team 7");
    event("20240605T100000", "20240605T110000", "Talk 99");
    event("20240606T100000", "20240606T110000", "Team 34"); // same form as the first
    event("20240607T100000", "20240607T110000", "Room 3");
    auto calendar = [&lines] {
        QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
        for (const QByteArray &l : lines)
            text += l + "\r\n";
        // Without this the next calendar would contain the earlier events again and their forms
        // would mix with the new ones.
        lines.clear();
        return parseIcs(text + "END:VCALENDAR\r\n");
    };

    ImportOptions o;
    o.from = June1;
    o.to = June30;
    o.separator = QStringLiteral(".");
    o.dateStyle = DateCellStyle::Fixed;
    QVector<ColumnContent> c = listColumnContents(buildOccurrenceTable(calendar(), o));
    ASSERT_EQ(c.size(), 11);
    EXPECT_EQ(c[ColSummary].width, 56);
    // "Team 12" and "Team 34" both become "Team 00" and count once. Seven characters come before
    // six, and forms of equal length keep the order of the rows, so "Team 00" precedes "Talk 00".
    EXPECT_EQ(c[ColSummary].longest, (QStringList{"Team 00", "Talk 00", "Team 0", "Room 0"}));
    EXPECT_EQ(c[ColLineNo].longest, QStringList{"0000"});
    EXPECT_EQ(c[ColBegin].longest, QStringList{"0000-00-00 00:00"});
    // One event has no end, yet no empty form appears here or under the hours: empty cells name
    // nothing to measure. A column with only empty cells, such as the location, has an empty list.
    EXPECT_EQ(c[ColToDate].longest, QStringList{"0000-00-00"});
    EXPECT_EQ(c[ColHours].longest, (QStringList{"0.00"}));
    EXPECT_TRUE(c[ColLocation].longest.isEmpty());

    // Localised dates: each month's name and each count of day digits.
    o.dateStyle = DateCellStyle::Localised;
    // Only "From date" is shown, so its content is at index 0. The results go by position among
    // the shown columns, which matched the data columns above only because all were shown.
    o.colStatus = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The range has to reach into July, or the event of 4 July would give no row and its month no
    // form.
    o.to = QDate(2024, 7, 31);
    event("20240603T100000", nullptr, "x");
    event("20240612T100000", nullptr, "x");
    event("20240704T100000", nullptr, "x");
    c = listColumnContents(buildOccurrenceTable(calendar(), o));
    ASSERT_EQ(c.size(), 1);
    QStringList forms;
    // The expected forms are worked out with abbreviatedDate() because month names and day digits
    // depend on the locale.
    for (const QDate d : {QDate(2024, 6, 12), QDate(2024, 6, 3), QDate(2024, 7, 4)}) {
        QString form = abbreviatedDate(d);
        for (QChar &ch : form)
            if (ch.isDigit())
                ch = u'0';
        // Where the locale pads the day to two digits, 3 and 12 June have the same form, which
        // must be listed once.
        if (!forms.contains(form))
            forms << form;
    }
    // The sort has to be stable: forms of equal length stay in row order, as in the table's own
    // list.
    std::stable_sort(forms.begin(), forms.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    EXPECT_EQ(c[0].longest, forms);

    // Of many lengths only the longest few are kept.
    for (int n = 1; n <= 40; ++n)
        event("20240603T100000", nullptr, QByteArray(n, 'a'));
    // Back to "Summary" alone, with forty texts of 1 to 40 letters. Letters are not folded as
    // digits are, so there are forty distinct forms.
    o.colStatus = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    c = listColumnContents(buildOccurrenceTable(calendar(), o));
    ASSERT_EQ(c.size(), 1);
    // The longest text has 40 characters, at 8 each.
    EXPECT_EQ(c[0].width, 320);
    ASSERT_FALSE(c[0].longest.isEmpty());
    EXPECT_LE(c[0].longest.size(), 16);
    EXPECT_EQ(c[0].longest.first(), QString(40, u'a'));
    // Shows that the kept forms are the longest without a gap: 40, 39, 38 and so on, though the
    // rows came shortest first.
    for (int i = 1; i < c[0].longest.size(); ++i)
        EXPECT_EQ(c[0].longest[i].size(), 40 - i);
}

struct HoursCase {
    qint64 seconds;
    const char *separator;
    const char *expected;
};

class Hours : public ::testing::TestWithParam<HoursCase> {};

TEST_P(Hours, WholeMinutesInHoursWithTheChosenSeparator)
{
    const HoursCase &c = GetParam();
    EXPECT_EQ(hoursText(c.seconds, QString::fromUtf8(c.separator)), QString::fromUtf8(c.expected));
}

// Seconds are cut to whole minutes before the hours are rounded to two places: 100 seconds are 1
// minute, or 0.0167 hours, so "0.02", where 100 / 3600 would give "0.03". Hours do not roll over
// into days, so three days are "72.00", and a negative span keeps its sign.
INSTANTIATE_TEST_SUITE_P(Cases, Hours,
                         ::testing::Values(HoursCase{5400, ",", "1,50"}, HoursCase{5400, ".", "1.50"},
                                           HoursCase{59, ".", "0.00"}, HoursCase{100, ".", "0.02"},
                                           HoursCase{-5400, ".", "-1.50"}, HoursCase{0, ",", "0,00"},
                                           HoursCase{86400 * 3, ".", "72.00"},
                                           HoursCase{20 * 60, ".", "0.33"},
                                           HoursCase{40 * 60, ".", "0.67"}));

TEST(Rows, SortColumnIsAPositionAmongTheShownColumns)
{
    const QByteArray cal = ics({"BEGIN:VEVENT", "DTSTART:20240603T100000", "SUMMARY:b", "CATEGORIES:z",
                                "END:VEVENT", "BEGIN:VEVENT", "DTSTART:20240604T100000",
                                "SUMMARY:a", "CATEGORIES:y", "END:VEVENT", "BEGIN:VEVENT",
                                "DTSTART:20240605T100000", "SUMMARY:c", "CATEGORIES:x", "END:VEVENT"});
    // The empty flag list shows all columns, so position 5 is the summary.
    ListedTable t = tableOf(cal, June1, June30, {}, 5);
    EXPECT_EQ(t.sortColumn, 5);
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ((QStringList{t.rows[0][5], t.rows[1][5], t.rows[2][5]}), (QStringList{"a", "b", "c"}));
    // The line numbers record the build order.
    EXPECT_EQ(t.rows[0][0], "0002");
    // With "From date" hidden, position 5 is "Categories".
    t = tableOf(cal, June1, June30, {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 5);
    EXPECT_EQ((QStringList{t.rows[0][5], t.rows[1][5], t.rows[2][5]}), (QStringList{"x", "y", "z"}));
    // A position beyond the shown columns keeps the build order.
    t = tableOf(cal, June1, June30, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 7);
    // Only one column is shown, so position 7 names none; "b", "a", "c" is the order of the start
    // times.
    EXPECT_EQ((QStringList{t.rows[0][0], t.rows[1][0], t.rows[2][0]}), (QStringList{"b", "a", "c"}));
}

TEST(Rows, LocalisedDateCellsUseTheAbbreviatedForm)
{
    // The date style is left at its default here, which gives the localised form; the tables from
    // tableOf() above have dates such as "2024-06-03".
    ImportOptions o;
    o.from = June1;
    o.to = June30;
    const auto cal = parseIcs(ics({"BEGIN:VEVENT", "DTSTART:20240603T100000", "DTEND:20240604T100000",
                                   "END:VEVENT"}));
    const ListedTable t = listed(buildOccurrenceTable(cal, o));
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0][ColFromDate], abbreviatedDate(QDate(2024, 6, 3)));
    EXPECT_EQ(t.rows[0][ColToDate], abbreviatedDate(QDate(2024, 6, 4)));
    // The two checks before this compare abbreviatedDate() with itself, so this one makes sure
    // that the form really holds the year.
    EXPECT_TRUE(t.rows[0][ColFromDate].contains("2024"));
}

// The texts are stored once, line breaks as line feeds; each reader gets its
// own form of them.
TEST(Rows, EachReaderGetsItsFormOfTheTexts)
{
    const ListedTable l = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:20240603T100000", "DTEND:20240603T113000",
             "SUMMARY:one\\ntwo", "DESCRIPTION:say \"hi\"\\; then<BR>go\\nhome", "LOCATION:room\t4\t\tB", "END:VEVENT"}),
        June1, June30);
    // A reference into l, which must stay alive as long as t is used.
    const OccurrenceTable &t = l.table;
    ASSERT_EQ(t.rowCount(), 1u);
    EXPECT_EQ(t.eventOf(0).summary.toString(), "one\ntwo");
    // A literal "<BR>" in the text counts as a break for the clipboard, quoted CSV and MySQL, but
    // the list and plain CSV leave it as written. Quoted CSV doubles the quotation marks and uses
    // CR for a break; plain CSV turns ";" into ",".
    struct Case {
        CellStyle style;
        const char *summary, *description, *hours, *location;
    } cases[] = {
        {CellStyle::List, "one<br>two", "say \"hi\"; then<BR>go<br>home", "1.50", "room\t4\t\tB"},
        // The clipboard parts its fields with TABs: the text's own TABs are blanks.
        {CellStyle::Copy, "one two", "say \"hi\"; then go home", "1.50", "room 4  B"},
        {CellStyle::CsvQuoted, "one\rtwo", "say \"\"hi\"\"; then\rgo\rhome", "1.50", "room\t4\t\tB"},
        {CellStyle::CsvPlain, "one<br>two", "say \"hi\", then<BR>go<br>home", "1.50", "room\t4\t\tB"},
        {CellStyle::MySql, "one\ntwo", "say \"hi\"; then\ngo\nhome", "1.50", "room\t4\t\tB"},
    };
    for (const Case &c : cases) {
        // dataCell() takes a data column and cell() a position among the shown columns. With every
        // column shown the two numbers agree, so ColDescription can serve as a position in the
        // next check.
        EXPECT_EQ(t.dataCell(0, ColSummary, c.style), QString::fromUtf8(c.summary)) << int(c.style);
        EXPECT_EQ(t.cell(0, ColDescription, c.style), QString::fromUtf8(c.description)) << int(c.style);
        EXPECT_EQ(t.dataCell(0, ColHours, c.style), QString::fromUtf8(c.hours)) << int(c.style);
        EXPECT_EQ(t.dataCell(0, ColLocation, c.style), QString::fromUtf8(c.location)) << int(c.style);
    }
    // A data column that is not shown is still there for an exporter.
    const ListedTable hidden = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:20240603T100000", "SUMMARY:s", "LOCATION:here", "END:VEVENT"}),
        June1, June30, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    EXPECT_EQ(hidden.table.dataCell(0, ColLocation, CellStyle::MySql), "here");
    // Position 1 lies past the single shown column and gives an empty text.
    EXPECT_EQ(hidden.table.cell(0, 1), "");
}

TEST(Rows, ContentTextOfTheList)
{
    const ListedTable l = tableOf(
        ics({"BEGIN:VEVENT", "DTSTART:20240603T100000", "SUMMARY:a\\nb", "END:VEVENT",
             "BEGIN:VEVENT", "DTSTART:20240604T100000", "SUMMARY:c", "END:VEVENT"}),
        June1, June30, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    QString text;
    ASSERT_TRUE(tableContentText(l.table, CellStyle::Copy, 1000, text));
    // Cells are parted by a TAB and rows by a line feed, with no headings and no line feed at the
    // end.
    EXPECT_EQ(text, "0001\ta b\n0002\tc");
    // The size is an upper bound found without making the text, so it may exceed the real length
    // but must not fall below it.
    EXPECT_LE(text.size(), tableContentSize(l.table, CellStyle::Copy));
    // Too long for the room given: refused, nothing written.
    QString kept = "kept";
    // The text needs 15 characters and only 5 are allowed.
    EXPECT_FALSE(tableContentText(l.table, CellStyle::Copy, 5, kept));
    EXPECT_EQ(kept, "kept");
}

TEST(Rows, CopyOfAListFarLargerThanMemoryIsRefusedBeforeItIsMade)
{
    // One 3 MB location over 640,000 hourly rows: about two trillion characters.
    const QByteArray location = "LOCATION:" + QByteArray(3 << 20, 'x');
    ImportOptions o;
    o.from = QDate(2024, 1, 1);
    // 640,000 hours are about 73 years, so the series ends in 2097; a shorter range would cut off
    // rows.
    o.to = QDate(2099, 12, 31);
    const OccurrenceTable t = buildOccurrenceTable(
        parseIcs(ics({"BEGIN:VEVENT", "DTSTART:20240101T000000", "DTEND:20240101T003000",
                      "RRULE:FREQ=HOURLY;COUNT=640000", location.constData(), "END:VEVENT"})),
        o);
    ASSERT_EQ(t.rowCount(), 640000u);
    // The product is about 2.01 trillion and would overflow an int, so one factor is cast to
    // qint64 first.
    EXPECT_GT(tableContentSize(t, CellStyle::Copy), qint64(640000) * (3 << 20));
    QString text;
    // The limit of 1 << 40 is about 1.1 trillion, a little over half of what the copy needs. The
    // refusal has to come from the computed size, as no such text could be built first.
    EXPECT_FALSE(tableContentText(t, CellStyle::Copy, qint64(1) << 40, text));
    EXPECT_TRUE(text.isEmpty());
}

// The address and thread sanitizers reserve far more address space than any
// limit, and their allocators end the program where memory runs out.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DL_NO_ADDRESS_LIMIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The __has_feature test stands in a nested #if because a compiler without that macro could not
// parse its arguments in the #elif line itself.
#define DL_NO_ADDRESS_LIMIT 1
#endif
#endif

// Memory running out while the occurrences and rows are built is reported to
// the caller (App shows a message) instead of ending the program.
TEST(Rows, MemoryRunningOutWhileBuildingIsReported)
{
#ifdef DL_NO_ADDRESS_LIMIT
    GTEST_SKIP() << "not under the address or thread sanitizer";
#else
    // Eight series of a million rows each; a little more room than the events need.
    QByteArray text = "BEGIN:VCALENDAR\r\n";
    // The loop number is the minute of the start, so it must stay a single digit for the time to
    // keep six. A million minutes are about 694 days, so each series ends in 2025, well inside the
    // range.
    for (int i = 0; i < 8; ++i)
        text += "BEGIN:VEVENT\r\nDTSTART:20240101T000" + QByteArray::number(i)
            + "00\r\nRRULE:FREQ=MINUTELY;COUNT=1000000\r\nSUMMARY:m\r\nEND:VEVENT\r\n";
    text += "END:VCALENDAR\r\n";
    // Parsed before the memory in use is measured, so the events are part of that amount and the
    // extra room is left to the building.
    const auto cal = parseIcs(text);
    ImportOptions o;
    o.from = QDate(2024, 1, 1);
    o.to = QDate(2099, 12, 31);
    QFile statm("/proc/self/statm");
    ASSERT_TRUE(statm.open(QIODevice::ReadOnly));
    // The first field of statm is the program's total size in pages, the same address space that
    // the limit bounds.
    const qint64 used = statm.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
    bool reported = false;
    {
        // 48 MB for 8 million rows is about 6 bytes a row. The inner block keeps the limit to the
        // build alone, so the check after it can allocate freely.
        const AddressSpaceLimit limit(rlim_t(used + (48 << 20)));
        ASSERT_TRUE(limit.ok());
        try {
            buildOccurrenceTable(cal, o);
        } catch (const std::bad_alloc &) {
            // The handler only sets a flag, since the limit is still in force here and a message
            // might need memory.
            reported = true;
        }
    }
    EXPECT_TRUE(reported);
    // With the memory back, the same list is built: 8 million rows.
    cal->occurrences.reset();
    // The calendar holds on to its occurrences, so they are dropped first and this build has to
    // expand all eight series again.
    EXPECT_EQ(buildOccurrenceTable(cal, o).rowCount(), 8'000'000u);
#endif
}
