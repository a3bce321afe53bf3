// The date picker: its controls and Tab order, the month grid, moving between
// months within 1904..2099, picking a day and closing without a pick.
#include "gui/wCalendar.h"
#include "gui/TextColour.h"
#include "tests/common/WindowChecks.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// Each test builds a picker of its own, or has GetDate open one. The application palette is the
// one thing shared that a test changes. The two static helpers state what a shown month must look
// like; a failed check inside them marks the test as failed but returns only from the helper.
class TestWCalendar : public QObject {
    Q_OBJECT

    // Index of the button showing day 1, the day count, and the hidden buttons.
    static void checkGrid(wCalendar &c, int firstButton, int days)
    {
        for (int i = 0; i < wCalendar::kDayButtons; ++i) {
            // Turns a button index into the day it should show. With day 1 on button 5, button 35
            // gives 31, while button 4 gives 0 and button 36 gives 32, which must both be hidden
            // in a month of 31 days.
            const int d = i - firstButton + 1;
            const bool shown = d >= 1 && d <= days;
            // Asks whether the button would be visible if the picker were, so the grid can be
            // checked without showing the window.
            QVERIFY2(c.BevelButton1(i)->isVisibleTo(&c) == shown, qPrintable(QString::number(i)));
            if (shown)
                QCOMPARE(c.BevelButton1(i)->text(), QString::number(d));
        }
    }
    // Until a day is picked, whichDate answers with the first of the month shown, whatever day the
    // picker was started on. The month list counts from 0, hence the month less one.
    static void checkShown(wCalendar &c, int year, int month)
    {
        QCOMPARE(c.PopupMonth()->currentIndex(), month - 1);
        QCOMPARE(c.PopupYear()->currentText(), QString::number(year));
        QCOMPARE(c.whichDate().date(), QDate(year, month, 1));
    }

private slots:
    void layout()
    {
        wCalendar c;
        QCOMPARE(c.size(), QSize(213, 229));
        QCOMPARE(c.windowTitle(), QStringLiteral("Choose a Date"));
        QCOMPARE(c.PopupMonth()->count(), 12);
        QCOMPARE(c.PopupMonth()->itemText(0), QStringLiteral("January"));
        // Both end years are offered: 2099 - 1904 + 1 = 196.
        QCOMPARE(c.PopupYear()->count(), 196);
        QCOMPARE(c.PopupYear()->itemText(0), QStringLiteral("1904"));
        QCOMPARE(c.PopupYear()->itemText(195), QStringLiteral("2099"));
        QString headings;
        for (int i = 0; i < 7; ++i)
            headings += c.StaticText1(i)->text();
        QCOMPARE(headings, QStringLiteral("SMTWTFS"));
        QCOMPARE(c.BevelButton1(5)->focusPolicy(), Qt::StrongFocus);
        // The button numbers do not follow the order on screen: 2 is "<", 3 is "-" and 1 is ">".
        QCOMPARE(c.PushButton2()->text() + c.PushButton3()->text() + c.PushButton1()->text(), QStringLiteral("<->"));
    }

    // With all six rows of the grid in use (a 31-day month from a Saturday) and
    // the longest month name chosen: nothing cut off, nothing covered.
    void controlsFitAndStayApart()
    {
        wCalendar c;
        c.start(QDateTime(QDate(2025, 3, 1), QTime(10, 30)));
        // Day 1 is a Saturday on button 6, so day 31 falls on button 6 + 30 = 36, in the sixth
        // row.
        QVERIFY(c.BevelButton1(36)->isVisibleTo(&c));
        c.PopupMonth()->setCurrentIndex(8);
        QCOMPARE(c.PopupMonth()->currentText(), QStringLiteral("September"));
        windowchecks::checkControls(&c);
    }

    // The grid as the user reads it: each day button under the heading of its
    // weekday, the weeks top to bottom, and "<", "-", ">" in a row below.
    void daysStandUnderTheirWeekday()
    {
        wCalendar c;
        c.start(QDateTime(QDate(2025, 3, 1), QTime(10, 30)));
        // Hidden buttons are checked too, since a geometry needs no visible widget. The remainder
        // by 7 gives the column, and the button seven places back is the one directly above.
        for (int i = 0; i < wCalendar::kDayButtons; ++i) {
            const QRect day = c.BevelButton1(i)->geometry();
            const QRect heading = c.StaticText1(i % 7)->geometry();
            QVERIFY2(day.left() == heading.left() && day.right() == heading.right(), qPrintable(QString::number(i)));
            if (i >= 7)
                QVERIFY2(day.top() > c.BevelButton1(i - 7)->geometry().bottom(), qPrintable(QString::number(i)));
            else
                QVERIFY(day.top() > heading.bottom());
        }
        // The right and bottom of a QRect are its last pixels inside, so the strict comparisons
        // below mean that no two controls share a pixel.
        const QRect back = c.PushButton2()->geometry(), current = c.PushButton3()->geometry(),
                    next = c.PushButton1()->geometry();
        QVERIFY(back.top() > c.BevelButton1(36)->geometry().bottom());
        QVERIFY(back.top() == current.top() && current.top() == next.top());
        QVERIFY(back.right() < current.left() && current.right() < next.left());
    }

