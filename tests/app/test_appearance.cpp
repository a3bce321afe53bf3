// The texts the windows colour themselves, as they are drawn under the
// desktop's own theme (run on a virtual X server with the GTK platform theme,
// DL_APPEARANCE naming the theme's appearance): in either appearance every
// text a user reads stands at least 4.5:1 against the background it is drawn
// on, and the renumber button's picture 3:1, measured on the drawn pixels; in
// the light appearance the fixed colours that are readable stand as given,
// and one that is not keeps its hue.
#include "gui/App.h"
#include "gui/TextColour.h"
#include "gui/Window1.h"
#include "gui/wAbout.h"
#include "gui/wCalendar.h"
#include "gui/wMySQL.h"
#include "gui/wPrefs.h"
#include "tests/common/PreferencesRoad.h"

#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <functional>

namespace {

bool expectDark() { return qgetenv("DL_APPEARANCE") == "dark"; }

// What the user sees of a control: its area of the drawn window, the colour
// that fills most of it (the background) and the colour that stands out most
// from it (the text's core; the edges of a glyph blend into the background).
struct Drawn {
    QColor text, background;
    double contrast = 1;
};

Drawn drawn(QWidget *control, int inset = 0)
{
    QWidget *window = control->window();
    const QRect area = QRect(control->mapTo(window, QPoint(0, 0)), control->size()).adjusted(inset, inset, -inset, -inset);
    const QImage image = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> count;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++count[image.pixel(x, y)];
    Drawn d;
    int most = 0;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            d.background = QColor(it.key());
        }
    for (auto it = count.cbegin(); it != count.cend(); ++it) {
        const double c = contrastRatio(QColor(it.key()), d.background);
        if (c > d.contrast) {
            d.contrast = c;
            d.text = QColor(it.key());
        }
    }
    return d;
}

// Every label shown in window with a text stands 4.5:1.
void checkLabelsReadable(QWidget *window)
{
    int checked = 0;
    for (QLabel *l : window->findChildren<QLabel *>()) {
        if (!l->isVisible() || l->text().trimmed().isEmpty())
            continue;
        const Drawn d = drawn(l);
        QVERIFY2(d.contrast >= kReadableContrast,
                 qPrintable(QStringLiteral("%1 \"%2\": text %3 on %4, %5:1")
                                .arg(l->objectName(), l->text().left(30), d.text.name(), d.background.name())
                                .arg(d.contrast, 0, 'f', 2)));
        ++checked;
    }
    QVERIFY(checked > 0);
}

QColor textOf(const QWidget *w, QPalette::ColorRole role = QPalette::WindowText) { return w->palette().color(role); }

// A colour made readable is still of the hue it was given.
void checkHue(const QColor &shown, const QColor &given)
{
    const int a = shown.toHsv().hsvHue(), b = given.toHsv().hsvHue();
    const int apart = std::min(qAbs(a - b), 360 - qAbs(a - b));
    QVERIFY2(apart <= 8, qPrintable(QStringLiteral("%1 is not of the hue of %2").arg(shown.name(), given.name())));
}

} // namespace

