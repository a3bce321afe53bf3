// datelens-dump: the import of the main window run on a file, without a window.
//
//   datelens-dump [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--repeat N] [--libical-only] FILE
//   datelens-dump [--from YYYY-MM-DD] [--to YYYY-MM-DD] --runaway DIR [--runaway-kb N]
//
// Prints one line per row of the list, in list order, the eleven columns
// separated by tabs, the date columns as YYYY-MM-DD. Without a range it uses
// 1904-01-01 .. 2099-12-31 (date-range mode 4). With --repeat N it prints no
// rows but times the first run (reading the file) and N reruns from the cache,
// the peak memory and, where built with libical, libical's time for parsing
// the file and expanding its rules to the same end. With --runaway it writes
// files of rules that never or hardly ever find a date, and of zones whose
// rules list every day (up to 120 KB each, or N KB), into DIR, imports each in
// a process of its own and prints its time and peak memory, and the worst.
#include "RunawayFiles.h"
#include "core/ics/DateText.h"
#include "core/ics/CalendarRead.h"
#include "core/ics/ParsedCalendar.h"
#include "core/occurrences/ImportOptions.h"
#include "core/occurrences/OccurrenceRows.h"
#include "core/occurrences/OccurrenceTable.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#ifdef DL_WITH_LIBICAL
long long libicalParseAndExpand(const QByteArray &text, int endYear, int endMonth, int endDay);
#endif
#ifdef DL_WITH_RECURRENCE_BENCH
#include "RecurrenceBench.h"
#endif

static int usage()
{
    std::fprintf(stderr, "usage: datelens-dump [--from YYYY-MM-DD] [--to YYYY-MM-DD] "
                         "[--repeat N] [--no-libical | --libical-only] [--bench-recurrence] FILE\n"
                         "       datelens-dump [--from YYYY-MM-DD] [--to YYYY-MM-DD] --runaway DIR "
                         "[--runaway-kb N]\n");
    return 2;
}

// CPU time of the process: on a busy machine wall time also counts the waiting.
static qint64 cpuNs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

static long peakKiB()
{
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// Resident memory now, in KiB (0 where the system does not tell).
static long currentKiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return 0;
    return long(fields[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024));
}

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    qint64 mode = 4;
    QDateTime from, to;
    dateRangeForMode(mode, QDateTime::currentDateTime(), from, to);
    QDate fromDate = from.date(), toDate = to.date();
    int repeat = 0;
    bool withLibical = true, libicalOnly = false, benchRecurrence = false;
    QString path, runawayDir;
    qint64 runawayKb = 120;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == "--runaway" && i + 1 < args.size()) {
            runawayDir = args[++i];
        } else if (a == "--runaway-kb" && i + 1 < args.size()) {
            bool ok = false;
            runawayKb = args[++i].toLongLong(&ok);
            if (!ok || runawayKb < 1)
                return usage();
        } else if ((a == "--from" || a == "--to" || a == "--repeat") && i + 1 < args.size()) {
            const QString v = args[++i];
            if (a == "--repeat") {
                bool ok = false;
                repeat = v.toInt(&ok);
                if (!ok || repeat < 0)
                    return usage();
                continue;
            }
            const QDate d = QDate::fromString(v, Qt::ISODate);
            if (!d.isValid()) {
                std::fprintf(stderr, "datelens-dump: not a date: %s\n", qPrintable(v));
                return 2;
            }
            (a == "--from" ? fromDate : toDate) = d;
        } else if (a == "--no-libical") {
            withLibical = false;
        } else if (a == "--libical-only") {
            libicalOnly = true;
        } else if (a == "--bench-recurrence") {
            benchRecurrence = true;
        } else if (a.startsWith("--") || !path.isEmpty()) {
            return usage();
        } else {
            path = a;
        }
    }
    if (benchRecurrence) {
#ifdef DL_WITH_RECURRENCE_BENCH
        QTextStream out(stdout);
        const int rc = runRecurrenceBenchmark(out);
        out.flush();
        if (path.isEmpty() || rc != 0)
            return rc;
#else
        std::fprintf(stderr, "datelens-dump: built without the recurrence benchmark\n");
        return 2;
#endif
    }
    if (!runawayDir.isEmpty())
        return runRunawayFiles(runawayDir, runawayKb * 1024, fromDate, toDate);
    if (path.isEmpty())
        return usage();

#ifdef DL_WITH_LIBICAL
    if (libicalOnly) {
        // libical's side alone, to time it as a whole process beside ours.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        const long long n = libicalParseAndExpand(f.readAll(), toDate.year(), toDate.month(), toDate.day());
        std::printf("libical: %lld occurrences\n", n);
        return 0;
    }
#else
    if (libicalOnly) {
        std::fprintf(stderr, "datelens-dump: built without libical\n");
        return 2;
    }
