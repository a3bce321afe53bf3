// The main window, headless: its controls, Tab order and resizing, opening
// from the state, drops, column boxes, sorting, row removal, renumbering, copy,
// the export buttons' guards, the date buttons and the CSV export road.
#include "gui/App.h"
#include "tests/common/OffscreenScreen.h"
#include "tests/common/MessageReader.h"
#include "tests/common/MappingText.h"
#include "../export/CsvFixture.h"
#include "../import/ImportFixture.h"
#include "core/export/ServerChecks.h"
#include "gui/wMySQL.h"
#include "core/ics/DateText.h"
#include "gui/OccurrenceModel.h"
#include "gui/Window1.h"
#include "gui/Pictures.h"
#include "gui/wCalendar.h"
#include "tests/common/WindowChecks.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QToolButton>

#include <memory>

namespace {

using windowchecks::ctl;

// Gives a widget's place in the coordinates of the "content" widget, however deeply groups nest
// it, so that controls with different parents can be compared. mapTo() needs "content" to be an
// ancestor of w, so this does not work for the window itself.
QRect inContent(QWidget *w)
{
    const QWidget *content = w->window()->findChild<QWidget *>(QStringLiteral("content"));
    return QRect(w->mapTo(content, QPoint(0, 0)), w->size());
}

// A table built by the import from calendar lines, in the columns given.
OccurrenceTable tableFrom(const QByteArray &calendar, QVector<qint64> colStatus, const QString &fileName)
{
    // The range is fixed here and independent of App's range, so sample events must start between
    // 2020 and 2030 to appear in the table. Each entry of colStatus switches one data column on or
    // off; what is shown closes up to the left, so a shown position can be smaller than its data
    // column.
    ImportOptions o;
    o.from = QDate(2020, 1, 1);
    o.to = QDate(2030, 12, 31);
    o.colStatus = colStatus;
    o.separator = QStringLiteral(",");
    o.dateStyle = DateCellStyle::Localised;
    o.fileName = fileName;
    return buildOccurrenceTable(parseIcs(calendar), o);
}

// Line no., From date, Begin, Summary, Hours of three events.
OccurrenceTable sampleTable()
{
    // The flags show data columns 0, 1, 2, 5 and 10, which stand in the list at 0 to 4: Summary at
    // 3, Hours at 4. The hours are 10.5, 9.75 and 100 (29 February 08:00 to 4 March 12:00), chosen
    // so that order by value differs from order by text. Lines are numbered in file order, beta
    // 0001, Alpha 0002, gamma 0003.
    return tableFrom(ics({"BEGIN:VEVENT", "DTSTART:20250102T093000", "DTEND:20250102T200000",
                          "SUMMARY:beta\\ntwo", "END:VEVENT",
                          "BEGIN:VEVENT", "DTSTART:20241215T140000", "DTEND:20241215T234500",
                          "SUMMARY:Alpha", "END:VEVENT",
                          "BEGIN:VEVENT", "DTSTART:20240229T080000", "DTEND:20240304T120000",
                          "SUMMARY:gamma\\; \"q\"", "END:VEVENT"}),
                     {1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 1}, "team.ics");
}

// Line no. and Summary ("row 0", "row 1", ...) of rows events.
OccurrenceTable numberedTable(int rows)
{
    // All events share one start, so their order is that of the text: line number i + 1 belongs to
    // "row i". Tests use this pairing to see which rows were removed or moved. With only data
    // columns 0 and 5 on, Summary stands at position 1.
    QByteArray text = "BEGIN:VCALENDAR\r\n";
    for (int i = 0; i < rows; ++i)
        text += "BEGIN:VEVENT\r\nDTSTART:20240601T100000\r\nSUMMARY:row " + QByteArray::number(i)
            + "\r\nEND:VEVENT\r\n";
    text += "END:VCALENDAR\r\n";
    return tableFrom(text, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, "n.ics");
}

// Reads one column from top to bottom in the present display order. The column is the position
// shown, not the data column: with "Line no." hidden, Summary is read at 4 instead of 5.
QStringList columnTexts(const OccurrenceModel &m, int column)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.cell(r, column);
    return out;
}

// A calendar of three single events in March 2024 (times in local time).
QByteArray threeEvents(const char *tag)
{
    // The three events are in neither time nor alphabetical order, so each sort gives its own
    // result: Charlie, alpha, Bravo in the file; alpha, Charlie, Bravo by start; alpha, Bravo,
    // Charlie by text without regard to case. The tag ends each summary, which tells a test what
    // file, or what version of a file, was read.
    QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n";
    const struct { const char *day, *begin, *end, *summary; } ev[] = {
        {"20240312", "090000", "103000", "Charlie"},
        {"20240305", "140000", "150000", "alpha"},
        {"20240320", "080000", "120000", "Bravo"}};
    int uid = 0;
    for (const auto &e : ev) {
        // The UID joins a running number and the tag, so the three events of one file are distinct
        // and files with different tags share no UID.
        ics += "BEGIN:VEVENT\r\nUID:" + QByteArray::number(++uid) + "-" + tag + "\r\n";
        ics += QByteArray("DTSTART:") + e.day + "T" + e.begin + "\r\n";
        ics += QByteArray("DTEND:") + e.day + "T" + e.end + "\r\n";
        ics += QByteArray("SUMMARY:") + e.summary + " " + tag + "\r\nEND:VEVENT\r\n";
    }
    ics += "END:VCALENDAR\r\n";
    return ics;
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    // Returns the path so that a call can stand where a path is needed, or an empty string when
    // the file cannot be opened. An existing file is truncated, which lets a test put new contents
    // under the same path; the file is closed when f leaves scope.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(bytes);
    return path;
}

// A catalogue that translates every text of the table: "T:" and its key.
class MarkingTranslator : public QTranslator {
public:
    // A QTranslator that has loaded no catalogue reports itself as empty, and installTranslator()
    // does not count such a one as installed. This one builds its answers in translate() and must
    // therefore say that it is not empty.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        // A null string tells Qt that this translator has no text, so Qt goes on to other
        // translators or the source text. Only texts of the context "App" get the mark, which
        // shows up a caption taken from elsewhere.
        if (qstrcmp(context, "App") != 0)
            return {};
        return QStringLiteral("T:") + QLatin1String(source);
    }
};

} // namespace

// Each test starts with a new App from init() and mostly opens the window with openWindow(). It
// then works the real controls and compares App's fields, the list's model and the collected
// messages. Window1 is a single shared instance that works on this App, so cleanup() removes the
// window before the App. Dialogs block the click that opens them; the helpers that answer them
// must be set up before that click.
class TestWindow1 : public QObject {
    Q_OBJECT

    std::unique_ptr<App> app;
    // The texts the program reports to the user, in order. It must be declared before the reader,
    // which is built from it, because members are initialised in the order of their declaration.
    QStringList messages;
    MessageReader reader{messages};
    // Each rebuild of the list gives the list a new table.
    std::unique_ptr<QSignalSpy> newTables;
    // Counts the model resets since the spy was made or last cleared, and is 0 while there is no
    // spy. Sorting and removing rows are expected to leave it unchanged, which is how tests tell
    // them from a rebuild.
    int rebuilds() const { return newTables ? int(newTables->count()) : 0; }
    // Rows the test puts in itself, which are no rebuild.
    void showTable(Window1 *w, OccurrenceTable table)
    {
        // Showing a table resets the model and so would be counted. Clearing the spy afterwards
        // lets a test expect 0 for actions that must not rebuild.
        w->showOccurrences(std::move(table));
        newTables->clear();
    }
    // Empty when the date picker was answered as asked, otherwise the reason it was not.
    // clickDateButton() turns a reason into a test failure.
    QString pickTrouble;