class TestAppearance : public QObject {
    Q_OBJECT
    App *app = nullptr;

private slots:
    // The theme took: without the GTK platform theme (qt6-gtk-platformtheme)
    // the windows stay light and the dark run would prove nothing.
    void initTestCase()
    {
        QVERIFY2(darkAppearance() == expectDark(),
                 expectDark() ? "the desktop's dark theme did not take: is qt6-gtk-platformtheme installed?"
                              : "the desktop's light theme did not take");
    }
    void init()
    {
        app = new App;
        app->addMenuHandlers();
        app->colStatus = QVector<qint64>(11, 1);
        app->decSep = QStringLiteral(",");
        app->dateFrom = QDateTime(QDate(2024, 3, 1), QTime(0, 0));
        app->dateTo = QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59));
    }
    void cleanup()
    {
        delete Window1::existing();
        delete app;
        app = nullptr;
    }

    // The date labels ("Show entries from date", "To date") and every other
    // label of the main window.
    void mainWindow()
    {
        Window1 *w = Window1::instance();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto *from = w->findChild<QLabel *>(QStringLiteral("Label1"));
        auto *to = w->findChild<QLabel *>(QStringLiteral("Label2"));
        QVERIFY(from && to);
        // The renumber button's picture, on the window's background.
        auto *renumber = w->findChild<QToolButton *>(QStringLiteral("imgBtnRenumber"));
        QVERIFY(renumber && renumber->isVisible());
        const Drawn picture = drawn(renumber);
        QVERIFY2(picture.contrast >= kControlContrast,
                 qPrintable(QStringLiteral("renumber: %1 on %2, %3:1")
                                .arg(picture.text.name(), picture.background.name()).arg(picture.contrast, 0, 'f', 2)));
        if (!expectDark()) {
            QCOMPARE(textOf(from), QColor(0, 0, 0));
            QCOMPARE(textOf(to), QColor(0, 0, 0));
        }
        checkLabelsReadable(w);
    }

    // Version, owner line, about text and link.
    void aboutBox()
    {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<wAbout *>(QApplication::activeModalWidget());
            QTRY_VERIFY(box = qobject_cast<wAbout *>(QApplication::activeModalWidget()));
            QVERIFY(QTest::qWaitForWindowExposed(box));
            ran = true;
            if (expectDark()) {
                checkLabelsReadable(box);
                // The link stays blue.
                const QColor link = textOf(box->StaticText2()).toHsv();
                QVERIFY2(link.hsvHue() >= 180 && link.hsvHue() <= 240, qPrintable(link.name()));
            } else {
                QCOMPARE(textOf(box->StaticText1()), QColor(63, 63, 63));
                QCOMPARE(textOf(box->Label1()), QColor(63, 63, 63));
                QCOMPARE(textOf(box->StaticText2()), QColor(0, 0, 255));
            }
            box->close();
        });
        QVERIFY(app->_HelpAboutDatelens_Action());
        QVERIFY(ran);
    }

    // The day numbers on their buttons and the weekday headings.
    void datePicker()
    {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto *c = qobject_cast<wCalendar *>(QApplication::activeModalWidget());
            QTRY_VERIFY(c = qobject_cast<wCalendar *>(QApplication::activeModalWidget()));
            QVERIFY(QTest::qWaitForWindowExposed(c));
            ran = true;
            if (expectDark()) {
                int days = 0;
                for (int i = 0; i < 37; ++i) {
                    QToolButton *b = c->BevelButton1(i);
                    if (!b->isVisible())
                        continue;
                    // Inside the button's edge: the face and the number on it.
                    const Drawn d = drawn(b, 3);
                    QVERIFY2(d.contrast >= kReadableContrast,
                             qPrintable(QStringLiteral("day %1: %2 on %3, %4:1")
                                            .arg(b->text(), d.text.name(), d.background.name())
                                            .arg(d.contrast, 0, 'f', 2)));
                    ++days;
                }
                QCOMPARE(days, 31);
                checkLabelsReadable(c);
            } else {
                QCOMPARE(textOf(c->BevelButton1(0), QPalette::ButtonText), QColor(0, 0, 0));
                // The weekend's red darkened to be read, the weekdays' blue of its hue.
                checkLabelsReadable(c);
                checkHue(textOf(c->StaticText1(0)), QColor(0xFF, 0x3B, 0x30));
                checkHue(textOf(c->StaticText1(6)), QColor(0xFF, 0x3B, 0x30));
                checkHue(textOf(c->StaticText1(1)), QColor(0x47, 0x50, 0xFF));
            }
            c->close();
        });
        wCalendar::GetDate(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
        QVERIFY(ran);
    }

    // The extra-data window's blue headers and its field labels; their
    // colours are the window's own from the start.
    void extraDataWindow()
    {
        wMySQL *w = wMySQL::instance();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto *header = w->findChild<QLabel *>(QStringLiteral("Label9"));
        QVERIFY(header);
        if (expectDark())
            checkLabelsReadable(w);
        else
            QCOMPARE(textOf(header), QColor(3, 46, 108));
        delete w;
    }

    // Every tab of the preferences, the blue headers and the SSH and MySQL
    // tabs' errors (of the tests with nothing filled in) among them.
    void preferences()
    {
        inPreferences(*app, [&](wPrefs *d) {
            QVERIFY(QTest::qWaitForWindowExposed(d));
            auto *tabs = d->findChild<QTabWidget *>(QStringLiteral("TabPanel1"));
            QVERIFY(tabs);
            for (const char *test : {"btnSSHtest", "btnMySQLtest"}) {
                auto *button = d->findChild<QPushButton *>(QLatin1String(test));
                QVERIFY(button);
                button->click();
            }
            for (const char *error : {"infoSSHerror", "infoMySQLerror"}) {
                auto *label = d->findChild<QLabel *>(QLatin1String(error));
                QVERIFY2(label && !label->text().isEmpty(), error);
                checkHue(textOf(label), expectDark() ? QColor(0xFF, 0x80, 0x00) : QColor(0xFF, 0x26, 0x00));
            }
            if (!expectDark()) {
                for (const char *name : {"Label7", "Label8", "Label21", "Label22", "Label23"})
                    QCOMPARE(textOf(d->findChild<QLabel *>(QLatin1String(name))), QColor(0x03, 0x2E, 0x6C));
            }
            for (int tab = 0; tab < tabs->count(); ++tab) {
                tabs->setCurrentIndex(tab);
                QCoreApplication::processEvents();
                checkLabelsReadable(d);
            }
            d->close();
        });
    }
};

QTEST_MAIN(TestAppearance)
#include "test_appearance.moc"
