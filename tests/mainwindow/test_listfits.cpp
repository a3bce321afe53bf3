// The main window widened to its list after a file is opened: where the
// columns fit the screen, every column shows whole, headings and sort mark
// included, and the list needs no horizontal scroll bar; where they do not,
// the window takes the screen's width and no more. Run on screens of several
// widths (DL_SCREEN_WIDTH).
#include "gui/App.h"
#include "gui/Window1.h"
#include "tests/common/OffscreenScreen.h"

#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

int screenWidth() { return qEnvironmentVariableIntValue("DL_SCREEN_WIDTH"); }

// count events of a busy team: each a day of its own, with a summary, a place
// and a description of some length.
QByteArray busyCalendar(int count)
{
    QByteArray b = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n";
    for (int i = 0; i < count; ++i) {
        const QDate day = QDate(2024, 1, 1).addDays(i % 700);
        b += "BEGIN:VEVENT\r\nUID:e" + QByteArray::number(i) + "\r\nDTSTART:" + day.toString("yyyyMMdd").toLatin1()
            + "T091500\r\nDTEND:" + day.toString("yyyyMMdd").toLatin1() + "T124500\r\nSUMMARY:Planning round "
            + QByteArray::number(i) + "\r\nLOCATION:Room " + QByteArray::number(i % 40)
            + "\r\nCATEGORIES:Work\r\nDESCRIPTION:Agenda item " + QByteArray::number(i)
            + "\r\nEND:VEVENT\r\n";
    }
    return b + "END:VCALENDAR\r\n";
}

} // namespace

class TestListFits : public QObject {
    Q_OBJECT
    App *app = nullptr;
    QStringList messages;
    QTemporaryDir dir;

private slots:
    void init()
    {
        app = new App;
        app->colStatus = QVector<qint64>(11, 1);
        app->decSep = QStringLiteral(",");
        app->dateRange = 4; // begin and end in the file
        app->messageSink = [this](const QString &m, const QString &) {
            messages << m;
            return 1;
        };
        messages.clear();
    }
    void cleanup()
    {
        delete Window1::existing();
        delete app;
        app = nullptr;
    }

    void columnsShowWhole_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("fitsFrom"); // the screen width from which the list fits
        QTest::newRow("sample") << QStringLiteral(DL_SOURCE_DIR "/samples/sample.ics") << 2200;
        QTest::newRow("10,000 events") << QString() << 1600;
    }
    void columnsShowWhole()
    {
        QFETCH(QString, file);
        QFETCH(int, fitsFrom);
        QVERIFY(screenWidth() > 0);
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().width(), screenWidth());
        if (file.isEmpty()) {
            file = dir.filePath(QStringLiteral("busy.ics"));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(busyCalendar(10000));
        }
        Window1 *w = Window1::instance();
        app->setDateRange();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        app->openFile(file);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        QTest::qWait(50);

        QTableView *list = w->listView();
        QHeaderView *header = list->horizontalHeader();
        const int columns = list->model()->columnCount();
        QCOMPARE(columns, 11);
        QVERIFY(list->model()->rowCount() > 0);
        const QRect avail = w->screen()->availableGeometry();
        QVERIFY(w->frameGeometry().width() <= avail.width());
        QVERIFY(w->frameGeometry().right() <= avail.right());
        int total = 0;
        for (int c = 0; c < columns; ++c) {
            // No heading cut: each column at least as wide as its caption
            // with the sort mark.
            QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c),
                     qPrintable(list->model()->headerData(c, Qt::Horizontal).toString()));
            total += header->sectionSize(c);
        }
        const bool fitsScreen = screenWidth() >= fitsFrom;
        qInfo("columns %d px, window %d px, screen %d px", total, w->frameGeometry().width(), avail.width());
        if (fitsScreen) {
            // The last column ends inside the list: no horizontal scroll bar.
            QVERIFY2(!list->horizontalScrollBar()->isVisible(),
                     qPrintable(QStringLiteral("columns %1 px in a list of %2 px").arg(total).arg(list->viewport()->width())));
            QVERIFY(header->sectionViewportPosition(columns - 1) + header->sectionSize(columns - 1)
                    <= list->viewport()->width());
        } else {
            // Wider than the screen: the window takes all of its width.
            QVERIFY(w->frameGeometry().width() >= avail.width() - 1);
        }
    }
};

int main(int argc, char **argv)
{
    const OffscreenScreen screen(qEnvironmentVariableIntValue("DL_SCREEN_WIDTH"), 1200);
    if (!screen.ok())
        return 2;
    QApplication qapp(argc, argv);
    TestListFits tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "test_listfits.moc"
