#include "RunawayFiles.h"

#include "core/ics/CalendarRead.h"
#include "core/occurrences/ImportOptions.h"
#include "core/occurrences/OccurrenceRows.h"
#include "core/occurrences/OccurrenceTable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// One kind of file: what block i of it holds.
struct Kind {
    const char *name;
    std::function<QByteArray(int)> block;
};

QByteArray event(const QByteArray &start, const char *rule)
{
    return "BEGIN:VEVENT\r\nDTSTART" + start + "\r\nRRULE:" + rule + "\r\nEND:VEVENT\r\n";
}

// A zone whose two observances change the offset on every day of the year.
QByteArray everyDayZone(int i)
{
    return "BEGIN:VTIMEZONE\r\nTZID:Zone " + QByteArray::number(i)
           + "\r\nBEGIN:STANDARD\r\nDTSTART:00010101T000000\r\nTZOFFSETFROM:+0200\r\n"
             "TZOFFSETTO:+0100\r\nRRULE:FREQ=YEARLY;BYDAY=MO,TU,WE,TH,FR,SA,SU\r\nEND:STANDARD\r\n"
             "BEGIN:DAYLIGHT\r\nDTSTART:00010101T120000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
             "RRULE:FREQ=YEARLY;BYMONTHDAY=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,"
             "21,22,23,24,25,26,27,28\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
}

QByteArray two(int v) { return QByteArray::number(v).rightJustified(2, '0'); }

// The numbers from..to joined by commas.
QByteArray numbers(int from, int to)
{
    QByteArray out;
    for (int v = from; v <= to; ++v)
        out += (out.isEmpty() ? "" : ",") + QByteArray::number(v);
    return out;
}

// A zone whose one observance's rule asks for the first day of the year in a
// month after January, and an event that names it in the year 1.
QByteArray yearDayZone(int i)
{
    return "BEGIN:VTIMEZONE\r\nTZID:Zone " + QByteArray::number(i)
           + "\r\nBEGIN:STANDARD\r\nDTSTART:00010101T000000\r\nTZOFFSETFROM:+0200\r\n"
             "TZOFFSETTO:+0100\r\nRRULE:FREQ=YEARLY;BYYEARDAY=1;BYMONTHDAY="
           + numbers(1, 28) + ";BYMONTH=" + numbers(2, 12)
           + "\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\nBEGIN:VEVENT\r\nDTSTART;TZID=Zone "
           + QByteArray::number(i) + ":00010101T100000\r\nEND:VEVENT\r\n";
}

