// App's import glue: opening, rereading, the cache, messages, the date range.
#include "gui/App.h"
#include "tests/common/MessageReader.h"
#include "core/ics/ParsedCalendar.h"
#include "core/occurrences/OccurrenceRows.h"
#include "gui/Window1.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Drives a real App against calendar files written to a temporary directory, then checks which
// file it holds, what its cache contains, the window title and the messages shown. Qt Test runs
// init() and cleanup() around each test slot, so every test gets a fresh App, while the directory
// and the message list live as long as the object. The tests tell a reread from a cache hit by
// changing or removing the file on disk between two calls and counting the cached events.
class TestAppImport : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;
    App *app = nullptr;
    QStringList messages;
    // Must stay declared after messages: members are built in order, and this one is given a
    // reference to that list.
    MessageReader reader{messages};

    // Replaces a file of the same name. The QFile closes on return, so the bytes are on disk
    // before the caller opens the path.
    QString write(const QString &name, const QByteArray &body)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(body);
        return path;
    }
    // The events are named e0, e1 and so on, and all start on 2024-06-03 at 10:00. The extra text
    // goes in before the closing line, so it must be made of complete lines with their CR LF.
    static QByteArray calendar(int events, const char *extra = "")
    {
        QByteArray b = "BEGIN:VCALENDAR\r\n";
        for (int i = 0; i < events; ++i)
            b += "BEGIN:VEVENT\r\nDTSTART:20240603T100000\r\nSUMMARY:e" + QByteArray::number(i)
                + "\r\nEND:VEVENT\r\n";
        b += extra;
        return b + "END:VCALENDAR\r\n";
    }
    // Gives 0 when nothing is cached, so a failed opening shows as a wrong count and not as a
    // crash.
    size_t cachedEvents() const
    {
        return app->lineCache.calendar ? app->lineCache.calendar->events.size() : 0;
    }