    // Answers the date picker that a date button opens as a user does: the
    // year and month in its pop-ups, then the day's button.
    void pickInCalendar(const QDate &day)
    {
        // The failure is noted in advance and taken back only once the day's button is found. If
        // no picker opens, the text simply stays and the test fails with it.
        pickTrouble = QStringLiteral("no date picker was opened");
        // The button's click does not return until the picker closes, so the answer is queued
        // beforehand. The zero timer fires inside the picker's own event loop; this method must
        // therefore be called before clickDateButton().
        QTimer::singleShot(0, this, [this, day] {
            auto *c = qobject_cast<wCalendar *>(QApplication::activeModalWidget());
            if (!c)
                return;
            // Year and month go first because the day buttons show the days of the month chosen.
            // The month pop-up counts from 0, so September is index 8. A year missing from the
            // pop-up gives -1 and selects nothing.
            c->PopupYear()->setCurrentIndex(c->PopupYear()->findText(QString::number(day.year())));
            c->PopupMonth()->setCurrentIndex(day.month() - 1);
            for (int i = 0; i < wCalendar::kDayButtons; ++i) {
                QToolButton *b = c->BevelButton1(i);
                // Hidden buttons are passed over, so a number left on one of them cannot match.
                // isVisibleTo() asks about the button within the picker rather than about what is
                // on screen.
                if (b->isVisibleTo(c) && b->text() == QString::number(day.day())) {
                    pickTrouble.clear();
                    b->click();
                    return;
                }
            }
            pickTrouble = QStringLiteral("the picker shows no button for ") + day.toString(Qt::ISODate);
            // Without a matching button the picker must still be closed, or the click that opened
            // it would wait for ever and the test would hang instead of failing.
            c->reject();
        });
    }
    // What the save dialog that the CSV button opens showed, and whether it came.
    struct SaveDialogSeen {
        // Stays false when no dialog came, which is what the tests with an empty list check.
        bool shown = false;
        // Kept for comparison with the window only; it is not to be used once the window is gone.
        QWidget *parent = nullptr;
        // The suggested name is held without its folder, since the folder depends on the machine.
        QString title, suggested;
    };
    // Answers that save dialog as a user does: the file name typed and Save
    // pressed, or Cancel when `path` is empty. Watches from the dialog's own
    // wait until `seen` goes out of use.
    std::unique_ptr<QTimer> answerSaveDialog(SaveDialogSeen &seen, const QString &path)
    {
        // The caller owns the timer and must keep it until the click has returned. The timer's
        // handler writes through a reference to `seen`, so callers declare `seen` first: the timer
        // is then destroyed before the object it writes to.
        auto watch = std::make_unique<QTimer>();
        watch->setInterval(5);
        // The handler needs the timer to stop it, but the owning pointer moves out to the caller.
        // The plain pointer stays good because the handler cannot run after its timer is gone.
        QTimer *t = watch.get();
        connect(t, &QTimer::timeout, this, [&seen, path, t] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            // A tick may come before the dialog is up or while another modal window is active.
            // Such a tick does nothing, and the next one looks again 5 ms later.
            if (!d || !d->isVisible())
                return;
            // Stopped before anything is clicked, so one watch answers one dialog and no tick can
            // answer the same dialog twice.
            t->stop();
            seen.shown = true;
            seen.parent = d->parentWidget();
            seen.title = d->windowTitle();
            // value(0) yields an empty string when nothing is selected, where indexing an empty
            // list would be an error.
            seen.suggested = QFileInfo(d->selectedFiles().value(0)).fileName();
            auto *buttons = d->findChild<QDialogButtonBox *>();
            if (!buttons) {
                // With no button box there is nothing to press. Rejecting ends the dialog's wait
                // so that the test can go on and fail on what it expected.
                d->reject();
                return;
            }
            if (path.isEmpty()) {
                buttons->button(QDialogButtonBox::Cancel)->click();
                return;
            }
            // The full path replaces the suggested name, so the file goes into the test's
            // temporary folder wherever the dialog was looking.
            d->selectFile(path);
            buttons->button(QDialogButtonBox::Save)->click();
        });
        watch->start();
        return watch;
    }
    void clickDateButton(Window1 *w, bool from)
    {
        // Returns after the picker has closed, so the result of pickInCalendar() is already in
        // pickTrouble. That method has to be called before each use, as its queued answer serves
        // one opening.
        ctl<QPushButton>(w, from ? "btnDateFrom" : "btnDateTo")->click();
        // A failing QVERIFY2 leaves this helper only. The test is marked as failed, but its
        // remaining lines still run.
        QVERIFY2(pickTrouble.isEmpty(), qPrintable(pickTrouble));
    }

    Window1 *openWindow()
    {
        // A window left from earlier must go first, since instance() would hand it back with its
        // old state instead of building one from App as it is now.
        if (Window1 *old = Window1::existing())
            delete old;
        newTables.reset();
        Window1 *w = Window1::instance();
        // The spy starts after instance() has returned, so whatever the construction does to the
        // model is not counted. Tests that care about a build during opening look at the number of
        // columns instead.
        newTables = std::make_unique<QSignalSpy>(&w->listModel(), &QAbstractItemModel::modelReset);
        w->show();
        // Handles the events that showing the window has queued, so that positions and sizes are
        // settled before a test measures them.
        QCoreApplication::processEvents();
        return w;
    }
    // The window over the real import, showing three events of March 2024 from
    // a file in dir.
    Window1 *openThreeEventsThroughTheImport(const QTemporaryDir &dir)
    {
        const QString path = writeFile(dir.filePath("v.ics"), threeEvents("v"));
        Window1 *w = openWindow();
        // The range is set after the window is open because opening can write it: with date range
        // mode 4 it becomes 1904 to 2099. It must also be set before openFile(), which builds the
        // list from the events inside it.
        app->dateFrom = QDateTime(QDate(2024, 3, 1), QTime(0, 0));
        app->dateTo = QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59));
        app->openFile(path);
        return w;
    }
    QWidget *content(Window1 *w) { return ctl<QWidget>(w, "content"); }
    void resizeContent(Window1 *w, int width, int height)
    {
        // Sizes in the tests are those of the content. What the window adds around it is measured
        // and added back, so the numbers do not depend on that part's size. A request below the
        // minimum is held at the minimum.
        const QSize extra = w->size() - content(w)->size();
        w->resize(width + extra.width(), height + extra.height());
        QCoreApplication::processEvents();
    }
    // A drag entering the window, then the drop, as the platform delivers them.
    void dropOn(Window1 *w, QMimeData &mime)
    {
        // The order matters: Qt delivers a drop to the widget that accepted the drag before it. A
        // refused drag therefore has no target for the drop that follows. sendEvent() handles each
        // event before it returns, so the caller's MIME data need only live through this call.
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(w, &enter);
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(w, &drop);
    }
    void clickHeader(Window1 *w, int section)
    {
        QHeaderView *h = w->listView()->horizontalHeader();
        // Aims at the middle of the heading, because a press near the edge between two headings
        // resizes a column instead of sorting. The section is looked up by its logical number and
        // converted to a position in the viewport.
        const QPoint p(h->sectionViewportPosition(section) + h->sectionSize(section) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, p);
    }

    // Every column shown, a comma as the separator, sorted by the first column.
    void newApp(AppServices services = {})
    {
        // The old App is destroyed before the new one is built, so two never exist at the same
        // time. Assigning the new one alone would build it while the old one still lived.
        app.reset();
        app = std::make_unique<App>(std::move(services));
        // One flag for each of the 11 data columns, 1 meaning shown. Tests change single entries
        // before they open the window, which reads them then.
        app->colStatus = QVector<qint64>(11, 1);
        app->decSep = ",";
        app->sortCol = 0;
    }