const std::vector<Kind> &kinds()
{
    static const std::vector<Kind> k = {
        // Even minutes from 1904: the grid never meets minute 1.
        {"minutely-grid", [](int i) { return event(":19040101T00" + two(i * 2 % 60) + "00",
                                                    "FREQ=MINUTELY;INTERVAL=2;BYMINUTE=1"); }},
        // Even hours from the year 1: the grid never meets hour 1.
        {"hourly-grid", [](int i) { return event(":00010101T" + two(i * 2 % 24) + "0000",
                                                  "FREQ=HOURLY;INTERVAL=2;BYHOUR=1"); }},
        {"daily-30-february", [](int) { return event(":00010101T100000",
                                                      "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30"); }},
        {"weekly-30-february", [](int) { return event(":00010101T100000",
                                                       "FREQ=WEEKLY;BYMONTH=2;BYMONTHDAY=30"); }},
        // The neighbour that does find dates, every leap year.
        {"daily-29-february", [](int) { return event(":00010101T100000",
                                                      "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=29"); }},
        // Series from long before the range: every hour of every day, every day
        // and every week from the year 1.
        {"daily-hours-year-1", [](int) {
             return event(":00010101T090000", ("FREQ=DAILY;BYHOUR=" + numbers(0, 23)).constData());
         }},
        {"daily-year-1", [](int) { return event(":00010101T090000", "FREQ=DAILY"); }},
        {"weekly-year-1", [](int) { return event(":00010101T090000", "FREQ=WEEKLY"); }},
        // Week 1 never holds the 200th day, in each frequency, with and without
        // COUNT.
        {"week-1-day-200", [](int i) {
             static const char *const kFreq[] = {"YEARLY", "MONTHLY", "WEEKLY", "DAILY", "HOURLY"};
             const QByteArray rule = QByteArray("FREQ=") + kFreq[i % 5]
                                     + (i % 2 ? ";COUNT=10" : "") + ";BYWEEKNO=1;BYYEARDAY=200";
             return event(":00010101T090000", rule.constData());
         }},
        // The first Monday of the year comes by the 7th, the last after the
        // 24th, and the first day of the year lies in January.
        {"first-monday-8th-31st", [](int) {
             return event(":00010101T090000",
                          ("FREQ=YEARLY;BYMONTHDAY=" + numbers(8, 31) + ";BYDAY=1MO").constData());
         }},
        {"last-monday-1st-24th", [](int) {
             return event(":00010101T090000",
                          ("FREQ=YEARLY;BYMONTHDAY=" + numbers(1, 24) + ";BYDAY=-1MO").constData());
         }},
        {"year-day-1-not-january", [](int) {
             return event(":00010101T090000", ("FREQ=YEARLY;BYYEARDAY=1;BYMONTHDAY=" + numbers(1, 28)
                                               + ";BYMONTH=" + numbers(2, 12)).constData());
         }},
        {"zones-year-day-1", [](int i) { return yearDayZone(i); }},
        // A week holds seven days, never an eighth.
        {"weekly-set-position-8", [](int) {
             return event(":00010101T090000", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYSETPOS=8");
         }},
        // More starts than the cap of an event, and more than the list's
        // eight million together.
        {"daily-hours-1904", [](int) {
             return event(":19040101T090000", ("FREQ=DAILY;BYHOUR=" + numbers(0, 23)).constData());
         }},
        {"minutely-count", [](int) { return event(":19040101T090000", "FREQ=MINUTELY;COUNT=999999"); }},
        // COUNT series from long before the range whose parts keep every start
        // or a fixed share of them, with BYSETPOS, and rare meetings: counted up
        // to the range, not walked.
        {"minutely-all-weekdays-count", [](int) {
             return event(":00010101T000000", "FREQ=MINUTELY;BYDAY=MO,TU,WE,TH,FR,SA,SU;COUNT=9999999");
         }},
        {"minutely-month-days-count", [](int) {
             return event(":19040101T000000",
                          ("FREQ=MINUTELY;BYMONTHDAY=" + numbers(1, 31) + ";COUNT=9999999").constData());
         }},
        {"daily-six-weekdays-count", [](int) {
             return event(":00010101T090000", "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR,SA;COUNT=590000");
         }},
        {"daily-hours-set-position-count", [](int) {
             return event(":00010101T000000",
                          ("FREQ=DAILY;BYHOUR=" + numbers(0, 23) + ";BYSETPOS=1,-1;COUNT=9999999").constData());
         }},
        {"monthly-days-hours-minutes-count", [](int) {
             return event(":00010101T000000", "FREQ=MONTHLY;BYDAY=MO,WE,FR;BYHOUR=1,5,9,13,17,21;"
                                              "BYMINUTE=0,10,20,30,40,50;COUNT=9999999");
         }},
        {"minutely-seconds-set-position-count", [](int) {
             return event(":00010101T000000", "FREQ=MINUTELY;BYSECOND=0,30;BYSETPOS=1;COUNT=9999999");
         }},
        {"minutely-week-53-count", [](int) {
             return event(":00010101T000000", "FREQ=MINUTELY;BYWEEKNO=53;BYMONTH=1;BYDAY=SU;COUNT=9999999");
         }},
        {"weekly-month-days-count", [](int) {
             return event(":00010101T090000",
                          ("FREQ=WEEKLY;BYMONTHDAY=" + numbers(1, 31) + ";COUNT=690000").constData());
         }},
        {"minutely-leap-monday-count", [](int) {
             return event(":00010101T000000", "FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=29;BYDAY=MO;COUNT=9999999");
         }},
        // Caps met only after the work: eight series fill the list, and every
        // later one, with a date EXDATE, has no room left.
        {"minutely-count-then-date-exdate", [](int i) {
             if (i < 8)
                 return event(":19040101T000000", "FREQ=MINUTELY;COUNT=1000000");
             return QByteArray("BEGIN:VEVENT\r\nDTSTART:19040101T000000\r\nRRULE:FREQ=MINUTELY;COUNT=1000000\r\n"
                    "EXDATE;VALUE=DATE:19040102\r\nEND:VEVENT\r\n");
         }},
        {"hourly-months-date-exdate", [](int) {
             return "BEGIN:VEVENT\r\nDTSTART:19040101T000000\r\nRRULE:FREQ=HOURLY;BYMONTH=" + numbers(1, 12)
                    + "\r\nEXDATE;VALUE=DATE:19040102\r\nEND:VEVENT\r\n";
         }},
        // A time at 23:59:60 runs into the next day, so no period is counted:
        // the walk from the year 1 is ended by the step budget.
        {"spill-second-budget", [](int) {
             return event(":00010101T000000", "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYHOUR=23;"
                                              "BYMINUTE=59;BYSECOND=60;COUNT=9999999");
         }},
        // Zones no event names.
        {"zones-unused", [](int i) { return everyDayZone(i); }},
        // Each zone named by an event in the year 1.
        {"zones-used", [](int i) {
             return everyDayZone(i) + "BEGIN:VEVENT\r\nDTSTART;TZID=Zone " + QByteArray::number(i)
                    + ":00010101T100000\r\nEND:VEVENT\r\n";
         }},
    };
    return k;
}

bool writeFile(const QString &path, const Kind &kind, qint64 bytes)
{
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Datelens//runaway//EN\r\n";
    static const QByteArray kEnd = "END:VCALENDAR\r\n";
    for (int i = 0;; ++i) {
        const QByteArray b = kind.block(i);
        if (text.size() + b.size() + kEnd.size() > bytes)
            break;
        text += b;
    }
    text += kEnd;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

struct Figures {
    double wall = 0, cpu = 0;
    long peakKiB = 0;
    long long rows = 0, skipped = 0;
};

// The import of one file in a child process, so that each peak is its own.
bool importInChild(const QString &path, const QDate &from, const QDate &to, Figures &out)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        close(fds[0]);
        Figures f;
        QElapsedTimer timer;
        timer.start();
        EventCache cache;
        QString error;
        if (readCalendarFile(path, cache, &error)) {
            ImportOptions options;
            options.from = from;
            options.to = to;
            options.dateStyle = DateCellStyle::Fixed;
            const OccurrenceTable t = buildOccurrenceTable(cache.calendar, options);
            f.rows = (long long)t.rowCount();
            f.skipped = t.skippedEvents;
        }
        f.wall = double(timer.nsecsElapsed()) / 1e9;
        timespec ts {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        f.cpu = double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
        rusage ru {};
        getrusage(RUSAGE_SELF, &ru);
        f.peakKiB = ru.ru_maxrss;
        const bool ok = write(fds[1], &f, sizeof f) == ssize_t(sizeof f);
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    const bool got = read(fds[0], &out, sizeof out) == ssize_t(sizeof out);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int runRunawayFiles(const QString &dir, qint64 bytes, const QDate &from, const QDate &to)
{
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "datelens-dump: cannot make %s\n", qPrintable(dir));
        return 1;
    }
    std::printf("rules that never or hardly ever find a date, files up to %lld KB, %s..%s:\n",
                (long long)(bytes / 1024), qPrintable(from.toString(Qt::ISODate)),
                qPrintable(to.toString(Qt::ISODate)));
    Figures worst;
    const char *slowest = "";
    const char *largest = "";
    for (const Kind &k : kinds()) {
        const QString path = QDir(dir).filePath(QString::fromLatin1(k.name) + ".ics");
        Figures f;
        if (!writeFile(path, k, bytes) || !importInChild(path, from, to, f)) {
            std::fprintf(stderr, "datelens-dump: %s failed\n", k.name);
            return 1;
        }
        std::printf("  %-23s %6.1f KB: %.3f s, CPU %.3f s, peak %.1f MB; %lld rows, %lld not "
                    "readable\n",
                    k.name, double(QFile(path).size()) / 1024, f.wall, f.cpu, f.peakKiB / 1024.0,
                    f.rows, f.skipped);
        if (f.wall > worst.wall) {
            worst.wall = f.wall;
            slowest = k.name;
        }
        if (f.peakKiB > worst.peakKiB) {
            worst.peakKiB = f.peakKiB;
            largest = k.name;
        }
    }
    std::printf("worst: %.3f s (%s), peak %.1f MB (%s)\n", worst.wall, slowest,
                worst.peakKiB / 1024.0, largest);
    return 0;
}
