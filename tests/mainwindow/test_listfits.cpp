// The main window widened to its list after a file is opened: where the
// columns fit the screen, every column shows whole, headings and sort mark
// included, and the list needs no horizontal scroll bar; where they do not,
// the window takes the screen's width and no more. Under a desktop's larger
// font no cell is cut where its column could hold it. Run on screens of several
// widths (DL_SCREEN_WIDTH).
#include "gui/App.h"
#include "gui/OccurrenceModel.h"
#include "gui/Window1.h"
#include "core/occurrences/ColumnWidths.h"
#include "tests/common/OffscreenScreen.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QStyledItemDelegate>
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
    QFont defaultFont;

private slots:
    void initTestCase() { defaultFont = QApplication::font(); }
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
        QApplication::setFont(defaultFont);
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

    // The font a desktop sets for all applications, larger than the default
    // (GTK's own is 10 pt; users with poor sight take more). Cells drawn in it
    // are wider than 8 pixels a character.
    void cellsShowWhole_data()
    {
        QTest::addColumn<int>("larger"); // points added to the default font
        QTest::newRow("default font") << 0;
        QTest::newRow("1 pt larger") << 1;
        QTest::newRow("4 pt larger") << 4;
        QTest::newRow("8 pt larger") << 8;
    }
    void cellsShowWhole()
    {
        QFETCH(int, larger);
        if (larger) {
            QFont f = defaultFont;
            f.setPointSizeF(defaultFont.pointSizeF() + larger);
            QApplication::setFont(f);
        }
        Window1 *w = Window1::instance();
        app->setDateRange();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        app->openFile(QStringLiteral(DL_SOURCE_DIR "/samples/sample.ics"));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));

        QTableView *list = w->listView();
        QHeaderView *header = list->horizontalHeader();
        auto *model = qobject_cast<OccurrenceModel *>(list->model());
        QVERIFY(model);
        QCOMPARE(model->columnCount(), 11);
        QVERIFY(model->rowCount() > 0);
        QCOMPARE(list->font().pointSizeF(), defaultFont.pointSizeF() + larger);

        // What a cell leaves its text: the style's margin on either side and
        // the grid line; a text wider than the rest is drawn cut ("…").
        const QFontMetrics fm(list->font());
        const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1)
            + (list->showGrid() ? 1 : 0);
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.font = list->font();
        const QVector<int> counted = listColumnWidths(model->table());
        for (int c = 0; c < model->columnCount(); ++c) {
            const int width = header->sectionSize(c);
            for (int r = 0; r < model->rowCount(); ++r) {
                const QString text = model->cell(r, c);
                const QModelIndex index = model->index(r, c);
                const bool fits = fm.horizontalAdvance(text) + margins <= width
                    && list->itemDelegate()->sizeHint(option, index).width() + (list->showGrid() ? 1 : 0) <= width;
                // The date and time columns always show whole; a text too
                // long for the widest column is cut at its end.
                const bool mayBeCut = c >= 5 && width >= kMaxColumnWidth;
                QVERIFY2(fits || mayBeCut,
                         qPrintable(QStringLiteral("\"%1\" of \"%2\" cut in a column of %3 px")
                                        .arg(text, model->heading(c))
                                        .arg(width)));
            }
            // A column is never narrower than counted; under the default
            // font exactly as counted (or its heading).
            QVERIFY(width >= counted[c]);
            if (!larger)
                QCOMPARE(width, std::max(counted[c], header->sectionSizeHint(c)));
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
