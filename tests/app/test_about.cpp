// The about box: its texts and their arrangement, the version and owner lines,
// the link and its colour in light and dark palettes, and the three ways it
// closes.
#include "gui/App.h"
#include "core/texts/AppTexts.h"
#include "gui/Pictures.h"
#include "gui/TextColour.h"
#include "gui/wAbout.h"
#include "tests/common/WindowChecks.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

// Checks the about box both built directly and run through the application's command. Tests of its
// look take the box from wAbout::instance() and read its controls, while tests of closing and of
// the link go through aboutCommand, which queues their clicks before the modal box takes over.
// Each test function and data row starts with a fresh App and an empty list of opened addresses,
// and cleanup removes what the test left in process-wide state: the https handler, the box and the
// palette.
class TestAbout : public QObject {
    Q_OBJECT
    App *app = nullptr;
    QList<QUrl> opened;

    // Runs the About command, does action on the box, and reports whether the
    // command returned true.
    bool aboutCommand(std::function<void(wAbout *)> action)
    {
        // Queued before the command starts, because the command returns only once the box is
        // closed; the timer fires inside the box's own event loop. The action therefore has to
        // close the box, or the test hangs.
        QTimer::singleShot(0, [action] {
            QTRY_VERIFY(qobject_cast<wAbout *>(QApplication::activeModalWidget()));
            action(qobject_cast<wAbout *>(QApplication::activeModalWidget()));
        });
        return app->_HelpAboutDatelens_Action();
    }

public slots:
    // Where the desktop hands a web address for the browser while a test runs.
    void browserOpens(const QUrl &url) { opened << url; }

private slots:
    void init()
    {
        app = new App;
        opened.clear();
        // Qt calls the handler by its name, so browserOpens must stay a slot taking one QUrl. It
        // is a public slot because QtTest would run a private one as a test.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "browserOpens");
    }
    void cleanup()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // A test that failed halfway may leave its box open; after a normal close existing() is
        // null and the delete does nothing.
        delete wAbout::existing();
        delete app;
        // Undoes the dark palette, which would otherwise colour the boxes of later tests.
        QApplication::setPalette(QPalette());
    }

    void textsAndLayout()
    {
        wAbout *box = wAbout::instance();
        QCOMPARE(box->windowTitle(), QStringLiteral("About"));
        QCOMPARE(box->width(), 614);
        QVERIFY(box->height() >= 419 && box->height() <= 477);
        // Equal limits mean the user cannot resize the box.
        QCOMPARE(box->minimumSize(), box->maximumSize());
        QCOMPARE(box->PushButton1()->text(), QStringLiteral("Close"));
        QCOMPARE(box->StaticText1()->text(), AppTexts::ltAboutText());
        QCOMPARE(box->StaticText1()->text().split(u'\n').size(), 9);
        QCOMPARE(box->StaticText2()->text(), QStringLiteral("Datelens Pro\nweb page"));
        QVERIFY(box->StaticText2()->font().underline());
        QCOMPARE(box->StaticText1()->parentWidget(), box->Placard1());
        QCOMPARE(box->Label1()->parentWidget(), box->Placard1());
        QCOMPARE(box->StaticText1()->palette().color(QPalette::WindowText), QColor(63, 63, 63));
        QVERIFY(!box->Canvas1()->pixmap().isNull());
        QVERIFY(!box->PushButton1()->isDefault());
        QVERIFY(!box->PushButton1()->autoDefault());
        windowchecks::checkControls(box);
    }

    // The version above the about text on the panel; the picture and the link
    // beside the panel, the link under the picture; Close in the bottom right
    // corner, under the link.
    void arrangement()
    {
        wAbout *box = wAbout::instance();
        // Some controls are children of the panel, so their own positions are relative to it;
        // mapping all of them to the box makes the rectangles comparable.
        auto at = [box](QWidget *w) { return QRect(w->mapTo(box, QPoint(0, 0)), w->size()); };
        const QRect panel = at(box->Placard1()), version = at(box->Label1()), about = at(box->StaticText1()),
                    picture = at(box->Canvas1()), link = at(box->StaticText2()), close = at(box->PushButton1());
        QVERIFY(version.bottom() < about.top());
        QVERIFY(picture.left() > panel.right() && link.left() > panel.right());
        QVERIFY(link.top() > picture.bottom());
        QVERIFY(close.left() > panel.right() && close.top() > link.bottom());
        QVERIFY(box->width() - close.right() < close.width() && box->height() - close.bottom() < 2 * close.height());
    }

    void versionLabelHasVersionAndThisYear()
    {
        const QStringList lines = wAbout::instance()->Label1()->text().split(u'\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("Datelens Pro v5.6"));
        QCOMPARE(lines.at(1), QString());
        // With a first year of 2001 and a clock in 2030 the line must begin "2001-2030 "; the text
        // after the space is not compared.
        QVERIFY2(lines.at(2).startsWith(QStringLiteral("%1-%2 ").arg(wAbout::ownerFirstYear).arg(QDate::currentDate().year())),
                 qPrintable(lines.at(2)));
    }

    void linkColourFollowsTheAppearance_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("light") << false << QColor(0, 0, 255);
        QTest::newRow("dark") << true << QColor(0, 178, 238);
    }

    void linkColourFollowsTheAppearance()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, colour);
        QPalette p;
        p.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(240, 240, 240));
        p.setColor(QPalette::WindowText, dark ? QColor(230, 230, 230) : QColor(10, 10, 10));
        // Set before instance() builds the box, so that the link gets its colour under this
        // palette.
        QApplication::setPalette(p);
        QCOMPARE(darkAppearance(), dark);
        QCOMPARE(wAbout::instance()->StaticText2()->palette().color(QPalette::WindowText), colour);
    }

    void closesByButtonBackgroundOrCloseBox_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Close button") << "button";
        QTest::newRow("background") << "background";
        QTest::newRow("close box") << "closebox";
    }

    void closesByButtonBackgroundOrCloseBox()
    {
        QFETCH(QString, how);
        QVERIFY(aboutCommand([how](wAbout *box) {
            // The point is 14 pixels inside the right edge of the 614 wide box.
            if (how == u"button") QTest::mouseClick(box->PushButton1(), Qt::LeftButton);
            else if (how == u"background") QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(600, 300));
            else box->close();
        }));
        QVERIFY(!wAbout::existing());
    }

    void linkOpensThePageAndTheBoxStays()
    {
        bool stillOpen = false;
        QVERIFY(aboutCommand([&](wAbout *box) {
            QTest::mouseClick(box->StaticText2(), Qt::LeftButton);
            stillOpen = box->isVisible();
            QTest::keyClick(box, Qt::Key_Return);
            QTest::keyClick(box, Qt::Key_Escape);
            stillOpen = stillOpen && box->isVisible(); // neither key presses a button
            box->close();
        }));
        QVERIFY(stillOpen);
        // Comparing the whole list also proves that the click opened the page just once.
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral(DATELENS_WEB_URL))});
    }

    void aNewBoxEachTimeWithItsPicture()
    {
        wAbout *first = wAbout::instance();
        QVERIFY(!first->Canvas1()->pixmap().isNull());
        // Destroying the first box must leave the picture available to the next.
        delete first;
        wAbout *second = wAbout::instance();
        QVERIFY(!second->Canvas1()->pixmap().isNull());
        QVERIFY(!Pictures::Reload().isNull());
        // Size after division by the pixel ratio: a 28 by 32 pixmap at ratio 2 counts as 14 by 16.
        QCOMPARE(Pictures::Reload().deviceIndependentSize().toSize(), QSize(14, 16));
    }
};

QTEST_MAIN(TestAbout)
#include "test_about.moc"