private slots:
    void init()
    {
        // Qt Test runs this before each test function and again before each of its data rows, so
        // no row sees what another row changed in App.
        newApp();
        messages.clear();
        pickTrouble.clear();
    }
    void cleanup()
    {
        // The spy goes first, then the window it listened to, then the App the window works on.
        // Deleting a null pointer does nothing, so a test that has already closed its window needs
        // no special care.
        newTables.reset();
        delete Window1::existing();
        app.reset();
    }

    // At the opening size, in English: every caption as given, whole, and no
    // control covering another.
    void controlsAtOpeningSize()
    {
        Window1 *w = openWindow();
        QCOMPARE(content(w)->size(), QSize(980, 718));
        const struct { const char *name, *caption; } captions[] = {
            {"cbLineNo", "Line no."}, {"cbDateF", "From date"}, {"cbTimeF", "Begin"}, {"cbTimeT", "End"},
            {"cbDateT", "To date"}, {"cbHours", "Hours"}, {"cbDescr", "Description"}, {"cbSummary", "Summary"},
            {"cbCategories", "Categories"}, {"cbLocation", "Location"}, {"cbAttendees", "Attendees"},
            {"btnExportCSV", "Export to CSV..."}, {"btnExportMySQL", "Export to MySQL..."},
            {"btnExportCLIP", "Copy"}};
        for (const auto &c : captions)
            QCOMPARE(ctl<QAbstractButton>(w, c.name)->text(), QLatin1String(c.caption));
        QCOMPARE(ctl<QLabel>(w, "Label1")->text(), QStringLiteral("Show entries from date"));
        QCOMPARE(ctl<QLabel>(w, "Label2")->text(), QStringLiteral("To date"));
        QCOMPARE(ctl<QComboBox>(w, "PopupMenu1")->count(), 2);
        // Checked here for the captions as opened and once more below, when the start button
        // carries another date and may need a different width.
        windowchecks::checkControls(w);
        // The range buttons with the dates picked.
        app->dateTo = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59));
        // The end was put at 31 December, so a start of 25 September lies before it and calls for
        // no correction of the end.
        pickInCalendar(QDate(2024, 9, 25));
        clickDateButton(w, true);
        QCOMPARE(ctl<QPushButton>(w, "btnDateFrom")->text(), abbreviatedDate(QDate(2024, 9, 25)));
        windowchecks::checkControls(w);
    }

    // The column boxes and the separator pop-up stand in two rows of six
    // columns; the three buttons one above the other at the group's right side.
    void columnBoxesInTwoRows()
    {
        Window1 *w = openWindow();
        const char *const rows[2][6] = {{"cbLineNo", "cbDateF", "cbDateT", "cbSummary", "cbCategories", "cbAttendees"},
                                        {"PopupMenu1", "cbTimeF", "cbTimeT", "cbDescr", "cbLocation", "cbHours"}};
        for (int col = 0; col < 6; ++col) {
            const QRect upper = ctl<QWidget>(w, rows[0][col])->geometry();
            const QRect lower = ctl<QWidget>(w, rows[1][col])->geometry();
            // Each pair must share its left edge and must not touch vertically. The name of the
            // upper box is the failure text, so a report says which of the six columns is wrong.
            QVERIFY2(upper.left() == lower.left() && upper.bottom() < lower.top(), rows[0][col]);
            if (col > 0) {
                QCOMPARE(upper.top(), ctl<QWidget>(w, rows[0][0])->geometry().top());
                // The lower row is measured against its second entry, because its first is a
                // pop-up and not a check box. One pixel of difference in height is allowed.
                QVERIFY2(qAbs(lower.top() - ctl<QWidget>(w, rows[1][1])->geometry().top()) <= 1, rows[1][col]);
                QVERIFY2(ctl<QWidget>(w, rows[0][col - 1])->geometry().right() < upper.left(), rows[0][col]);
            }
        }
        const QRect copy = ctl<QPushButton>(w, "btnExportCLIP")->geometry();
        const QRect csv = ctl<QPushButton>(w, "btnExportCSV")->geometry();
        const QRect mysql = ctl<QPushButton>(w, "btnExportMySQL")->geometry();
        QVERIFY(copy.bottom() < csv.top() && csv.bottom() < mysql.top());
        QVERIFY(copy.left() == csv.left() && csv.left() == mysql.left());
        QVERIFY(copy.left() > ctl<QCheckBox>(w, "cbAttendees")->geometry().right());
    }

    // Tab follows the window from top to bottom: the two date buttons, the
    // list once it holds rows (Tab leaves it again, Shift+Tab too), the column
    // boxes row by row, the three buttons.
    void tabOrder()
    {
        Window1 *w = openWindow();
        // Moving the focus needs a window that is really on the screen, so the test waits for that
        // before it walks the controls.
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QStringList below = {"cbLineNo", "cbDateF", "cbDateT", "cbSummary", "cbCategories", "cbAttendees",
                                   "PopupMenu1", "cbTimeF", "cbTimeT", "cbDescr", "cbLocation", "cbHours",
                                   "btnExportCLIP", "btnExportCSV", "btnExportMySQL"};
        const QStringList dates = {"btnDateFrom", "btnDateTo"};
        // The list is disabled while it has no table, so Tab must skip it. Joining the names into
        // one string makes a failure print both orders whole.
        QCOMPARE(windowchecks::tabWalk(ctl<QPushButton>(w, "btnDateFrom")).join(u' '), (dates + below).join(u' '));
        w->showOccurrences(sampleTable());
        QVERIFY(w->listView()->isEnabled());
        QCOMPARE(windowchecks::tabWalk(ctl<QPushButton>(w, "btnDateFrom")).join(u' '),
                 (dates + QStringList{"Listbox1"} + below).join(u' '));
        w->listView()->setFocus(Qt::TabFocusReason);
        // A table view can use Tab and Shift+Tab to move between its cells. Here the key must
        // leave the list and reach the control before it, the end date's button.
        QTest::keyClick(w->listView(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), ctl<QPushButton>(w, "btnDateTo"));
    }

    void minimumSize()
    {
        Window1 *w = openWindow();
        resizeContent(w, 700, 400);
        // 700 by 400 was asked for, but the content stops at 980 by 600. The list takes what is
        // left: 980 less a margin of 20 on each side gives 940, and it ends at 83 + 361 = 444, 12
        // pixels above the group at 456.
        QCOMPARE(content(w)->size(), QSize(980, 600));
        QCOMPARE(inContent(w->listView()), QRect(20, 83, 940, 361));
        QCOMPARE(inContent(ctl<QGroupBox>(w, "gbExport")).topLeft(), QPoint(20, 456));
        QCOMPARE(inContent(ctl<QCheckBox>(w, "cbLineNo")).topLeft(), QPoint(33, 486));
        QCOMPARE(inContent(ctl<QPushButton>(w, "btnExportMySQL")).topLeft(), QPoint(763, 547));
        // Nothing overlaps: the list ends above the export group.
        QVERIFY(inContent(w->listView()).bottom() < inContent(ctl<QGroupBox>(w, "gbExport")).top());
        windowchecks::checkControls(w);
    }

    void enlarged()
    {
        Window1 *w = openWindow();
        resizeContent(w, 1080, 768);
        // Against the minimum size the content is 100 wider and 168 higher, and the list takes up
        // all of it: 940 + 100 = 1040 and 361 + 168 = 529. The export group keeps its 144 pixels
        // to the lower edge, 768 - 624, as with 600 - 456.
        QCOMPARE(inContent(w->listView()), QRect(20, 83, 1040, 529));
        QCOMPARE(inContent(ctl<QGroupBox>(w, "gbExport")).top(), 624);
        QCOMPARE(inContent(ctl<QCheckBox>(w, "cbLineNo")).top(), 654);
        // The date bar and its buttons hold their distance from the top; extra height goes to the
        // list below them.
        QCOMPARE(inContent(ctl<QWidget>(w, "cvDates")).top(), 10);
        QCOMPARE(inContent(ctl<QPushButton>(w, "btnDateTo")).top(), 41);
        QCOMPARE(inContent(ctl<QToolButton>(w, "imgBtnRenumber")).topLeft(), QPoint(29, 47));
        windowchecks::checkControls(w);
    }

    void centring_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("datesLeft");
        QTest::addColumn<int>("groupLeft");
        QTest::newRow("980") << 980 << 51 << 20;
        // One pixel of extra width splits into two halves, and the half pixel falls differently:
        // the date bar moves from 51 to 52 while the group stays at 20. In the next row 220 more
        // pixels move both by 110.
        QTest::newRow("981") << 981 << 52 << 20;
        QTest::newRow("1200") << 1200 << 161 << 130;
    }
    void centring()
    {
        QFETCH(int, width);
        QFETCH(int, datesLeft);
        QFETCH(int, groupLeft);
        Window1 *w = openWindow();
        // Until the first size change the date bar keeps its layout place.
        QCOMPARE(ctl<QWidget>(w, "cvDates")->x(), 53);
        // The height differs from the opening height of 718, so the row for 980 also brings a real
        // size change although its width is the opening width.
        resizeContent(w, width, 700);
        QCOMPARE(ctl<QWidget>(w, "cvDates")->x(), datesLeft);
        QCOMPARE(ctl<QGroupBox>(w, "gbExport")->x(), groupLeft);
        // The controls inside move with their parents.
        QCOMPARE(inContent(ctl<QCheckBox>(w, "cbLineNo")).left(), groupLeft + 13);
        QCOMPARE(inContent(ctl<QPushButton>(w, "btnDateFrom")).left(), datesLeft + 374);
    }

    void openingWithDefaults()
    {
        Window1 *w = openWindow();
        for (const char *n : {"cbLineNo", "cbDateF", "cbTimeF", "cbTimeT", "cbDateT", "cbHours", "cbDescr",
                              "cbSummary", "cbCategories", "cbLocation", "cbAttendees"})
            QVERIFY2(ctl<QCheckBox>(w, n)->isChecked(), n);
        QVERIFY(ctl<QToolButton>(w, "imgBtnRenumber")->isVisible());
        QVERIFY(ctl<QToolButton>(w, "imgBtnRenumber")->isEnabled());
        QVERIFY(ctl<QPushButton>(w, "btnExportMySQL")->isVisible());
        QCOMPARE(w->separatorText(), QStringLiteral(","));
        QCOMPARE(w->windowTitle(), QStringLiteral("Untitled"));
        // A list without a table is disabled, which also keeps it out of the Tab order.
        QVERIFY(!w->listView()->isEnabled());
        // Not rebuilt: a rebuilt list, even of no file, has its headings.
        QCOMPARE(w->listModel().columnCount(), 0);
        QVERIFY(w->acceptDrops());
        QCOMPARE(ctl<QLabel>(w, "Label2")->text(), ctl<QCheckBox>(w, "cbDateT")->text());
        QCOMPARE(ctl<QGroupBox>(w, "gbExport")->title(), QStringLiteral("Show / Export columns"));
    }

    void openingWithPointSeparatorRebuilds()
    {
        app->decSep = ".";
        Window1 *w = openWindow();
        QCOMPARE(w->separatorText(), QStringLiteral("."));
        QCOMPARE(app->decSep, QStringLiteral("."));
        // A separator other than the comma makes the opening build the list, even without a file.
        // The 11 headings are the sign of it; opening with the comma leaves 0 columns.
        QCOMPARE(w->listModel().columnCount(), 11);
    }

    void openingFromColumnFlags_data()
    {
        QTest::addColumn<qint64>("flag");
        QTest::addColumn<bool>("checked");
        QTest::newRow("0") << qint64(0) << false;
        QTest::newRow("1") << qint64(1) << true;
        QTest::newRow("2") << qint64(2) << true;
        // Any value above 0 means shown, and 0 and negative values mean hidden: 2 checks the box
        // as 1 does, -1 does not.
        QTest::newRow("-1") << qint64(-1) << false;
    }
    void openingFromColumnFlags()
    {
        QFETCH(qint64, flag);
        QFETCH(bool, checked);
        app->colStatus[0] = flag;
        // Two columns get the flag, one of them the line numbers, on which the renumber button
        // depends. The Summary box keeps its 1 and must stay checked, so a flag read at the wrong
        // index shows.
        app->colStatus[7] = flag;
        Window1 *w = openWindow();
        QCOMPARE(ctl<QCheckBox>(w, "cbLineNo")->isChecked(), checked);
        QCOMPARE(ctl<QCheckBox>(w, "cbDescr")->isChecked(), checked);
        QCOMPARE(ctl<QCheckBox>(w, "cbSummary")->isChecked(), true);
        QCOMPARE(ctl<QToolButton>(w, "imgBtnRenumber")->isVisible(), checked);
        QCOMPARE(ctl<QToolButton>(w, "imgBtnRenumber")->isEnabled(), checked);
        QCOMPARE(app->colStatus[0], flag); // opening writes no flag
    }

    void captionsComeFromTheTextTable()
    {
        MarkingTranslator translator;
        // Captions are read while the window is built, so the translator must be in place before
        // it opens.
        QCoreApplication::installTranslator(&translator);
        Window1 *w = openWindow();
        // Removed before the comparisons, because a failing comparison leaves the function at once
        // and the translator is a local object. The captions already set keep the marked texts.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(ctl<QCheckBox>(w, "cbLineNo")->text(), QStringLiteral("T:App.ltPanelTab0CLine"));
        QCOMPARE(ctl<QCheckBox>(w, "cbHours")->text(), QStringLiteral("T:App.ltPanelTab0CHours"));
        QCOMPARE(ctl<QGroupBox>(w, "gbExport")->title(), QStringLiteral("T:App.ltWin1Label2"));
        QCOMPARE(ctl<QPushButton>(w, "btnExportCLIP")->text(), QStringLiteral("T:App.ltWin1Btn0"));
        QCOMPARE(ctl<QPushButton>(w, "btnExportCSV")->text(), QStringLiteral("T:App.ltWin1Btn1"));
        QCOMPARE(ctl<QPushButton>(w, "btnExportMySQL")->text(), QStringLiteral("T:App.ltWin1Btn2"));
        QCOMPARE(ctl<QLabel>(w, "Label1")->text(), QStringLiteral("T:App.ltWin1Label1"));
        QCOMPARE(ctl<QLabel>(w, "Label2")->text(), QStringLiteral("T:App.ltPanelTab0CTDate"));
        QCOMPARE(ctl<QToolButton>(w, "imgBtnRenumber")->toolTip(), QStringLiteral("T:App.ltWin1Tooltip1"));
        // The renumber button shows the program's own picture.
        const QImage shown = ctl<QToolButton>(w, "imgBtnRenumber")->icon().pixmap(QSize(14, 16)).toImage();
        // QImage treats pictures in different pixel formats as unequal, so both sides are brought
        // to one format before their pixels are compared.
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32),
                 Pictures::Reload().toImage().convertToFormat(QImage::Format_ARGB32));
        // Fixed texts never come from the table.
        QCOMPARE(w->windowTitle(), QStringLiteral("Untitled"));
        QCOMPARE(ctl<QComboBox>(w, "PopupMenu1")->itemText(0), QStringLiteral(","));
        QCOMPARE(ctl<QComboBox>(w, "PopupMenu1")->itemText(1), QStringLiteral("."));
    }

    void closedWindowIsMadeAnewOnNextUse()
    {
        Window1 *w = openWindow();
        // Unchecking writes 0 into App's flag for Summary. That flag outlives the window and is
        // what the second window must read.
        ctl<QCheckBox>(w, "cbSummary")->click();
        QVERIFY(w->close());
        QCOMPARE(Window1::existing(), static_cast<Window1 *>(nullptr));
        // Asks instance() directly and not openWindow(), which would delete an existing window
        // itself and so hide whether close() had given it up.
        Window1 *again = Window1::instance();
        QVERIFY(again != w);
        // The new window takes its state from App again.
        QVERIFY(!again->findChild<QCheckBox *>("cbSummary")->isChecked());
        QVERIFY(again->findChild<QCheckBox *>("cbDescr")->isChecked());
        QCOMPARE(again->windowTitle(), QStringLiteral("Untitled"));
        // Carries out deletions that were put off, since no event loop runs here to do so before
        // the test ends.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void accessorDuringOpenYieldsTheSameWindow()
    {
        Window1 *w = openWindow();
        QCOMPARE(Window1::instance(), w);
        QCOMPARE(Window1::existing(), w);
    }

    void drop_data()
    {
        QTest::addColumn<QStringList>("names");
        // An empty name means that the drag is refused and nothing is opened.
        QTest::addColumn<QString>("expected");
        QTest::newRow("one file") << QStringList{"a.ics"} << "a.ics";
        QTest::newRow("three files: first shown") << QStringList{"b.ics", "c.ics", "d.ics"} << "b.ics";
        QTest::newRow("upper-case extension") << QStringList{"E.ICS"} << "E.ICS";
        QTest::newRow("other type refused") << QStringList{"notes.txt"} << "";
    }
    void drop()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QList<QUrl> urls;
        // The file name serves as the tag, so each summary ends with the name of the file it came
        // from. That is how the rows are traced to the first of several files below.
        for (const QString &n : names)
            urls << QUrl::fromLocalFile(writeFile(dir.filePath(n), threeEvents(n.toLatin1())));
        Window1 *w = openWindow();
        app->dateFrom = QDateTime(QDate(2024, 3, 1), QTime(0, 0));
        app->dateTo = QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59));
        QMimeData mime;
        mime.setUrls(urls);
        // The events are built here and not through dropOn(), because the test has to see whether
        // the drag was accepted.
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(w, &enter);
        QCOMPARE(enter.isAccepted(), !expected.isEmpty());
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(w, &drop);
        if (expected.isEmpty()) {
            // The drop is sent even after a refusal, and still neither the file, the title nor the
            // list may change.
            QVERIFY(app->file.isEmpty());
            QCOMPARE(w->windowTitle(), QStringLiteral("Untitled"));
            QCOMPARE(w->listModel().rowCount(), 0);
            return;
        }
        QCOMPARE(app->file, dir.filePath(expected));
        QCOMPARE(w->windowTitle(), expected);
        QCOMPARE(w->listModel().rowCount(), 3);
        QVERIFY(w->listView()->isEnabled());
        for (int r = 0; r < 3; ++r)
            QVERIFY(w->listModel().cell(r, 5).endsWith(expected));
        QVERIFY(messages.isEmpty());
    }

    void droppingTheShownFileAgainReadsItAnew()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir.filePath("x.ics"), threeEvents("old"));
        Window1 *w = openWindow();
        app->dateFrom = QDateTime(QDate(2024, 3, 1), QTime(0, 0));
        app->dateTo = QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        dropOn(w, mime);
        QCOMPARE(messages, QStringList());
        QCOMPARE(app->file, path);
        QCOMPARE(w->listModel().rowCount(), 3);
        QVERIFY2(w->listModel().cell(0, 5).endsWith("old"), qPrintable(w->listModel().cell(0, 5)));
        // The path is the same and only the contents differ, so a drop that was ignored because
        // this file is already open would leave "old" in the list.
        writeFile(path, threeEvents("new"));
        dropOn(w, mime);
        QVERIFY(w->listModel().cell(0, 5).endsWith("new"));
    }

    void realRebuildAfterViewChanges()
    {
        // Column boxes, the separator and sorting against the real import.
        QTemporaryDir dir;
        Window1 *w = openThreeEventsThroughTheImport(dir);
        const OccurrenceModel &m = w->listModel();
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(m.columnCount(), 11);
        // Third shown column is "Begin": sorted by time.
        clickHeader(w, 2);
        // The order is that of whole start times, 5, 12 and 20 March. By time of day alone it
        // would be Bravo 08:00, Charlie 09:00, alpha 14:00.
        QCOMPARE(app->sortCol, qint64(2));
        QCOMPARE(columnTexts(m, 5), (QStringList{"alpha v", "Charlie v", "Bravo v"}));
        // Remove a row; a column toggle brings it back.
        w->listView()->selectionModel()->select(m.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        w->listView()->setFocus();
        QTest::keyClick(w->listView(), Qt::Key_Delete);
        QCOMPARE(m.rowCount(), 2);
        // Hiding "Line no." leaves sortCol at 2: the list is sorted by what now
        // stands third, "To date" (all three end on their start day).
        ctl<QCheckBox>(w, "cbLineNo")->click();
        QCOMPARE(app->sortCol, qint64(2));
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(m.columnCount(), 10);
        QCOMPARE(m.heading(0), QStringLiteral("From date"));
        QCOMPARE(w->listView()->horizontalHeader()->sortIndicatorSection(), 2);
        QCOMPARE(columnTexts(m, 4), (QStringList{"alpha v", "Charlie v", "Bravo v"}));
        // Hours with the chosen separator.
        const int hours = m.columnCount() - 1;
        // The top row is alpha, 14:00 to 15:00, hence one hour. Hours is the last column, so its
        // position follows from the number of columns after "Line no." is hidden.
        QCOMPARE(m.cell(0, hours), QStringLiteral("1,00"));
        // The separator is applied while the table is built, so the change shows in the cell only
        // because the pop-up starts a rebuild.
        ctl<QComboBox>(w, "PopupMenu1")->setCurrentIndex(1);
        QCOMPARE(app->decSep, QStringLiteral("."));
        QCOMPARE(m.cell(0, hours), QStringLiteral("1.00"));
    }

    void boxesWithoutAFileLayOutTheHeadings()
    {
        Window1 *w = openWindow();
        ctl<QCheckBox>(w, "cbHours")->click();
        // A rebuild without a file gives no rows but still lays out headings, 11 less the one
        // switched off.
        QCOMPARE(w->listModel().columnCount(), 10);
        QCOMPARE(w->listModel().rowCount(), 0);
        QCOMPARE(w->listModel().heading(0), QStringLiteral("Line no."));
        QCOMPARE(w->windowTitle(), QStringLiteral("Untitled"));
    }

    void openingShowsTheRangeOfTheDateRangeMode()
    {
        app->dateRange = 4;
        Window1 *w = openWindow();
        // The mode replaces App's range while the window opens, so a test that needs another range
        // has to set it afterwards.
        QCOMPARE(app->dateFrom, QDateTime(QDate(1904, 1, 1), QTime(0, 0)));
        QCOMPARE(ctl<QPushButton>(w, "btnDateFrom")->text(), abbreviatedDate(QDate(1904, 1, 1)));
        QCOMPARE(ctl<QPushButton>(w, "btnDateTo")->text(), abbreviatedDate(QDate(2099, 12, 31)));
        // The comparisons above use the same date function on both sides. This one looks for the
        // four digits of the year themselves, so a form with a two-digit year would fail.
        QVERIFY(ctl<QPushButton>(w, "btnDateTo")->text().contains("2099"));
    }

    void columnBoxWritesItsFlagAndRebuilds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("dataColumn");
        // The order is that of the data columns, so the loop's index is also the index of the flag
        // in colStatus. It differs from the order on screen, where \"To date\" stands left of
        // \"Begin\" and \"End\" in no single row.
        const char *names[] = {"cbLineNo", "cbDateF", "cbTimeF", "cbDateT", "cbTimeT", "cbSummary",
                               "cbCategories", "cbDescr", "cbLocation", "cbAttendees", "cbHours"};
        for (int i = 0; i < 11; ++i)
            QTest::newRow(names[i]) << QString::fromLatin1(names[i]) << i;
    }
    void columnBoxWritesItsFlagAndRebuilds()
    {
        QFETCH(QString, name);
        QFETCH(int, dataColumn);
        Window1 *w = openWindow();
        auto *box = w->findChild<QCheckBox *>(name);
        auto *renumber = ctl<QToolButton>(w, "imgBtnRenumber");
        box->click();
        QVERIFY(!box->isChecked());
        // The whole vector is compared, so a box that wrote a second flag as well as its own would
        // fail.
        QVector<qint64> expected(11, 1);
        expected[dataColumn] = 0;
        QCOMPARE(app->colStatus, expected);
        QCOMPARE(rebuilds(), 1);
        // The renumber button depends on the line number column alone: hiding another column
        // leaves it in place, and checking "Line no." again brings it back.
        QCOMPARE(renumber->isVisible(), dataColumn != ColLineNo);
        QCOMPARE(renumber->isEnabled(), dataColumn != ColLineNo);
        box->click();
        QCOMPARE(app->colStatus, QVector<qint64>(11, 1));
        QCOMPARE(rebuilds(), 2);
        QVERIFY(renumber->isVisible());
        QVERIFY(renumber->isEnabled());
    }

    void separatorChoiceWritesDecSepAndRebuilds()
    {
        Window1 *w = openWindow();
        ctl<QComboBox>(w, "PopupMenu1")->setCurrentIndex(1);
        QCOMPARE(app->decSep, QStringLiteral("."));
        QCOMPARE(rebuilds(), 1);
        // A combo box reports a change of index only when the index differs, so choosing the same
        // row starts no rebuild.
        ctl<QComboBox>(w, "PopupMenu1")->setCurrentIndex(1);
        QCOMPARE(rebuilds(), 1); // same row: no change
    }

    void showOccurrencesFillsTheList()
    {
        Window1 *w = openWindow();
        w->showOccurrences(sampleTable());
        QVERIFY(w->listView()->isEnabled());
        QCOMPARE(w->windowTitle(), QStringLiteral("team.ics"));
        QCOMPARE(w->listModel().columnCount(), 5);
        QCOMPARE(w->listModel().rowCount(), 3);
        // 8 pixels per character of the longest cell, "beta<br>two"; wider
        // only where the list's font draws it wider than that ("<" and ">"
        // are wide), so that it shows whole.
        QTableView *list = w->listView();
        const int width = list->horizontalHeader()->sectionSize(3);
        // A cell keeps the style's focus margin plus one pixel free on either side of its text,
        // and one more pixel goes to the grid line.
        const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1) + 1;
        const int drawn = QFontMetrics(list->font()).horizontalAdvance(QStringLiteral("beta<br>two")) + margins;
        // "beta<br>two" has 11 characters, so 11 * 8 = 88 pixels is the least width. If the font
        // needs more, for instance 95 with the margins, 95 or 96 is accepted. The last condition
        // says that the text must fit.
        QVERIFY2(width >= 88 && width <= std::max(88, drawn + 1) && drawn <= width,
                 qPrintable(QStringLiteral("%1 px for a text of %2 px").arg(width).arg(drawn)));
        QCOMPARE(w->listView()->verticalHeader()->sectionSize(0), 22);
        QCOMPARE(w->listModel().headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Summary"));
        QCOMPARE(w->listView()->horizontalHeader()->sortIndicatorSection(), 0);
        QVERIFY(w->listView()->showGrid());
        QCOMPARE(w->listView()->selectionMode(), QAbstractItemView::ExtendedSelection);
    }

    // A rebuild (a column box, the separator) keeps the direction the user
    // sorted in, also for the line numbers, which come ascending from the import.
    void rebuildKeepsTheSortDirection_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QStringList>("summaries");
        // Starts from the latest: 20, 12 and 5 March. The next row turns the numbers round, 3, 2,
        // 1, and so gives the file order backwards.
        QTest::newRow("begin") << 2 << QStringList{"Bravo v", "Charlie v", "alpha v"};
        QTest::newRow("line no.") << 0 << QStringList{"Bravo v", "alpha v", "Charlie v"};
    }
    void rebuildKeepsTheSortDirection()
    {
        QFETCH(int, section);
        QFETCH(QStringList, summaries);
        QTemporaryDir dir;
        Window1 *w = openThreeEventsThroughTheImport(dir);
        const OccurrenceModel &m = w->listModel();
        clickHeader(w, section);
        // The list comes sorted by line number, so one click there already turns it to descending.
        // Another column sorts ascending at first and needs a second click.
        if (section != 0)
            clickHeader(w, section); // the second click on another column: descending
        QCOMPARE(columnTexts(m, 5), summaries);
        // First of two rebuilds by different controls. The second hides Hours, the last column, so
        // Summary can still be read at position 5.
        ctl<QComboBox>(w, "PopupMenu1")->setCurrentIndex(1);
        QCOMPARE(columnTexts(m, 5), summaries);
        QCOMPARE(w->listView()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        ctl<QCheckBox>(w, "cbHours")->click();
        QCOMPARE(columnTexts(m, 5), summaries);
        QCOMPARE(w->listView()->horizontalHeader()->sortIndicatorSection(), section);
    }

    void headerClickSortsByValue_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QStringList>("lineNumbers");
        QTest::newRow("from date") << 1 << QStringList{"0003", "0002", "0001"};
        // The cells hold date and time, so the order is February 2024, December 2024, January
        // 2025. By time of day it would be 08:00, 09:30, 14:00 and the numbers 0003, 0001, 0002.
        QTest::newRow("begin") << 2 << QStringList{"0003", "0002", "0001"};
        QTest::newRow("summary") << 3 << QStringList{"0002", "0001", "0003"};
        // By value, 9.75 comes before 10.5 and 100. Compared as text, "10,50" and "100,00" would
        // both come before "9,75".
        QTest::newRow("hours") << 4 << QStringList{"0002", "0001", "0003"};
    }
    void headerClickSortsByValue()
    {
        QFETCH(int, section);
        QFETCH(QStringList, lineNumbers);
        Window1 *w = openWindow();
        // Goes through showTable() because the test expects a rebuild count of 0 after its clicks.
        showTable(w, sampleTable());
        clickHeader(w, section);
        QCOMPARE(columnTexts(w->listModel(), 0), lineNumbers);
        QCOMPARE(app->sortCol, qint64(section));
        QCOMPARE(rebuilds(), 0); // sorting does not rebuild
        // A second click reverses.
        clickHeader(w, section);
        QStringList reversed(lineNumbers.rbegin(), lineNumbers.rend());
        QCOMPARE(columnTexts(w->listModel(), 0), reversed);
        // Then back to line numbers, by number.
        clickHeader(w, 0);
        // A click on a column other than the present sort column starts ascending again, whatever
        // the direction was before.
        QCOMPARE(columnTexts(w->listModel(), 0), (QStringList{"0001", "0002", "0003"}));
        QCOMPARE(app->sortCol, qint64(0));
    }

    // A text column orders by the text shown, letter case ignored: "alpha"
    // comes first, not after the words with a capital.
    void headerClickSortsTextsWithoutRegardToLetterCase()
    {
        QTemporaryDir dir;
        Window1 *w = openThreeEventsThroughTheImport(dir);
        const OccurrenceModel &m = w->listModel();
        QCOMPARE(columnTexts(m, 5), (QStringList{"Charlie v", "alpha v", "Bravo v"}));
        clickHeader(w, 5);
        // With case taken into account, capitals sort before small letters and the result would be
        // Bravo, Charlie, alpha.
        QCOMPARE(columnTexts(m, 5), (QStringList{"alpha v", "Bravo v", "Charlie v"}));
        clickHeader(w, 5);
        QCOMPARE(columnTexts(m, 5), (QStringList{"Charlie v", "Bravo v", "alpha v"}));
    }

    void sortColStaysAfterAColumnIsHidden()
    {
        Window1 *w = openWindow();
        w->showOccurrences(sampleTable());
        clickHeader(w, 2);
        QCOMPARE(app->sortCol, qint64(2));
        ctl<QCheckBox>(w, "cbLineNo")->click();
        QCOMPARE(app->sortCol, qint64(2));
        // The rebuilt list comes back with sortCol as its sort column.
        OccurrenceTable t = sampleTable();
        // The table was put in by the test and App has no file to build it from, so the rebuilt
        // list is imitated: the sample once more, with the sort column App remembers.
        t.sortColumn = int(app->sortCol);
        w->showOccurrences(t);
        QCOMPARE(w->listView()->horizontalHeader()->sortIndicatorSection(), 2);
        // A sort column beyond the columns shown marks none and does not fail.
        t = sampleTable();
        // Only 5 columns are shown, so position 7 does not exist. This happens when columns are
        // hidden while sortCol keeps its value; -1 means that no heading carries the marker.
        t.sortColumn = 7;
        w->showOccurrences(t);
        QCOMPARE(w->listView()->horizontalHeader()->sortIndicatorSection(), -1);
    }

    void deleteRemovesExactlyTheSelectedRows_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Delete") << int(Qt::Key_Delete);
        QTest::newRow("Backspace") << int(Qt::Key_Backspace);
    }
    void deleteRemovesExactlyTheSelectedRows()
    {
        QFETCH(int, key);
        Window1 *w = openWindow();
        showTable(w, numberedTable(10));
        QTableView *list = w->listView();
        list->setFocus();
        // One row alone and two side by side, so both kinds of run are removed. Taking row 2 away
        // shifts those below it; a removal that went on with the old numbers would hit the wrong
        // rows.
        for (int r : {2, 5, 6})
            list->selectionModel()->select(w->listModel().index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::keyClick(list, Qt::Key(key));
        QCOMPARE(columnTexts(w->listModel(), 0),
                 (QStringList{"0001", "0002", "0004", "0005", "0008", "0009", "0010"}));
        QCOMPARE(rebuilds(), 0);
        // The selection must not pass to the rows that move up. Otherwise pressing the key again
        // would remove rows the user had not chosen.
        QVERIFY(list->selectionModel()->selectedRows().isEmpty());
        // Nothing selected: nothing removed.
        QTest::keyClick(list, Qt::Key(key));
        QCOMPARE(w->listModel().rowCount(), 7);
    }

    void deleteManyScatteredRows_data()
    {
        // With a step of 2 or more no two selected rows touch, so each forms a run of its own:
        // 2000 runs for 2, 572 for 7 and 5 for 997.
        QTest::addColumn<int>("step");
        QTest::newRow("every other row") << 2;
        QTest::newRow("every seventh row") << 7;
        QTest::newRow("a few runs") << 997;  // below the one-pass threshold
    }
    void deleteManyScatteredRows()
    {
        QFETCH(int, step);
        Window1 *w = openWindow();
        w->showOccurrences(numberedTable(4000));
        QTableView *list = w->listView();
        QItemSelection sel;
        for (int r = 0; r < 4000; r += step)
            sel.select(w->listModel().index(r, 0), w->listModel().index(r, 1));
        // The ranges are collected first and selected in one call, which spares the view a
        // selection change for each of up to 2000 rows.
        list->selectionModel()->select(sel, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Delete);
        // Division rounded up, since row 0 is always among the selected: for 997, (4000 + 996) /
        // 997 = 5, the rows 0, 997, 1994, 2991 and 3988.
        const int removed = (4000 + step - 1) / step;
        QCOMPARE(w->listModel().rowCount(), 4000 - removed);
        // The rows left are exactly those not selected, in their order.
        int expected = 1;
        for (int r = 0; r < w->listModel().rowCount(); ++r, ++expected) {
            // Line number n stood in row n - 1 and was removed when that row is a multiple of the
            // step. With 7, numbers 1 and 8 are skipped and 2 to 7 stay. One skip is enough
            // because removed rows are not neighbours.
            if ((expected - 1) % step == 0)
                ++expected;
            QCOMPARE(w->listModel().cell(r, 0).toInt(), expected);
        }
    }

    void otherKeysMoveAndRemoveNothing()
    {
        Window1 *w = openWindow();
        w->showOccurrences(numberedTable(10));
        QTableView *list = w->listView();
        list->setFocus();
        list->setCurrentIndex(w->listModel().index(0, 0));
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
        // Ctrl+End goes to the last cell of the table, here row 9 of ten.
        QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(list->currentIndex().row(), 9);
        // A letter starts the view's keyboard search and an arrow moves the current cell. Neither
        // may be taken for a removal.
        QTest::keyClick(list, Qt::Key_A);
        QTest::keyClick(list, Qt::Key_Left);
        QCOMPARE(w->listModel().rowCount(), 10);
    }

    void renumberFollowsTheDisplayOrder()
    {
        Window1 *w = openWindow();
        w->showOccurrences(numberedTable(10));
        QTableView *list = w->listView();
        list->setFocus();
        list->selectionModel()->select(w->listModel().index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::keyClick(list, Qt::Key_Delete);
        // The numbers in these summaries have one digit once "row 0" is gone at the latest, so
        // order by text and order by number agree. The second click puts "row 9" on top.
        clickHeader(w, 1); // by summary text: "row 1", "row 2", ...
        clickHeader(w, 1); // reversed
        // A press is sent without a release, so the renumbering has to happen when the mouse
        // button goes down.
        QTest::mousePress(ctl<QToolButton>(w, "imgBtnRenumber"), Qt::LeftButton);
        QCOMPARE(columnTexts(w->listModel(), 0),
                 (QStringList{"0001", "0002", "0003", "0004", "0005", "0006", "0007", "0008", "0009"}));
        // "row 9" carried 0010 and now has 0001: the numbers follow what is displayed, and the
        // rows themselves stay where they are.
        QCOMPARE(w->listModel().cell(0, 1), QStringLiteral("row 9"));
    }

    void renumberPastFourDigits()
    {
        Window1 *w = openWindow();
        w->showOccurrences(numberedTable(10000));
        clickHeader(w, 0); // the list came sorted by it: now descending, 10000 on top
        // Numbers are filled up to four digits, so 10000 is one digit longer. Sorted as text, 9999
        // would come out on top; 10000 there shows that the column sorts by number.
        QCOMPARE(w->listModel().cell(0, 0), QStringLiteral("10000"));
        QTest::mousePress(ctl<QToolButton>(w, "imgBtnRenumber"), Qt::LeftButton);
        QCOMPARE(w->listModel().cell(0, 0), QStringLiteral("0001"));
        // Numbering grows from four to five digits between these two rows without cutting or
        // filling the longer number.
        QCOMPARE(w->listModel().cell(9998, 0), QStringLiteral("9999"));
        QCOMPARE(w->listModel().cell(9999, 0), QStringLiteral("10000"));
    }

    void copyPutsTheShownRowsOnTheClipboard()
    {
        Window1 *w = openWindow();
        w->showOccurrences(sampleTable());
        clickHeader(w, 4); // hours
        // Sorted by hours, the row at position 2 is gamma with its 100 hours. The copy must then
        // hold the two others in the order shown and not in that of the file.
        w->listView()->selectionModel()->select(w->listModel().index(2, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        w->listView()->setFocus();
        QTest::keyClick(w->listView(), Qt::Key_Delete);
        ctl<QPushButton>(w, "btnExportCLIP")->click();
        const QString d1 = abbreviatedDate(QDate(2024, 12, 15));
        const QString d2 = abbreviatedDate(QDate(2025, 1, 2));
        // Fields are separated by TABs and rows by line feeds, with none after the last row. The
        // line break in the summary is a blank here, while the list shows it as "<br>".
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 "0002\t" + d1 + "\t2024-12-15 14:00\tAlpha\t9,75\n"
                 "0001\t" + d2 + "\t2025-01-02 09:30\tbeta two\t10,50");
        QCOMPARE(messages, QStringList{"The table has been copied to the clipboard!"});
        // The list keeps its marker.
        QCOMPARE(w->listModel().cell(1, 3), QStringLiteral("beta<br>two"));
    }

    // Texts holding TABs (summary, description, location): on the clipboard
    // each stays one field, its TABs blanks, after Copy and after Ctrl+A,
    // Ctrl+C in the list alike; every line has as many fields as columns.
    void copiedTextsWithTabsKeepTheirFields()
    {
        Window1 *w = openWindow();
        w->showOccurrences(tableFrom(ics({"BEGIN:VEVENT", "DTSTART:20250102T093000", "DTEND:20250102T100000",
                                          "SUMMARY:plan\tdo", "DESCRIPTION:a\t\tb\\nc", "LOCATION:\troom 4",
                                          "END:VEVENT",
                                          "BEGIN:VEVENT", "DTSTART:20250103T093000", "DTEND:20250103T100000",
                                          "SUMMARY:plain", "LOCATION:here\t", "END:VEVENT"}),
                                     {1, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0}, "tabs.ics"));
        QCOMPARE(w->listModel().rowCount(), 2);
        // Each TAB inside a text becomes one blank, so two of them give two, and the line break
        // gives another. The second event has no description, so its empty field leaves two
        // separators side by side.
        const QString expected = QStringLiteral("0001\tplan do\ta  b c\t room 4\n0002\tplain\t\there ");
        auto checkFields = [](const QString &text) {
            // Four columns are shown, which makes three separators per line. A TAB left inside a
            // text would raise the count and shift the fields after it.
            for (const QString &line : text.split(u'\n'))
                QVERIFY2(line.count(u'\t') == 3, qPrintable(line));
        };

        ctl<QPushButton>(w, "btnExportCLIP")->click();
        const QString byButton = QGuiApplication::clipboard()->text();
        checkFields(byButton);
        QCOMPARE(byButton, expected);
        QCOMPARE(messages, QStringList{"The table has been copied to the clipboard!"});

        // Replaces what the button copied, as the keys must produce the same text and a shortcut
        // without effect would otherwise go unnoticed.
        QGuiApplication::clipboard()->setText("kept");
        w->activateWindow();
        // Key shortcuts reach the active window, so the test waits until it is active before it
        // sends them.
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->listView()->setFocus();
        w->listView()->setCurrentIndex(w->listModel().index(1, 2));
        QTest::keyClick(w->listView(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w->listView(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        // The one message is that of the button; copying by keys reports nothing.
        QCOMPARE(messages.size(), 1);
    }

    void copyOfAListTooLargeForMemoryGivesAMessage()
    {
        // One 3 MB location over the hourly rows of the years shown: hundreds of
        // billions of characters.
        const QByteArray location = "LOCATION:" + QByteArray(3 << 20, 'x');
        Window1 *w = openWindow();
        // The count exceeds the range of tableFrom(), so the end of 2030 sets the limit: 2557 days
        // of 24 hours make 61368 rows. With a location of 3145728 characters each, the copy would
        // need about 193 billion characters.
        w->showOccurrences(tableFrom(ics({"BEGIN:VEVENT", "DTSTART:20240101T000000",
                                          "RRULE:FREQ=HOURLY;COUNT=640000", location.constData(),
                                          "END:VEVENT"}),
                                     {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, "big.ics"));
        QVERIFY(w->listModel().rowCount() > 60000);
        QGuiApplication::clipboard()->setText("kept");
        ctl<QPushButton>(w, "btnExportCLIP")->click();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains("too large"), qPrintable(messages[0]));
        // A failed copy must leave the clipboard as it was, neither emptied nor filled with a part
        // of the list.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    }

    void emptyListAnswersNoDataOnEveryButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("afterRemoval");
        for (const char *b : {"btnExportCLIP", "btnExportCSV", "btnExportMySQL"}) {
            QTest::newRow(QByteArray(b) + " no file") << QString::fromLatin1(b) << false;
            QTest::newRow(QByteArray(b) + " all removed") << QString::fromLatin1(b) << true;
        }
    }
    void emptyListAnswersNoDataOnEveryButton()
    {
        QFETCH(QString, button);
        QFETCH(bool, afterRemoval);
        Window1 *w = openWindow();
        // A list emptied by hand must be treated like one that never had a file, although its
        // headings and title are still there.
        if (afterRemoval) {
            w->showOccurrences(sampleTable());
            w->listView()->selectAll();
            w->listView()->setFocus();
            QTest::keyClick(w->listView(), Qt::Key_Backspace);
            QCOMPARE(w->listModel().rowCount(), 0);
        }
        QGuiApplication::clipboard()->setText("kept");
        SaveDialogSeen dialog;
        // No dialog is expected. Should one open all the same, the watch cancels it, so the test
        // fails on `shown` instead of hanging.
        const auto watch = answerSaveDialog(dialog, QString());
        w->findChild<QPushButton *>(button)->click();
        QCOMPARE(messages, QStringList{"No data to export..."});
        QVERIFY(!dialog.shown);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    }

    // Extra data field 1 without a target column goes straight to the export;
    // with one, the connection check decides whether the extra-data window opens.
    void mysqlButtonRoad_data()
    {
        QTest::addColumn<QString>("extra1");
        QTest::addColumn<QString>("checkResult");
        QTest::addColumn<int>("checks");
        QTest::addColumn<bool>("windowShown");
        QTest::addColumn<QString>("message");
        const QString refused = "Export to MySQL error (0): not all columns for export are selected in the data window.";
        QTest::newRow("-1:: exports at once") << "-1:::x:y" << "" << 0 << false << refused;
        QTest::newRow("0:: exports at once") << "0:::" << "" << 0 << false << refused;
        QTest::newRow("failed check shows its text")
            << "2:customer (int):Customer:select id, text from c" << "Please enter a MySQL server IP or domain name."
            << 1 << false << "Please enter a MySQL server IP or domain name.";
        QTest::newRow("passed check opens the window")
            << "2:customer (int):Customer:select id, text from c" << "" << 1 << true << "";
    }
    void mysqlButtonRoad()
    {
        QFETCH(QString, extra1);
        QFETCH(QString, checkResult);
        QFETCH(int, checks);
        QFETCH(bool, windowShown);
        QFETCH(QString, message);
        struct Checks final : ServerChecks {
            // Stays in its default state for a check that passes and is filled in by the test for
            // one that fails.
            CheckResult result;
            int calls = 0;
            CheckResult chkMySQL(const AppState &, bool getColumns, HeldConnection *, const HostKeyConfirm &) override
            {
                ++calls;
                // A call that does not ask for the columns gets a failure with a text of its own,
                // so such a call shows up as an unexpected message.
                return getColumns ? result : CheckResult{CheckResult::Failed::MySql, QStringLiteral("columns not asked for")};
            }
            QString chkSSH(const AppState &, SshLink *, bool, const HostKeyConfirm &) override { return "no SSH here"; }
            QString testQuery(const AppState &, const QString &) override { return {}; }
        };
        auto owned = std::make_unique<Checks>();
        // App takes over the object, and this plain pointer is kept to read the call count. It
        // holds as long as the App does, which is until cleanup().
        Checks *stub = owned.get();
        if (!checkResult.isEmpty())
            stub->result = {CheckResult::Failed::MySql, checkResult};
        // Replaces the App made by init(), because the services are handed over when an App is
        // constructed. The settings below must come after it.
        newApp({.serverChecks = std::move(owned)});
        // Nothing listens on port 1: the window's connection is refused at once.
        app->MySQL = MySqlSettings{"127.0.0.1", "1", "u", "p", "d", "t", "0"};
        app->MySQLmatch = SettingsFile::columnMapping({});
        setEntry(app->MySQLmatch, 15, extra1);
        // Summary is mapped but hidden: an export that starts stops at once.
        setEntry(app->MySQLmatch, ColSummary, "1:s (text)");
        // Together with the mapping above this is why the rows that go straight to the export
        // expect the refusal: a column chosen for the export is not shown.
        app->colStatus[ColSummary] = 0;

        Window1 *w = openWindow();
        w->showOccurrences(sampleTable());
        // The window shows once its opening's message is answered.
        bool sawWindow = false;
        QTimer watch;
        watch.setInterval(5);
        // The click below waits while the extra-data window is open, so the timer looks for it
        // from within that wait, notes it and closes it. A single early look would miss it, since
        // the window becomes visible later.
        connect(&watch, &QTimer::timeout, this, [&] {
            wMySQL *x = wMySQL::existing();
            if (x && x->isVisible()) {
                sawWindow = true;
                watch.stop();
                x->reject();
            }
        });
        watch.start();
        ctl<QPushButton>(w, "btnExportMySQL")->click();
        watch.stop();
        // The count shows that the road without a target column skips the check, and that the
        // other road asks exactly once.
        QCOMPARE(stub->calls, checks);
        QCOMPARE(sawWindow, windowShown);
        // The window's own opening reports its failed connection; nothing else.
        if (windowShown)
            QVERIFY(messages.size() == 1 && messages[0].startsWith("Connect to MySQL error (2): "));
        else
            QCOMPARE(messages, QStringList{message});
    }

    void dateButtons_data()
    {
        QTest::addColumn<bool>("startButton");
        QTest::addColumn<QDate>("picked");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("rebuilt");
        // Range 1..31 March 2024 throughout.
        QTest::newRow("start after end moves end to month end") << true << QDate(2024, 4, 10) << QDate(2024, 4, 10) << QDate(2024, 4, 30) << 1;
        // The mirror case: 15 February lies before the start of 1 March, so the start moves to 1
        // February and the range covers the month up to the picked day.
        QTest::newRow("end before start moves start to month start") << false << QDate(2024, 2, 15) << QDate(2024, 2, 1) << QDate(2024, 2, 15) << 1;
        QTest::newRow("start on the end's day needs no correction") << true << QDate(2024, 3, 31) << QDate(2024, 3, 31) << QDate(2024, 3, 31) << 1;
        QTest::newRow("end on the start's day needs no correction") << false << QDate(2024, 3, 1) << QDate(2024, 3, 1) << QDate(2024, 3, 1) << 1;
        QTest::newRow("start in December 2030") << true << QDate(2030, 12, 20) << QDate(2030, 12, 20) << QDate(2030, 12, 31) << 1;
        QTest::newRow("start before the range keeps the end") << true << QDate(2024, 2, 5) << QDate(2024, 2, 5) << QDate(2024, 3, 31) << 1;
        // The count of 0 depends on the value being unchanged; the picker is still opened and
        // answered.
        QTest::newRow("same start: no rebuild") << true << QDate(2024, 3, 1) << QDate(2024, 3, 1) << QDate(2024, 3, 31) << 0;
        QTest::newRow("same end: no rebuild") << false << QDate(2024, 3, 31) << QDate(2024, 3, 1) << QDate(2024, 3, 31) << 0;
        QTest::newRow("start inside range") << true << QDate(2024, 3, 15) << QDate(2024, 3, 15) << QDate(2024, 3, 31) << 1;
    }
    void dateButtons()
    {
        QFETCH(bool, startButton);
        QFETCH(QDate, picked);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, rebuilt);
        Window1 *w = openWindow();
        app->dateFrom = QDateTime(QDate(2024, 3, 1), QTime(0, 0, 0));
        app->dateTo = QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59));
        // Setting App's fields does not touch the buttons, so their captions are brought in line
        // by hand before the click.
        w->setDateCaptions(abbreviatedDate(app->dateFrom.date()), abbreviatedDate(app->dateTo.date()));
        pickInCalendar(picked);
        clickDateButton(w, startButton);
        QCOMPARE(app->dateFrom, QDateTime(from, QTime(0, 0, 0)));
        // The start keeps midnight and the end the last second of its day, also after a
        // correction. Otherwise events on the last day would drop out of the range.
        QCOMPARE(app->dateTo, QDateTime(to, QTime(23, 59, 59)));
        QCOMPARE(rebuilds(), rebuilt);
        QCOMPARE(ctl<QPushButton>(w, "btnDateFrom")->text(), abbreviatedDate(from));
        QCOMPARE(ctl<QPushButton>(w, "btnDateTo")->text(), abbreviatedDate(to));
        QVERIFY(ctl<QPushButton>(w, "btnDateFrom")->text().contains(QString::number(from.year())));
    }

    void endCorrectionInFebruary2024()
    {
        Window1 *w = openWindow();
        app->dateFrom = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
        app->dateTo = QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59));
        pickInCalendar(QDate(2024, 2, 5));
        clickDateButton(w, true);
        // 2024 is a leap year, so the month ends on the 29th. A fixed length of 28 days would fail
        // here.
        QCOMPARE(app->dateTo, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)));
    }

    void dateValueChangeRebuildsEvenWhenCaptionsReadAlike()
    {
        // A caption that already shows the picked day (written by someone else)
        // must not hide a change of the value itself.
        Window1 *w = openWindow();
        app->dateFrom = QDateTime(QDate(2024, 3, 1), QTime(0, 0, 0));
        app->dateTo = QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59));
        // The start button reads 10 March while the value is still 1 March. Picking the 10th
        // leaves the caption as it is, so a test for change that compares captions would find
        // none.
        w->setDateCaptions(abbreviatedDate(QDate(2024, 3, 10)), abbreviatedDate(app->dateTo.date()));
        pickInCalendar(QDate(2024, 3, 10));
        clickDateButton(w, true);
        QCOMPARE(rebuilds(), 1);
    }

    // The picker of either end closed with Escape leaves the range and the
    // list as they were.
    void pickerClosedWithEscapeKeepsTheRange()
    {
        Window1 *w = openWindow();
        app->dateFrom = QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0));
        app->dateTo = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59));
        w->setDateCaptions(abbreviatedDate(app->dateFrom.date()), abbreviatedDate(app->dateTo.date()));
        for (bool from : {false, true}) {
            bool escaped = false;
            QTimer::singleShot(0, this, [&] {
                auto *c = qobject_cast<wCalendar *>(QApplication::activeModalWidget());
                if (!c)
                    return;
                // The key goes to the control that has the focus, as it would from a keyboard, or
                // to the picker itself when none has it.
                QTest::keyClick(c->focusWidget() ? c->focusWidget() : c, Qt::Key_Escape);
                escaped = !c->isVisible();
                // If Escape did not close the picker it is closed here, so that the click returns
                // and the check on `escaped` can fail properly.
                if (!escaped)
                    c->close();
            });
            ctl<QPushButton>(w, from ? "btnDateFrom" : "btnDateTo")->click();
            QVERIFY(escaped);
            QCOMPARE(app->dateFrom, QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0)));
            QCOMPARE(app->dateTo, QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
            QCOMPARE(ctl<QPushButton>(w, "btnDateTo")->text(), abbreviatedDate(QDate(2026, 12, 31)));
            QCOMPARE(rebuilds(), 0);
        }
    }

    void widenNeverNarrowsAndStaysOnScreen()
    {
        Window1 *w = openWindow();
        // Started from the corner, the window has the whole width of the screen to its right, so
        // the limit met below is that of the screen's edge.
        w->move(0, 0);
        w->widenTo(900);
        // 900 is less than the present 980, so nothing changes: widenTo() can make the content
        // wider but not narrower.
        QCOMPARE(content(w)->width(), 980);
        w->widenTo(1300);
        QCOMPARE(content(w)->width(), 1300);
        // The screen is 1920 wide: widening stops at its edge.
        w->widenTo(5000);
        QVERIFY(content(w)->width() > 1300);
        QVERIFY(w->frameGeometry().width() <= w->screen()->availableGeometry().width());
        QVERIFY(w->frameGeometry().right() <= w->screen()->availableGeometry().right());
    }

    void csvExportWritesTheListAndReports_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("suggestedTail");
        // The suggestion is made of today's date, the calendar's file name without its folder and
        // a fixed ending. Without a calendar the middle part is left out together with its
        // underscore.
        QTest::newRow("with calendar file") << "/data/team.ics" << "_team.ics_export.csv";
        QTest::newRow("without calendar file") << "" << "_export.csv";
    }
    void csvExportWritesTheListAndReports()
    {
        QFETCH(QString, file);
        QFETCH(QString, suggestedTail);
        QTemporaryDir dir;
        Window1 *w = openWindow();
        w->showOccurrences(sampleTable());
        app->file = file;
        app->textQual = "\"";
        const QString target = dir.filePath("out.csv");
        SaveDialogSeen dialog;
        // Started before the click, which does not return until the save dialog has been answered.
        // The reports and the file can be checked right after it.
        const auto watch = answerSaveDialog(dialog, target);
        ctl<QPushButton>(w, "btnExportCSV")->click();
        QVERIFY(dialog.shown);
        QCOMPARE(dialog.parent, static_cast<QWidget *>(w));
        QCOMPARE(dialog.title, QStringLiteral("Export to CSV..."));
        QCOMPARE(dialog.suggested, QDate::currentDate().toString("yyyy-MM-dd") + suggestedTail);
        QCOMPARE(messages, QStringList{"Export to CSV successful!"});
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Each field is followed by a semicolon, the last one too. The text qualifier set above
        // surrounds the headings as well as the data.
        QVERIFY(bytes.startsWith("\"Line no.\";\"From date\";\"Begin\";\"Summary\";\"Hours\";\n"));
        // A line break inside a text is written as a carriage return, so a line feed marks nothing
        // but the end of a record.
        QVERIFY(bytes.contains("\"beta\rtwo\";"));
        // Quotes inside a text are doubled, and the semicolon stays as it is because the qualifier
        // encloses it.
        QVERIFY(bytes.contains("\"gamma; \"\"q\"\"\";"));
        // One heading line and three rows. A line break left in a summary as a line feed would
        // make it five.
        QCOMPARE(bytes.count('\n'), 4);
    }

    void csvExportOfTheListMatchesTheGoldenFiles_data()
    {
        QTest::addColumn<QString>("textQual");
        QTest::addColumn<QString>("golden");
        QTest::newRow("no qualifier") << "" << "no-qualifier.csv";
        QTest::newRow("double quote") << "\"" << "double-quote.csv";
    }
    void csvExportOfTheListMatchesTheGoldenFiles()
    {
        QFETCH(QString, textQual);
        QFETCH(QString, golden);
        // The fixture's rows as the import lists them; the list has one decimal
        // separator, so the last row's hours read "2,00" where the fixture
        // (written for the file rule) has "2.00".
        const OccurrenceTable t = tableFrom(
            ics({"BEGIN:VEVENT", "DTSTART:20240601T100000", "DTEND:20240601T113000",
                 "SUMMARY:Team \"A\" meeting", "DESCRIPTION:Line one\\nLine two", "END:VEVENT",
                 "BEGIN:VEVENT", "DTSTART:20240602T100000", "DTEND:20240602T200000",
                 "SUMMARY:a\\;b\\;c", "DESCRIPTION:x<BR>y", "END:VEVENT",
                 "BEGIN:VEVENT", "DTSTART:20240603T100000", "DTEND:20240603T101500",
                 "DESCRIPTION:plain", "END:VEVENT",
                 "BEGIN:VEVENT", "DTSTART:20240604T100000", "DTEND:20240604T120000",
                 "SUMMARY:\xC3\x9Cmlaut \xE2\x82\xAC", "DESCRIPTION:\"quoted\"\\;<br>", "END:VEVENT"}),
            {1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1}, "team.ics");
        QByteArray expected = readBytes(testDataPath("export/golden/" + golden));
        // The last occurrence is the one in the last row. Four bytes are replaced by four, so the
        // rest of the golden file stays as it is and the comparison remains byte for byte.
        const qsizetype last = expected.lastIndexOf("2.00");
        QVERIFY(last > 0);
        expected.replace(last, 4, "2,00");
        Window1 *w = openWindow();
        w->showOccurrences(t);
        app->textQual = textQual;
        QTemporaryDir dir;
        const QString target = dir.filePath("list.csv");
        SaveDialogSeen dialog;
        const auto watch = answerSaveDialog(dialog, target);
        ctl<QPushButton>(w, "btnExportCSV")->click();
        QCOMPARE(messages, QStringList{"Export to CSV successful!"});
        QCOMPARE(readBytes(target), expected);
    }

    void csvExportCancelledWritesNothing()
    {
        Window1 *w = openWindow();
        w->showOccurrences(sampleTable());
        SaveDialogSeen dialog;
        // An empty path makes the watch press Cancel. A cancelled export is no error, so neither a
        // success nor a failure may be reported.
        const auto watch = answerSaveDialog(dialog, QString());
        ctl<QPushButton>(w, "btnExportCSV")->click();
        QVERIFY(dialog.shown);
        QVERIFY(messages.isEmpty());
    }

    void csvExportFailureIsNeverSuccess()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("plain"));
        // Opening creates the file and closing leaves it there empty. Its name is then used as if
        // it were a folder, so no file can be created beneath it.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Window1 *w = openWindow();
        w->showOccurrences(sampleTable());
        // A folder that is a plain file cannot hold the new file.
        SaveDialogSeen dialog;
        const auto watch = answerSaveDialog(dialog, dir.filePath("plain/out.csv"));
        ctl<QPushButton>(w, "btnExportCSV")->click();
        QVERIFY(dialog.shown);
        // Exactly one message must come, and it must be neither empty nor the one for success. Its
        // wording is left open, as the reason can come from the system.
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0] != QStringLiteral("Export to CSV successful!"));
        QVERIFY(!messages[0].isEmpty());
        QVERIFY(!QFile::exists(dir.filePath("plain/out.csv")));
    }
};

int main(int argc, char **argv)
{
    // A screen larger than the window, so that widening has room to test.
    const OffscreenScreen screen(1920, 1080);
    // The screen has to be arranged before QApplication is constructed, because Qt sets up its
    // platform at that moment. If that fails, sizes could not be tested, so the program ends with
    // a non-zero code.
    if (!screen.ok())
        return 2;
    QApplication qapp(argc, argv);
    // Built after the application object and destroyed before it, since its members work with Qt
    // objects that need a running application.
    TestWindow1 tc;
    // qExec() returns the number of failed tests, so the exit code is 0 only when none failed.
    return QTest::qExec(&tc, argc, argv);
}

#include "test_window1.moc"
