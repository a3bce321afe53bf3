// The message window behind App::showMessage: its controls and Tab order, its
// modes, the answer it returns, the keys, plain text and the single window.
#include "gui/App.h"
#include "core/texts/AppTexts.h"
#include "gui/wMessage.h"
#include "core/settings/SettingsFile.h"
#include "tests/common/MemoryStore.h"
#include "tests/common/WindowChecks.h"

#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs action on the modal message window as soon as it is up.
void whenShown(std::function<void(wMessage *)> action)
{
    QTimer::singleShot(0, [action] {
        QTRY_VERIFY(qobject_cast<wMessage *>(QApplication::activeModalWidget()));
        const QPointer<wMessage> w = qobject_cast<wMessage *>(QApplication::activeModalWidget());
        action(w);
        // A check that failed inside leaves the window open: close it, so
        // that the test goes on to report.
        if (w && w->isVisible())
            w->close();
    });
}

// A host key's fingerprint as a server shows it: letters and digits of many
// widths in a font that is not even-width.
const QString kFingerprint = QStringLiteral("SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8");

// What of the message the window shows: the text whole, with no part of it
// behind an edge of its area, and nothing to scroll.
void checkTextShowsWhole(wMessage *w)
{
    auto *area = w->findChild<QScrollArea *>(QStringLiteral("StaticText1Area"));
    QVERIFY(area);
    QLabel *text = w->StaticText1();
    QVERIFY2(area->verticalScrollBar()->maximum() == 0 && area->horizontalScrollBar()->maximum() == 0,
             qPrintable(QStringLiteral("the text scrolls in a window of %1x%2").arg(w->width()).arg(w->height())));
    QVERIFY(text->heightForWidth(text->width()) <= area->viewport()->height());
    QVERIFY(text->width() <= area->viewport()->width());
    windowchecks::checkControls(w);
}

// The window on the screen that shows it, whole.
void checkOnScreen(wMessage *w)
{
    const QRect avail = w->screen()->availableGeometry();
    QVERIFY2(w->width() <= avail.width() && w->height() <= avail.height(),
             qPrintable(QStringLiteral("%1x%2 on a screen of %3x%4").arg(w->width()).arg(w->height())
                            .arg(avail.width()).arg(avail.height())));
}

} // namespace

class TestMessage : public QObject {
    Q_OBJECT
    App *app = nullptr;

private slots:
    void init() { app = new App; }
    void cleanup()
    {
        delete wMessage::existing();
        delete app;
    }

    void layout()
    {
        wMessage *w = wMessage::instance();
        QCOMPARE(w->windowTitle(), QStringLiteral("Datelens Pro"));
        QCOMPARE(w->size(), QSize(445, 170));
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QCOMPARE(w->PushButton1()->text(), QStringLiteral("OK"));
        QVERIFY(w->PushButton1()->isDefault());
        QCOMPARE(w->PushButton2()->text(), AppTexts::ltCancel());
        QVERIFY(!w->PushButton2()->isEnabled());
        QVERIFY(!w->Canvas1()->pixmap().isNull());
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(wMessage::instance(), w); // one window at a time
    }

    // A question with a text of several lines: both buttons whole and apart,
    // the text beside the picture, Tab from OK to Cancel.
    void questionControlsFitAndTabOrder()
    {
        QStringList walk;
        whenShown([&](wMessage *w) {
            windowchecks::checkControls(w);
            QVERIFY(w->PushButton2()->isVisible());
            QVERIFY(w->StaticText1()->mapTo(w, QPoint(0, 0)).x() > w->Canvas1()->geometry().right());
            QVERIFY(w->PushButton2()->geometry().right() < w->PushButton1()->x());
            walk = windowchecks::tabWalk(w->PushButton1());
            w->PushButton1()->click();
        });
        QCOMPARE(app->showMessage(QStringLiteral("A newer version is available.\nDownload it now?"),
                                  QStringLiteral("C")), 1);
        QCOMPARE(walk.join(u' '), QStringLiteral("PushButton1 PushButton2"));
    }