    // Tab goes month, year, the grid of days as one stop (on its day 1),
    // ">", "<", "-".
    void tabOrder()
    {
        wCalendar c;
        // Starting on the 1st makes the day given and day 1 the same button, number 6, as March
        // 2025 begins on a Saturday.
        c.start(QDateTime(QDate(2025, 3, 1), QTime(10, 30)));
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        QCOMPARE(windowchecks::tabWalk(c.PopupMonth()).join(u' '),
                 QStringLiteral("PopupMonth PopupYear BevelButton1_6 PushButton1 PushButton2 PushButton3"));
    }

    // The first button is the weekday of the 1st counted from Sunday as 0. Between them the rows
    // begin in each of the seven columns and cover months of 28, 29, 30 and 31 days, including the
    // leap century year 2000.
    void grid_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("firstButton");
        QTest::addColumn<int>("days");
        QTest::newRow("March 2024 begins on a Friday") << QDate(2024, 3, 15) << 5 << 31;
        QTest::newRow("March 2025 begins on a Saturday") << QDate(2025, 3, 1) << 6 << 31;
        QTest::newRow("February 1904") << QDate(1904, 2, 10) << 1 << 29;
        QTest::newRow("February 2000") << QDate(2000, 2, 10) << 2 << 29;
        QTest::newRow("February 2024") << QDate(2024, 2, 10) << 4 << 29;
        QTest::newRow("February 2023") << QDate(2023, 2, 10) << 3 << 28;
        QTest::newRow("September 2024 begins on a Sunday") << QDate(2024, 9, 30) << 0 << 30;
        QTest::newRow("June 2024: 30 days from Saturday") << QDate(2024, 6, 1) << 6 << 30;
    }
    void grid()
    {
        QFETCH(QDate, month);
        QFETCH(int, firstButton);
        QFETCH(int, days);
        wCalendar c;
        c.start(QDateTime(month, QTime(10, 30)));
        checkShown(c, month.year(), month.month());
        checkGrid(c, firstButton, days);
    }

    // The rows cross a year's end in both directions and push against both ends of the span. There
    // the month stays, but the date shown still goes to the 1st, as from 5 to 1 December 2099.
    void navigation_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QDate>("to");
        QTest::newRow("> December 2023") << QDate(2023, 12, 5) << ">" << QDate(2024, 1, 1);
        QTest::newRow("< January 2024") << QDate(2024, 1, 5) << "<" << QDate(2023, 12, 1);
        QTest::newRow("> within a year") << QDate(2024, 3, 5) << ">" << QDate(2024, 4, 1);
        QTest::newRow("< within a year") << QDate(2024, 3, 5) << "<" << QDate(2024, 2, 1);
        QTest::newRow("> December 2099 stays") << QDate(2099, 12, 5) << ">" << QDate(2099, 12, 1);
        QTest::newRow("< January 1904 stays") << QDate(1904, 1, 5) << "<" << QDate(1904, 1, 1);
    }
    void navigation()
    {
        QFETCH(QDate, from);
        QFETCH(QString, button);
        QFETCH(QDate, to);
        wCalendar c;
        c.start(QDateTime(from, QTime(8, 0)));
        (button == ">" ? c.PushButton1() : c.PushButton2())->click();
        checkShown(c, to.year(), to.month());
        // Qt counts weekdays from Monday as 1 to Sunday as 7, and the remainder turns Sunday into
        // 0, the first column. 1 January 2024, a Monday, gives button 1.
        const int first = QDate(to.year(), to.month(), 1).dayOfWeek() % 7;
        checkGrid(c, first, to.daysInMonth());
    }

    void choosingInThePopupsMovesTheGrid()
    {
        wCalendar c;
        c.start(QDateTime(QDate(2024, 3, 15), QTime(10, 30)));
        // The years are offered from 1904, so index 121 is 2025. March begins one column further
        // on in that year, and the grid has to go from button 5 to button 6.
        c.PopupYear()->setCurrentIndex(2025 - 1904);
        c.PopupMonth()->setCurrentIndex(2);
        checkShown(c, 2025, 3);
        checkGrid(c, 6, 31);
    }

    // March 2024 has its day 1 on button 5, so day n is on button n + 4: the 15th on 19 and the
    // 31st on 35.
    void pickingADayReturnsIt_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("31st stays in its month") << 35 << QDate(2024, 3, 31);
        QTest::newRow("first") << 5 << QDate(2024, 3, 1);
        QTest::newRow("middle") << 19 << QDate(2024, 3, 15);
    }
    void pickingADayReturnsIt()
    {
        QFETCH(int, button);
        QFETCH(QDate, expected);
        wCalendar c;
        c.start(QDateTime(QDate(2024, 3, 15), QTime(10, 30)));
        // Shown first, so that the window being hidden afterwards is the work of the click.
        c.show();
        c.BevelButton1(button)->click();
        // The pick replaces the day only; the time of day given to start comes back with it.
        QCOMPARE(c.whichDate(), QDateTime(expected, QTime(10, 30)));
        QVERIFY(!c.isVisible());
        QCOMPARE(c.result(), int(QDialog::Accepted));
    }

    void currentMonthButtonKeepsTheWindowOpen()
    {
        wCalendar c;
        // A start in 1990 makes the jump to the current month a real change. The button only moves
        // the grid: the date is the 1st of the month, nothing is picked, and the window stays
        // open.
        c.start(QDateTime(QDate(1990, 7, 15), QTime(10, 30)));
        c.show();
        c.PushButton3()->click();
        const QDate today = QDate::currentDate();
        checkShown(c, today.year(), today.month());
        QVERIFY(c.isVisible());
    }

    // The appearance is the system's, judged as the about box and the
    // preferences judge it: a window background darker than its text. A mid
    // grey behind black text is a light appearance, however dim the grey.
    void headingColours_data()
    {
        // An invalid window colour leaves the application palette as it is, so the light row
        // expects the palette of the test run to be light. The weekend and weekday colours are
        // those before any change for contrast.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("weekend");
        QTest::addColumn<QColor>("weekday");
        QTest::newRow("light") << false << QColor() << QColor() << QColor(0xFF, 0x3B, 0x30) << QColor(0x47, 0x50, 0xFF);
        QTest::newRow("dark") << true << QColor(0x20, 0x20, 0x20) << QColor(Qt::white) << QColor(0xFF, 0xFF, 0x00)
                              << QColor(0x00, 0xFF, 0x00);
        QTest::newRow("mid grey, black text") << false << QColor(0x70, 0x70, 0x70) << QColor(Qt::black)
                                              << QColor(0xFF, 0x3B, 0x30) << QColor(0x47, 0x50, 0xFF);
    }
    void headingColours()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, window);
        QFETCH(QColor, text);
        QFETCH(QColor, weekend);
        QFETCH(QColor, weekday);
        const QPalette saved = QApplication::palette();
        if (window.isValid()) {
            QPalette p = saved;
            p.setColor(QPalette::Window, window);
            p.setColor(QPalette::WindowText, text);
            QApplication::setPalette(p);
        }
        QCOMPARE(darkAppearance(), dark);
        // Built while the row's palette is in force, because the headings take their colours from
        // it. The background is read at the same time, for the contrast check below.
        wCalendar c;
        const QColor background = QApplication::palette().color(QPalette::Window);
        // Put back before the headings are checked, since a failing check leaves the test at once.
        QApplication::setPalette(saved);
        // Each heading of the colour of its appearance, made readable on the
        // background where it is not: of the same hue, 4.5:1.
        for (int i = 0; i < 7; ++i) {
            const QColor shown = c.StaticText1(i)->palette().color(QPalette::WindowText);
            const QColor given = (i == 0 || i == 6) ? weekend : weekday;
            // Hues lie on a circle of 360 degrees. The weekend red has a hue of about 3, so a
            // shade at 358 is 355 away by plain subtraction but only 5 the short way round.
            const int apart = qAbs(shown.toHsv().hsvHue() - given.toHsv().hsvHue());
            QVERIFY2(std::min(apart, 360 - apart) <= 8, qPrintable(shown.name() + QStringLiteral(" for ") + given.name()));
            QVERIFY2(contrastRatio(shown, background) >= kReadableContrast, qPrintable(shown.name()));
        }
    }

    // Closed without a pick, after looking at another month, the picker
    // gives back the date it was given: by the close box and by Escape.
    void getDateClosedWithoutAPick_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close box") << false;
        QTest::newRow("Escape") << true;
    }
    void getDateClosedWithoutAPick()
    {
        QFETCH(bool, escape);
        // Set at the very end of the timer's function, so a true value shows that the steps ran
        // through and that the picker was gone after them.
        bool closed = false;
        // GetDate does not return until the picker closes, so the steps are queued beforehand and
        // run inside its event loop, where the picker is the active modal widget.
        QTimer::singleShot(0, [&] {
            auto *c = qobject_cast<wCalendar *>(QApplication::activeModalWidget());
            QVERIFY(c);
            QVERIFY(QTest::qWaitForWindowActive(c));
            // Moves on to January 2027, so that a result taken from the month on view would differ
            // from the date given.
            c->PushButton1()->click();
            if (escape)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else
                c->close();
            closed = !c->isVisible();
        });
        const QDateTime given(QDate(2026, 12, 31), QTime(23, 59, 59));
        QCOMPARE(wCalendar::GetDate(given), given);
        QVERIFY(closed);
    }

    // The keyboard alone: the picker opens on the day given, the arrows move
    // a day or a week within the month, Return (or Space) picks the day.
    void pickingFromTheKeyboard_data()
    {
        // Left and right move one day, up and down seven: from the 17th, left and up lead to the
        // 16th and then the 9th. A step that would leave the month does nothing. Three times down
        // goes 24, 31, 31; three times up goes 10, 3, 3, and left then gives 2.
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QDate>("picked");
        QTest::newRow("Return at once") << QList<int>{Qt::Key_Return} << QDate(2026, 12, 17);
        QTest::newRow("left, up, Enter") << QList<int>{Qt::Key_Left, Qt::Key_Up, Qt::Key_Enter} << QDate(2026, 12, 9);
        QTest::newRow("right, down, Space") << QList<int>{Qt::Key_Right, Qt::Key_Down, Qt::Key_Space} << QDate(2026, 12, 25);
        QTest::newRow("past the month's last day")
            << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return} << QDate(2026, 12, 31);
        QTest::newRow("before its first day")
            << QList<int>{Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Left, Qt::Key_Return} << QDate(2026, 12, 2);
    }
    void pickingFromTheKeyboard()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QDate, picked);
        QTimer::singleShot(0, [&] {
            auto *c = qobject_cast<wCalendar *>(QApplication::activeModalWidget());
            QVERIFY(c);
            QVERIFY(QTest::qWaitForWindowActive(c));
            for (int key : keys) {
                // Asked anew for each key, as an arrow may have moved the focus to another day
                // button. Once the picker has closed, no further key may follow, so the picking
                // key comes last in each row.
                QWidget *focus = QApplication::focusWidget();
                QVERIFY(focus && focus->window() == c);
                QTest::keyClick(focus, Qt::Key(key));
            }
            // If no key has picked a day, closing here lets GetDate return instead of waiting on.
            if (c->isVisible())
                c->close();
        });
        QCOMPARE(wCalendar::GetDate(QDateTime(QDate(2026, 12, 17), QTime(9, 15))), QDateTime(picked, QTime(9, 15)));
    }

    void getDateWithAPick()
    {
        QTimer::singleShot(0, [] {
            auto *c = qobject_cast<wCalendar *>(QApplication::activeModalWidget());
            QVERIFY(c);
            // In March 2025 button 36 is the 31st. A click made in code needs no focus, so there
            // is no wait for the window to become active.
            c->BevelButton1(36)->click();
        });
        QCOMPARE(wCalendar::GetDate(QDateTime(QDate(2025, 3, 4), QTime(0, 0))),
                 QDateTime(QDate(2025, 3, 31), QTime(0, 0)));
    }

    // The nearest month is the last or first one offered, not the same month in the nearest year:
    // June 2150 becomes December 2099, and June 1850 becomes January 1904. The second start on the
    // same picker replaces all that the first one set.
    void yearOutsideTheOfferedSpanShowsTheNearestMonth()
    {
        wCalendar c;
        c.start(QDateTime(QDate(2150, 6, 1), QTime(9, 0)));
        checkShown(c, 2099, 12);
        c.start(QDateTime(QDate(1850, 6, 1), QTime(9, 0)));
        checkShown(c, 1904, 1);
    }
};

// Supplies a main function that creates the application object the widgets need and runs each
// private slot as a test, once per row where a slot of the same name with _data supplies rows.
QTEST_MAIN(TestWCalendar)
#include "test_wcalendar.moc"