#endif
    ImportOptions options;
    options.from = fromDate;
    options.to = toDate;
    options.separator = QStringLiteral(".");
    options.dateStyle = DateCellStyle::Fixed;
    options.fileName = QFileInfo(path).fileName();

    // What the process holds before the file (libraries, Qt): the import's own
    // memory is the peak minus this.
    const long baseline = currentKiB();
    EventCache cache;
    QString error;
    QElapsedTimer timer;
    timer.start();
    qint64 cpu0 = cpuNs();
    if (!readCalendarFile(path, cache, &error)) {
        std::fprintf(stderr, "datelens-dump: %s\n", qPrintable(error));
        return 1;
    }
    const qint64 readNs = timer.nsecsElapsed();
    OccurrenceTable table = buildOccurrenceTable(cache.calendar, options);
    const qint64 firstNs = timer.nsecsElapsed();
    const qint64 firstCpu = cpuNs() - cpu0;

    if (repeat <= 0) {
        QTextStream out(stdout);
        out.setEncoding(QStringConverter::Utf8);
        for (size_t r = 0; r < table.rowCount(); ++r) {
            for (int c = 0; c < table.columnCount(); ++c) {
                if (c > 0)
                    out << '\t';
                out << table.cell(r, c);
            }
            out << '\n';
        }
        out.flush();
        if (table.skippedEvents > 0)
            std::fprintf(stderr, "datelens-dump: %s\n",
                         qPrintable(skippedEventsMessage(table.skippedEvents, table.cutShortEvents)));
        return 0;
    }

    const size_t rows = table.rows.size();
    table = OccurrenceTable();
    qint64 bestRerun = -1, totalRerun = 0, rerunCpu = 0;
    for (int i = 0; i < repeat; ++i) {
        timer.restart();
        cpu0 = cpuNs();
        OccurrenceTable t = buildOccurrenceTable(cache.calendar, options);
        const qint64 ns = timer.nsecsElapsed();
        rerunCpu += cpuNs() - cpu0;
        totalRerun += ns;
        if (bestRerun < 0 || ns < bestRerun)
            bestRerun = ns;
    }
    const long peak = peakKiB();
    const double size = double(QFileInfo(path).size());
    const double mb = size / 1e6;
    const double firstS = double(firstNs) / 1e9;
    const double rerunS = double(totalRerun) / repeat / 1e9;
    std::printf("file: %s, %.1f MB, %zu rows, %zu events, %d not readable\n",
                qPrintable(path), mb, rows, cache.calendar->events.size(),
                cache.calendar->badEvents);
    const double firstCpuS = double(firstCpu) / 1e9;
    const double rerunCpuS = double(rerunCpu) / repeat / 1e9;
    std::printf("first run (read, parse, expand, rows): %.3f s, %.1f MB/s; CPU %.3f s, %.1f MB/s\n",
                firstS, mb / firstS, firstCpuS, mb / firstCpuS);
    std::printf("  of which reading and parsing %.3f s, occurrences and rows %.3f s\n",
                double(readNs) / 1e9, double(firstNs - readNs) / 1e9);
    std::printf("rerun from cache (mean of %d): %.3f s, %.1f MB/s, best %.3f s; CPU %.3f s, "
                "%.1f MB/s\n",
                repeat, rerunS, mb / rerunS, double(bestRerun) / 1e9, rerunCpuS, mb / rerunCpuS);
    std::printf("first run / rerun: %.2fx (CPU %.2fx)\n", firstS / rerunS, firstCpuS / rerunCpuS);
    std::printf("peak memory: %.1f MB, %.2fx the file size; less the %.1f MB before reading: "
                "%.1f MB, %.2fx\n",
                peak / 1024.0, peak * 1024.0 / size, baseline / 1024.0, (peak - baseline) / 1024.0,
                (peak - baseline) * 1024.0 / size);
    std::fflush(stdout);
#ifdef DL_WITH_LIBICAL
    if (withLibical) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            timer.restart();
            cpu0 = cpuNs();
            const QByteArray text = f.readAll();
            const long long n =
                libicalParseAndExpand(text, toDate.year(), toDate.month(), toDate.day());
            const double icalS = double(timer.nsecsElapsed()) / 1e9;
            const double icalCpuS = double(cpuNs() - cpu0) / 1e9;
            std::printf("libical parse and expand to %s: %.3f s, CPU %.3f s (%lld occurrences); "
                        "libical/ours %.1fx (CPU %.1fx)\n",
                        qPrintable(toDate.toString(Qt::ISODate)), icalS, icalCpuS, n,
                        icalS / firstS, icalCpuS / firstCpuS);
        }
    }
#else
    Q_UNUSED(withLibical);
#endif
    return 0;
}