    // A fingerprint given as the detail stands whole on its own line, in an
    // even-width font, selectable, inside the window, which widens as needed;
    // the next message without one has the plain layout again.
    void detailStandsWholeOnItsOwnLine()
    {
        const QString fingerprint = kFingerprint;
        QRect detailRect, windowRect;
        QFont font;
        Qt::TextInteractionFlags flags;
        QString shown;
        whenShown([&](wMessage *w) {
            detailRect = w->Detail()->geometry();
            windowRect = w->rect();
            font = w->Detail()->font();
            flags = w->Detail()->textInteractionFlags();
            shown = w->Detail()->isVisible() ? w->Detail()->text() : QString();
            QVERIFY(w->PushButton1()->geometry().top() > detailRect.bottom());
            QVERIFY(windowRect.contains(w->PushButton1()->geometry()));
            windowchecks::checkControls(w);
            w->PushButton1()->click();
        });
        const int trusted = app->showMessage(QStringLiteral("Trust this key?"), QStringLiteral("C"), fingerprint);
        QCOMPARE(shown, fingerprint);
        windowchecks::checkEvenWidth(font, fingerprint);
        QVERIFY(flags & Qt::TextSelectableByMouse);
        QVERIFY(detailRect.width() >= QFontMetrics(font).horizontalAdvance(fingerprint));
        QVERIFY(windowRect.contains(detailRect));
        QCOMPARE(trusted, 1);

        QSize size;
        whenShown([&](wMessage *w) {
            size = w->size();
            QVERIFY(!w->Detail()->isVisible());
            w->PushButton1()->click();
        });
        app->showMessage(QStringLiteral("plain"), QString());
        QCOMPARE(size, QSize(445, 170));
    }

