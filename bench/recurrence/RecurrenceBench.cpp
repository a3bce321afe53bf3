/*
 * Expands recurrence rules whose number of occurrences is known beforehand, times them and checks
 * the counts. Long rules go through expandStarts and local_getDates, one rule at a time. Short
 * rules are then checked once and timed in bulk, first with the text read on each call and then
 * with rules read in advance by readRule and expanded by expandRule. A wrong count sets the status
 * to 1 but does not stop the run, so the remaining figures are still printed.
 */
#include "RecurrenceBench.h"

#include "RuleText.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <vector>

namespace {

// Seconds of a wall-clock time counted as if it were UTC, so the machine's time zone and daylight
// saving cannot shift a range or a count.
qint64 wall(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
}

// One long rule with its range, both ends in seconds as wall() gives them, and the count it must
// yield.
struct Case
{
    const char *name;
    const char *rule;
    qint64 start;
    qint64 end;
    qint64 expected;
};

/// Best of several runs, in seconds.
template <typename F>
double bestOf(int runs, F &&f)
{
    // Larger than any real run, so the first run replaces it. The minimum is kept because
    // interruptions can only make a run longer.
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

} // namespace

int runRecurrenceBenchmark(QTextStream &out)
{
    // The counts follow from the ranges. 2000 to 2099 has 25 leap years, so daily gives 36500 + 25
    // = 36525. The hourly range ends one second before hour 100000, which would be one occurrence
    // too many. 1900-01-01 is a Monday, so 20000 whole weeks of five days give 100000. The last
    // weekday of each month gives 100 * 12 = 1200. Rules with COUNT run to 9999 so that the count
    // ends them: two a month need 50000 months, about 4167 years from 1500.
    const Case cases[] = {
        {"daily, 100 years", "FREQ=DAILY", wall(2000, 1, 1, 10), wall(2099, 12, 31, 23, 59, 59),
         36525},
        {"daily, 10^5 in range", "FREQ=DAILY;COUNT=100000", wall(1800, 1, 1, 9),
         wall(9999, 12, 31, 23, 59, 59), 100000},
        {"hourly, 10^5 in range", "FREQ=HOURLY", wall(2024, 1, 1), wall(2024, 1, 1) + 100000LL * 3600 - 1,
         100000},
        {"weekly MO-FR, 10^5 in range", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;BYHOUR=9",
         wall(1900, 1, 1, 9), wall(1900, 1, 1) + (100000LL / 5) * 7 * 86400 - 1, 100000},
        {"yearly weekdays, 10^5 in range", "FREQ=YEARLY;BYDAY=MO,TU,WE,TH,FR;COUNT=100000",
         wall(1600, 1, 1, 9), wall(9999, 12, 31, 23, 59, 59), 100000},
        {"monthly 1st and 15th, 10^5 in range", "FREQ=MONTHLY;BYMONTHDAY=1,15;COUNT=100000",
         wall(1500, 1, 1, 9), wall(9999, 12, 31, 23, 59, 59), 100000},
        {"monthly MO,WE,FR, 10^5 in range", "FREQ=MONTHLY;BYDAY=MO,WE,FR;COUNT=100000",
         wall(1500, 1, 1, 9), wall(9999, 12, 31, 23, 59, 59), 100000},
        {"monthly last weekday, 100 years", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1",
         wall(2000, 1, 1, 9), wall(2099, 12, 31, 23, 59, 59), 1200},
    };

    int status = 0;
    out << "Recurrence expansion (best of 5 runs)\n";
    for (const Case &c : cases) {
        const QString rule = QString::fromLatin1(c.rule);
        qint64 n = 0;
        const double fast = bestOf(5, [&] {
            n = qint64(recurrence::expandStarts(c.start, c.end, rule).size());
        });
        // local_getDates leaves its lines in the shared rr_result, so the check below has to read
        // it before the next rule is expanded. After five runs the size matches only if each call
        // starts afresh.
        const double lines = bestOf(5, [&] {
            recurrence::local_getDates(double(c.start), double(c.end), rule);
        });
        if (n != c.expected || recurrence::rr_result.size() != c.expected) {
            out << "  " << c.name << ": expected " << c.expected << " occurrences, got " << n
                << "\n";
            status = 1;
        }
        out << "  " << c.name << " (" << c.rule << "): " << n << " occurrences; expandStarts "
            << QString::number(fast * 1e3, 'f', 3) << " ms = "
            << QString::number(double(n) / fast / 1e6, 'f', 1) << " M occurrences/s; "
            << "lines " << QString::number(lines * 1e3, 'f', 3) << " ms = "
            << QString::number(double(n) / lines / 1e6, 'f', 1) << " M occurrences/s\n";
    }

    // The import expands each recurring event once, and most rules are short: there
    // the cost of a call, reading the rule included, is what counts.
    struct ShortRule
    {
        const char *rule;
        qint64 expected;
    };
    // Expected counts for a start on Monday 2024-03-04 at 09:00. UNTIL is inclusive and in UTC:
    // 20240610T080000Z is 09:00 on the wall, so the 15th Monday still counts; without the shift
    // there would be 14. The Tuesday and Thursday rule has 13 of each, 26, and does not count the
    // Monday start. FREQ=YEARLY gives 2, as its third date falls a day after the range ends.
    const ShortRule shortRules[] = {
        {"FREQ=WEEKLY;COUNT=10", 10},
        {"FREQ=WEEKLY;UNTIL=20240610T080000Z", 15},
        {"FREQ=WEEKLY;BYDAY=MO,WE,FR;COUNT=11", 11},
        {"FREQ=WEEKLY;BYDAY=TU,TH;UNTIL=20240531T080000Z", 26},
        {"FREQ=MONTHLY;COUNT=8", 8},
        {"FREQ=MONTHLY;UNTIL=20241204T080000Z", 10},
        {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;COUNT=15", 15},
        {"FREQ=DAILY;UNTIL=20240330T080000Z", 27},
        {"FREQ=YEARLY", 2},
        {"FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU", 2},
    };
    constexpr int kRounds = 1000;
    const qint64 shortStart = wall(2024, 3, 4, 9);
    const qint64 shortEnd = wall(2026, 3, 3, 23, 59, 59);
    // A zone one hour east of UTC without daylight saving, for the UTC UNTIL values.
    const recurrence::UtcToWall utcToWall = [](qint64 utc) { return utc + 3600; };
    // Converted to QString beforehand, so the conversion is not part of the time per call.
    QStringList shortTexts;
    for (const ShortRule &r : shortRules)
        shortTexts.append(QString::fromLatin1(r.rule));
    // Checks each rule by itself, untimed, so a wrong count is reported with its rule; the timed
    // loop below keeps just a total.
    for (size_t i = 0; i < std::size(shortRules); ++i) {
        const qint64 n = qint64(
            recurrence::expandStarts(shortStart, shortEnd, shortTexts[qsizetype(i)], utcToWall)
                .size());
        if (n != shortRules[i].expected) {
            out << "  " << shortRules[i].rule << ": expected " << shortRules[i].expected
                << " occurrences, got " << n << "\n";
            status = 1;
        }
    }
    // Adds up over all five runs, hence the division by 5 when printed: the ten rules yield 126
    // occurrences, so 1000 rounds give 126000 a run. Using the sizes also keeps the calls from
    // being optimised away.
    qint64 sink = 0;
    const double shortTime = bestOf(5, [&] {
        for (int round = 0; round < kRounds; ++round)
            for (const QString &rule : std::as_const(shortTexts))
                sink += qint64(recurrence::expandStarts(shortStart, shortEnd, rule, utcToWall).size());
    });
    // 1000 rounds of ten rules are 10000 calls, so 5 ms for a run would print as 500 ns per call.
    const double calls = double(kRounds) * double(std::size(shortRules));
    out << "  short rules (" << std::size(shortRules) << " kinds, " << qint64(calls)
        << " calls, " << sink / 5 << " occurrences each run): expandStarts "
        << QString::number(shortTime * 1e3, 'f', 3) << " ms = "
        << QString::number(shortTime / calls * 1e9, 'f', 0) << " ns per call\n";

    // The import reads each rule once, with its event, and expands the read rule
    // for every range the user picks: the cost of a call without the reading.
    std::vector<recurrence::RecurrenceRule> readRules;
    for (const QString &rule : std::as_const(shortTexts))
        readRules.push_back(recurrence::readRule(rule));
    recurrence::ExpansionBounds bounds;
    bounds.end = shortEnd;
    // Taken after the rules were read, so the difference printed at the end counts just the texts
    // read during the timed expansions.
    const quint64 readsBefore = recurrence::rulesRead();
    qint64 readSink = 0;
    const double readOnceTime = bestOf(5, [&] {
        for (int round = 0; round < kRounds; ++round)
            for (const recurrence::RecurrenceRule &rule : readRules)
                readSink += qint64(recurrence::expandRule(rule, shortStart, bounds, utcToWall).starts.size());
    });
    // Both loops expand the same rules equally often, so the totals must agree; a difference means
    // that expandRule and expandStarts disagree on some rule.
    if (readSink != sink) {
        out << "  short rules read once: " << readSink / 5 << " occurrences each run, expected "
            << sink / 5 << "\n";
        status = 1;
    }
    out << "  short rules, read once: expandRule "
        << QString::number(readOnceTime * 1e3, 'f', 3) << " ms = "
        << QString::number(readOnceTime / calls * 1e9, 'f', 0) << " ns per call; rule texts read "
        << (recurrence::rulesRead() - readsBefore) << "\n";
    out.flush();
    return status;
}
