// Times the road from a column check box change to the rebuilt, painted list,
// with a generated calendar (100,000 occurrences unless told), pinned to one core and on
// the headless platform unless another one is asked for.
//   datelens-viewbench [--events N] [--per-event M] [--rounds R]
#include "gui/App.h"
#include "bench/common/Median.h"
#include "core/occurrences/DataColumn.h"
#include "gui/OccurrenceModel.h"
#include "gui/Window1.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

using bench::median;

namespace {

// events daily series of perEvent occurrences each, starting 2024-01-01.
QByteArray generateCalendar(int events, int perEvent)
{
    // Lines end in CR LF, as iCalendar asks. The text depends on the two counts alone, so runs
    // with the same options read the same file.
    QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//datelens//viewbench//EN\r\n";
    for (int e = 0; e < events; ++e) {
        // Series 13 starts at hour 7 + 3 = 10, minute 65 % 60 = 5, and lasts 1 + 13 % 3 = 2 hours:
        // 10:05 to 12:05. The latest end hour is 16 + 3 = 19, so no occurrence crosses midnight.
        const int hour = 7 + e % 10;
        const int minute = (e * 5) % 60;
        char start[32], end[32];
        std::snprintf(start, sizeof start, "20240101T%02d%02d00", hour, minute);
        std::snprintf(end, sizeof end, "20240101T%02d%02d00", hour + 1 + e % 3, minute);
        // The UID differs per series because the import shows one event per UID; equal ones would
        // lower the row count checked in main().
        ics += "BEGIN:VEVENT\r\nUID:bench-" + QByteArray::number(e) + "@example.org\r\n";
        ics += QByteArray("DTSTART:") + start + "\r\nDTEND:" + end + "\r\n";
        ics += "RRULE:FREQ=DAILY;COUNT=" + QByteArray::number(perEvent) + "\r\n";
        ics += "SUMMARY:Series " + QByteArray::number(e) + " review\r\n";
        // The doubled backslashes put \n and \; into the file as written, so that reading has
        // escapes to resolve.
        ics += "DESCRIPTION:Line one of series " + QByteArray::number(e) + "\\nline two\\; with more text\r\n";
        ics += "LOCATION:Room " + QByteArray::number(e % 17) + "\r\n";
        ics += "CATEGORIES:Work,Bench\r\n";
        ics += "ATTENDEE;CN=Person " + QByteArray::number(e % 7) + ":mailto:p" + QByteArray::number(e % 7) + "@example.org\r\n";
        ics += "END:VEVENT\r\n";
    }
    ics += "END:VCALENDAR\r\n";
    return ics;
}

} // namespace

int main(int argc, char **argv)
{
#ifdef __linux__
    // One core, as the figure is meant.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    // Done before QApplication exists, because threads started later inherit the mask of the
    // thread that starts them.
    sched_setaffinity(0, sizeof one, &one);
#endif
    // Qt picks its platform while QApplication is constructed, so the variable has to be set
    // before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);

    int events = 100, perEvent = 1000, rounds = 10;
    const QStringList args = QCoreApplication::arguments();
    // Options are read as name and value pairs: a last name without a value is ignored, and an
    // unknown name is skipped together with its value.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--events") events = args[i + 1].toInt();
        else if (args[i] == "--per-event") perEvent = args[i + 1].toInt();
        else if (args[i] == "--rounds") rounds = args[i + 1].toInt();
    }

    QTemporaryDir dir;
    const QString path = dir.filePath("bench.ics");
    {
        // The inner block closes the file, which writes out what QFile still buffers, before
        // openFile() reads it.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(generateCalendar(events, perEvent)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

    App app;
    app.colStatus = QVector<qint64>(DataColumnCount, 1);
    app.decSep = QStringLiteral(",");
    app.dateRange = 4; // 1904 .. 2099: every occurrence
    // Prints the message and answers at once, so that the run needs nobody to reply.
    app.messageSink = [](const QString &m, const QString &) {
        std::fprintf(stderr, "message: %s\n", qPrintable(m));
        return 1;
    };
    Window1 *w = Window1::instance();
    w->show();
    // Handles the events of the first show now, so that they do not count in the opening time.
    QCoreApplication::processEvents();

    QElapsedTimer t;
    t.start();
    app.openFile(path);
    // Inside the timed span, so that work the opening left in the event queue counts too.
    QCoreApplication::processEvents();
    const double openMs = t.nsecsElapsed() / 1e6;
    const int rows = w->listModel().rowCount();
    std::printf("calendar: %d events x %d occurrences, %d rows listed\n", events, perEvent, rows);
    std::printf("open (read, parse, expand, list): %.1f ms\n", openMs);
    // Each series has to be listed in full, or the timings below would be for another list size.
    // With the defaults that is 100 x 1000 = 100,000 rows, the last on 2026-09-26; a count that
    // runs past 2099 fails here.
    if (rows != events * perEvent) {
        std::fprintf(stderr, "expected %d rows\n", events * perEvent);
        return 1;
    }

    // Each round hides a column and shows it again: two rebuilds.
    auto *box = w->findChild<QCheckBox *>(QStringLiteral("cbLocation"));
    std::vector<double> times, paints;
    for (int r = 0; r < rounds; ++r) {
        // Two clicks bring the box back to its first state, so every round starts alike and the
        // row count can be compared afterwards. Ten rounds give 20 samples.
        for (int k = 0; k < 2; ++k) {
            t.restart();
            // click() runs directly connected slots before it returns, so the time read next is
            // the rebuild and what processEvents() adds is the repaint.
            box->click();
            const qint64 rebuilt = t.nsecsElapsed();
            QCoreApplication::processEvents(); // the repaint of the list
            times.push_back(t.nsecsElapsed() / 1e6);
            paints.push_back((t.nsecsElapsed() - rebuilt) / 1e6);
        }
    }
    if (w->listModel().rowCount() != rows) {
        std::fprintf(stderr, "rebuild lost rows\n");
        return 1;
    }
    std::printf("check box change to rebuilt list: median %.1f ms, max %.1f ms (%zu rebuilds)\n",
                median(times), *std::max_element(times.begin(), times.end()), times.size());
    std::printf("  of which repaint: median %.1f ms\n", median(paints));

    // Sorting by a date column through the header, for comparison.
    QHeaderView *h = w->listView()->horizontalHeader();
    t.restart();
    // Emits the header's own signal in place of a mouse click; section 1 is the second list
    // column.
    emit h->sectionClicked(1);
    QCoreApplication::processEvents();
    std::printf("header click sort by From date: %.1f ms\n", t.nsecsElapsed() / 1e6);
    return 0;
}