    // A question's answer: OK 1, Cancel 0, the close box leaves 0 even after an
    // earlier OK (the question resets the answer when shown).
    void questionAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("answer");
        QTest::newRow("OK") << "ok" << 0 << 1;
        QTest::newRow("Cancel after OK") << "cancel" << 1 << 0;
        QTest::newRow("close box after OK") << "close" << 1 << 0;
        QTest::newRow("Return") << "return" << 0 << 1;
    }

    void questionAnswers()
    {
        QFETCH(QString, how);
        QFETCH(int, before);
        QFETCH(int, answer);
        if (before == 1) {
            whenShown([](wMessage *w) { QTest::mouseClick(w->PushButton1(), Qt::LeftButton); });
            QCOMPARE(app->showMessage(QStringLiteral("Earlier?"), QStringLiteral("C")), 1);
        }
        bool cancelShown = false;
        whenShown([&](wMessage *w) {
            cancelShown = w->PushButton2()->isVisible() && w->PushButton2()->isEnabled();
            if (how == u"ok") QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
            else if (how == u"cancel") QTest::mouseClick(w->PushButton2(), Qt::LeftButton);
            else if (how == u"return") QTest::keyClick(w, Qt::Key_Return);
            else w->close();
        });
        const int got = app->showMessage(QStringLiteral("Go on?"), QStringLiteral("C"));
        QVERIFY(cancelShown);
        QCOMPARE(got, answer);
        QVERIFY(!wMessage::existing() || !wMessage::existing()->isVisible());
    }

    void ordinaryMessageAfterAQuestionHasNoCancel()
    {
        whenShown([](wMessage *w) { QTest::mouseClick(w->PushButton2(), Qt::LeftButton); });
        QCOMPARE(app->showMessage(QStringLiteral("Question"), QStringLiteral("C")), 0);
        bool cancelShown = true;
        QString text;
        whenShown([&](wMessage *w) {
            cancelShown = w->PushButton2()->isVisible();
            text = w->StaticText1()->text();
            QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
        });
        const int done = app->showMessage(QStringLiteral("Done."));
        QVERIFY(!cancelShown);
        QCOMPARE(text, QStringLiteral("Done."));
        QCOMPARE(done, 1);
    }

    // A question answered from the keyboard, each key sent to the control that
    // has the focus: Return presses the focused button (OK at first, Cancel
    // after Tab), Escape is Cancel; after an earlier OK, so that a Cancel that
    // did not happen would show. A plain message stays open on Escape.
    void questionAnsweredByKeys_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("answer");
        QTest::newRow("Return on OK") << QList<int>{Qt::Key_Return} << 1;
        QTest::newRow("Tab, Return on Cancel") << QList<int>{Qt::Key_Tab, Qt::Key_Return} << 0;
        QTest::newRow("Tab, Enter on Cancel") << QList<int>{Qt::Key_Tab, Qt::Key_Enter} << 0;
        QTest::newRow("Tab, Tab, Return on OK") << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return} << 1;
        QTest::newRow("Escape") << QList<int>{Qt::Key_Escape} << 0;
        QTest::newRow("Tab, Escape") << QList<int>{Qt::Key_Tab, Qt::Key_Escape} << 0;
    }
    void questionAnsweredByKeys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, answer);
        whenShown([](wMessage *w) { QTest::mouseClick(w->PushButton1(), Qt::LeftButton); });
        QCOMPARE(app->showMessage(QStringLiteral("Earlier?"), QStringLiteral("C")), 1);
        bool closedByKeys = false;
        int pressed = -1;
        whenShown([&](wMessage *w) {
            QVERIFY(QTest::qWaitForWindowActive(w));
            connect(w->PushButton1(), &QPushButton::clicked, w, [&] { pressed = 1; });
            connect(w->PushButton2(), &QPushButton::clicked, w, [&] { pressed = 0; });
            for (int key : keys) {
                QWidget *focus = QApplication::focusWidget();
                QVERIFY(focus && focus->window() == w);
                QTest::keyClick(focus, Qt::Key(key));
            }
            closedByKeys = !w->isVisible();
        });
        const int got = app->showMessage(QStringLiteral("Trust it?"), QStringLiteral("C"));
        QVERIFY(closedByKeys);
        QCOMPARE(pressed, answer);
        QCOMPARE(got, answer);

        bool stillOpen = false;
        whenShown([&](wMessage *w) {
            QTest::keyClick(w, Qt::Key_Escape);
            stillOpen = w->isVisible();
            w->PushButton1()->click();
        });
        app->showMessage(QStringLiteral("Done."));
        QVERIFY(stillOpen);
    }

    void otherModesWaitWithoutCancel()
    {
        bool cancelShown = true;
        whenShown([&](wMessage *w) {
            cancelShown = w->PushButton2()->isVisible();
            QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
        });
        app->showMessage(QStringLiteral("Mode X"), QStringLiteral("X"));
        QVERIFY(!cancelShown);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // "P" returns at once; the next message reuses the open window.
    void modePShowsWithoutWaiting()
    {
        app->showMessage(QStringLiteral("Working..."), QStringLiteral("P"));
        wMessage *w = wMessage::existing();
        QVERIFY(w && w->isVisible() && !w->isModal());
        QCOMPARE(w->StaticText1()->text(), QStringLiteral("Working..."));
        app->showMessage(QStringLiteral("Still working"), QStringLiteral("P"));
        QCOMPARE(wMessage::existing(), w);
        QCOMPARE(w->StaticText1()->text(), QStringLiteral("Still working"));
        const auto tops = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(tops.begin(), tops.end(),
                               [](QWidget *t) { return qobject_cast<wMessage *>(t) && t->isVisible(); }),
                 1);
        whenShown([](wMessage *m) { QTest::mouseClick(m->PushButton1(), Qt::LeftButton); });
        QCOMPARE(app->showMessage(QStringLiteral("Finished"), QString()), 1);
    }

    void textIsPlainAndKeepsItsLineBreaks()
    {
        QString shown;
        whenShown([&](wMessage *w) {
            shown = w->StaticText1()->text();
            QCOMPARE(w->StaticText1()->textFormat(), Qt::PlainText);
            QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
        });
        app->showMessage(QStringLiteral("<b>v5.7</b>\rLine two"), QString());
        QCOMPARE(shown, QStringLiteral("<b>v5.7</b>\nLine two"));
    }

    // The texts users get that do not fit the small window: it grows until the
    // whole text shows, within the screen; a text that fits keeps the small one.
    void longTextsShowWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("grows");
        QTest::newRow("fits") << QStringLiteral("Export to CSV successful!") << QString() << false;
        QTest::newRow("changed host key")
            << AppTexts::ltErrorSSHHostKeyChanged().arg(QStringLiteral("gate.example.org"), QStringLiteral("2222"),
                                                   kFingerprint,
                                                   QStringLiteral("/home/someone/.config/dlpro-known-hosts"))
            << QString() << true;
        QTest::newRow("fingerprint question")
            << AppTexts::ltSSHHostKeyQuestion().arg(QStringLiteral("gate.example.org"), QStringLiteral("2222"))
            << kFingerprint << true;
        QTest::newRow("long file name")
            << AppTexts::ltErrorListMemory().arg(QStringLiteral("Team-calendar_exported-from-the-office-server_")
                                            + QString(8, u'x') + QStringLiteral("_all-departments_2020-2026.ics"))
            << QString() << true;
        QTest::newRow("path without a break")
            << QStringLiteral("Cannot read ") + QStringLiteral("/srv/calendars").repeated(5) << QString() << true;
    }
    void longTextsShowWhole()
    {
        QFETCH(QString, text);
        QFETCH(QString, detail);
        QFETCH(bool, grows);
        QSize size;
        whenShown([&](wMessage *w) {
            size = w->size();
            checkTextShowsWhole(w);
            checkOnScreen(w);
            QCOMPARE(w->StaticText1()->text(), text);
            w->PushButton1()->click();
        });
        app->showMessage(text, QStringLiteral("C"), detail);
        QVERIFY(!size.isEmpty());
        if (grows)
            QVERIFY2(size.width() > 445 || size.height() > 170, qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
        else
            QCOMPARE(size, QSize(445, 170));
    }

    // A text longer than the screen can show: the window fills what the screen
    // allows and the text scrolls to its end; one word wider than the screen
    // scrolls sideways.
    void textLongerThanTheScreenScrolls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Qt::Orientation>("scrolls");
        QTest::newRow("many lines") << QStringLiteral("One more line of a long report.\n").repeated(300) << Qt::Vertical;
        QTest::newRow("one long word")
            << QString(2000, u'x') + QStringLiteral("\nand a few\nmore lines\nbelow it\nas a report\nhas them\nto the end") << Qt::Horizontal;
    }
    void textLongerThanTheScreenScrolls()
    {
        QFETCH(QString, text);
        QFETCH(Qt::Orientation, scrolls);
        whenShown([&](wMessage *w) {
            checkOnScreen(w);
            auto *area = w->findChild<QScrollArea *>(QStringLiteral("StaticText1Area"));
            QVERIFY(area);
            QScrollBar *bar = scrolls == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
            QVERIFY(bar->maximum() > 0);
            QTRY_VERIFY(bar->isVisible());
            bar->setValue(bar->maximum());
            // Scrolled to the end, the text's last line or last character
            // lies inside the visible area.
            const QRect seen = area->viewport()->rect();
            const QRect drawnText(w->StaticText1()->mapTo(area->viewport(), QPoint(0, 0)), w->StaticText1()->size());
            QVERIFY(drawnText.bottom() <= seen.bottom() + 1);
            if (scrolls == Qt::Horizontal) {
                QVERIFY(drawnText.right() <= seen.right() + 1);
                // The line stands whole above the scroll bar.
                QCOMPARE(area->verticalScrollBar()->maximum(), 0);
            }
            windowchecks::checkControls(w);
            w->PushButton1()->click();
        });
        app->showMessage(text, QString());
    }

    // Ctrl+A, Ctrl+C copies the whole text, the detail too, whether the keys
    // reach the window or the text the user clicked into; a part selected
    // with the mouse copies that part.
    void textIsSelectedAndCopied()
    {
        const QString text = AppTexts::ltSSHHostKeyQuestion().arg(QStringLiteral("gate.example.org"), QStringLiteral("22"));
        for (const bool intoText : {false, true}) {
            QGuiApplication::clipboard()->clear();
            whenShown([&](wMessage *w) {
                QVERIFY(w->StaticText1()->textInteractionFlags() & Qt::TextSelectableByMouse);
                QWidget *target = w;
                if (intoText) {
                    QTest::mouseClick(w->StaticText1(), Qt::LeftButton, {}, QPoint(5, 5));
                    target = w->StaticText1();
                }
                QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
                QCOMPARE(QGuiApplication::clipboard()->text(), text + u'\n' + kFingerprint);
                // Only a part, selected as with the mouse.
                w->StaticText1()->setSelection(4, 10);
                QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
                QCOMPARE(QGuiApplication::clipboard()->text(), text.mid(4, 10));
                w->PushButton1()->click();
            });
            QCOMPARE(app->showMessage(text, QStringLiteral("C"), kFingerprint), 1);
        }
    }

    // The start message about a settings file with four unreadable lines:
    // the window grows until its last sentence, where the file is kept, shows,
    // and Ctrl+A, Ctrl+C copies it all.
    void partlyReadSettingsFileMessageShowsWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("conf/dlpro-prefs.ini"));
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("0\n1.0.0\n.\n3.2\n\n\n[mysql]\nnot-hex-1\nnot-hex-2\nnot-hex-3\n\nnot-hex-4\n\n\n");
        f.close();
        delete app;
        app = new App({.settingsPath = path, .passwordStore = std::make_unique<MemoryStore>()});
        QString shown, copied;
        QSize size;
        whenShown([&](wMessage *w) {
            shown = w->StaticText1()->text();
            size = w->size();
            checkTextShowsWhole(w);
            checkOnScreen(w);
            QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier);
            copied = QGuiApplication::clipboard()->text();
            w->PushButton1()->click();
        });
        app->Preferences(QStringLiteral("R"));
        QVERIFY2(shown.count(QStringLiteral("line ")) >= 4, qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("kept as")), qPrintable(shown));
        QVERIFY2(size.width() > 445 || size.height() > 170, qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
        QCOMPARE(copied, shown);
    }

    void arrowCursorStays()
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        whenShown([](wMessage *w) {
            QVERIFY(!QGuiApplication::overrideCursor());
            QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
        });
        app->showMessage(QStringLiteral("Loaded"), QString());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void sinkTakesTheMessageInstead()
    {
        QStringList seen;
        app->messageSink = [&](const QString &m, const QString &mode) {
            seen << m + u'|' + mode;
            return 0;
        };
        const int got = app->showMessage(QStringLiteral("Q"), QStringLiteral("C"));
        QCOMPARE(seen, QStringList{QStringLiteral("Q|C")});
        QCOMPARE(got, 0);
        QVERIFY(!wMessage::existing());
    }
};

QTEST_MAIN(TestMessage)
#include "test_message.moc"