private slots:
    void init()
    {
        app = new App;
        app->colStatus = QVector<qint64>(11, 1);
        app->dateRange = 4;
        // Turns mode 4 into 1904 to 2099, which keeps the 2024 events in range on whatever day the
        // tests run.
        app->setDateRange();
        // Drops anything reported during setup, so the tests can compare exact message counts.
        messages.clear();
    }
    void cleanup()
    {
        delete app;
        app = nullptr;
    }

    void openReadsAndViewChangesReuseTheCache()
    {
        const QString path = write("week.ics", calendar(2));
        app->openFile(path);
        QCOMPARE(app->file, path);
        QCOMPARE(app->lineCache.path, path);
        QCOMPARE(cachedEvents(), size_t(2));
        QCOMPARE(Window1::instance()->windowTitle(), QStringLiteral("week.ics"));
        // A view change parses what was read, even with the file gone.
        QFile::remove(path);
        app->ProcessFile();
        QVERIFY(messages.isEmpty());
        QCOMPARE(cachedEvents(), size_t(2));
    }

    void openingAgainReadsFromDisk()
    {
        const QString path = write("again.ics", calendar(1));
        app->openFile(path);
        QCOMPARE(cachedEvents(), size_t(1));
        // The counts 1, 3 and 4 differ so that each check shows which version of the file was
        // parsed.
        write("again.ics", calendar(3));
        app->ProcessFile(); // a view change: the cache
        QCOMPARE(cachedEvents(), size_t(1));
        app->openFile(path); // opened again: from disk
        QCOMPARE(cachedEvents(), size_t(3));
        write("again.ics", calendar(4));
        app->Event_OpenDocument(path);
        QCOMPARE(cachedEvents(), size_t(4));
    }

    void unreadableFileKeepsWhatIsShown()
    {
        const QString good = write("good.ics", calendar(2));
        app->openFile(good);
        // Holding the pointer lets the later check prove that the very same calendar is kept, not
        // an equal one parsed again.
        const auto before = app->lineCache.calendar;
        // E9 followed by CR is not valid UTF-8, as that byte must be followed by continuation
        // bytes.
        app->openFile(write("latin1.ics", "BEGIN:VCALENDAR\r\nSUMMARY:Caf\xE9\r\n"));
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].contains("UTF-8"));
        QCOMPARE(app->file, good);
        QCOMPARE(app->lineCache.path, good);
        QCOMPARE(app->lineCache.calendar, before);
        QCOMPARE(Window1::instance()->windowTitle(), QStringLiteral("good.ics"));
        app->openFile(dir.filePath("missing.ics"));
        QCOMPARE(messages.size(), 2);
        QCOMPARE(app->file, good);
    }

    void cacheIsKeyedByTheExactPath()
    {
        const QString path = write("case.ics", calendar(2));
        app->openFile(path);
        // Another spelling is another file: it is read (here it does not exist).
        app->file = dir.filePath("CASE.ics");
        app->ProcessFile();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(app->lineCache.path, path);
        QCOMPARE(cachedEvents(), size_t(2));
    }

    void unreadableEventsAreToldOnce()
    {
        // Month 13 and the frequency NEVER each spoil one event, hence the expected count of 2
        // beside one good event.
        const QString path = write("bad.ics", calendar(1, "BEGIN:VEVENT\r\nDTSTART:20241301T100000\r\n"
                                                          "END:VEVENT\r\nBEGIN:VEVENT\r\n"
                                                          "DTSTART:20240603T100000\r\n"
                                                          "RRULE:FREQ=NEVER\r\nEND:VEVENT\r\n"));
        app->openFile(path);
        QCOMPARE(messages, QStringList{skippedEventsMessage(2)});
        app->ProcessFile();
        QCOMPARE(messages.size(), 1);
        app->openFile(path); // a new opening tells again
        QCOMPARE(messages.size(), 2);
    }

    void aRuleGivenUpIsTold()
    {
        // A week never holds five of the first three days of a month: the walk
        // from the year 1 (with COUNT, and a time at 23:59:60 that runs into
        // the next day, its weeks cannot be counted and it begins at DTSTART)
        // finds nothing for far longer than the range, the current month.
        app->dateRange = 0;
        // Needed again after changing dateRange, since init() has already worked out the dates for
        // mode 4.
        app->setDateRange();
        const QString path = write("given-up.ics", calendar(1, "BEGIN:VEVENT\r\nDTSTART:00010101T100000\r\n"
                                                               "RRULE:FREQ=WEEKLY;COUNT=3;BYMONTHDAY=1,2,3;"
                                                               "BYDAY=MO,TU,WE,TH,FR,SA,SU;BYSETPOS=5;"
                                                               "BYHOUR=23;BYMINUTE=59;BYSECOND=60\r\n"
                                                               "END:VEVENT\r\n"));
        app->openFile(path);
        QCOMPARE(messages, QStringList{skippedEventsMessage(1, 1)});
        QVERIFY(messages[0].contains("given up"));
    }

    void cancellingTheOpenDialogKeepsTheFile()
    {
        const QString path = write("kept.ics", calendar(1));
        app->openFile(path);
        // Has to be set before GetFile(), which blocks in the dialog: the timer fires from the
        // dialog's own event loop.
        QTimer::singleShot(300, [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        app->GetFile();
        QCOMPARE(app->file, path);
        QCOMPARE(app->lineCache.path, path);
        QCOMPARE(Window1::instance()->windowTitle(), QStringLiteral("kept.ics"));
    }

    void dateRangeModeFourIsWrittenBack()
    {
        // 9 stands for a value outside the known modes: it must act as mode 4 and also be stored
        // as 4.
        app->dateRange = 9;
        app->setDateRange();
        QCOMPARE(app->dateRange, qint64(4));
        QCOMPARE(app->dateFrom, QDateTime(QDate(1904, 1, 1), QTime(0, 0, 0)));
        QCOMPARE(app->dateTo, QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59)));
        app->dateRange = 2;
        app->setDateRange();
        QCOMPARE(app->dateFrom, QDateTime(QDate::currentDate(), QTime(0, 0, 0)));
    }

    void strToDateRefusesWhatIsNoDate()
    {
        // The expected value is in local time, so the trailing Z must not shift the clock: 10:30
        // stays 10:30.
        QCOMPARE(App::StrToDate("20240315T103000Z"), QDateTime(QDate(2024, 3, 15), QTime(10, 30, 0)));
        bool thrown = false;
        try {
            // Eight well-formed digits, but 30 February does not exist, so checking the shape
            // alone would let it through.
            App::StrToDate("20240230");
        } catch (const std::invalid_argument &) {
            thrown = true;
        }
        QVERIFY(thrown);
    }
};

QTEST_MAIN(TestAppImport)
#include "test_app_import.moc"
