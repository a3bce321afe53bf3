// The message window behind App::showMessage: its controls and Tab order, its
// modes, the answer it returns, the keys, plain text and the single window.
#include "gui/App.h"
#include "gui/wMessage.h"
#include "tests/common/WindowChecks.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Runs action on the modal message window as soon as it is up.
void whenShown(std::function<void(wMessage *)> action)
{
    QTimer::singleShot(0, [action] {
        QTRY_VERIFY(qobject_cast<wMessage *>(QApplication::activeModalWidget()));
        action(qobject_cast<wMessage *>(QApplication::activeModalWidget()));
    });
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
        QCOMPARE(w->PushButton2()->text(), App::ltCancel());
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
            QVERIFY(w->StaticText1()->x() > w->Canvas1()->geometry().right());
            QVERIFY(w->PushButton2()->geometry().right() < w->PushButton1()->x());
            walk = windowchecks::tabWalk(w->PushButton1());
            w->PushButton1()->click();
        });
        QCOMPARE(app->showMessage(QStringLiteral("A newer version is available.\nDownload it now?"),
                                  QStringLiteral("C")), 1);
        QCOMPARE(walk.join(u' '), QStringLiteral("PushButton1 PushButton2"));
    }

    // A fingerprint given as the detail stands whole on its own line, in a
    // fixed-width font, selectable, inside the window, which widens as needed;
    // the next message without one has the plain layout again.
    void detailStandsWholeOnItsOwnLine()
    {
        const QString fingerprint = QStringLiteral("SHA256:") + QString(43, u'W');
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
        QVERIFY(QFontInfo(font).fixedPitch());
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

    void escapePressesNeitherButton()
    {
        whenShown([](wMessage *w) { QTest::mouseClick(w->PushButton1(), Qt::LeftButton); });
        QCOMPARE(app->showMessage(QStringLiteral("Earlier?"), QStringLiteral("C")), 1);
        bool stillOpen = false;
        whenShown([&](wMessage *w) {
            QTest::keyClick(w, Qt::Key_Escape);
            QTest::qWait(50);
            stillOpen = w->isVisible();
            w->close();
        });
        const int got = app->showMessage(QStringLiteral("Esc?"), QStringLiteral("C"));
        QVERIFY(stillOpen);
        QCOMPARE(got, 0);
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
        QSize size;
        const QString longText = QString(2000, u'x');
        whenShown([&](wMessage *w) {
            shown = w->StaticText1()->text();
            QCOMPARE(w->StaticText1()->textFormat(), Qt::PlainText);
            QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
        });
        app->showMessage(QStringLiteral("<b>v5.7</b>\rLine two"), QString());
        QCOMPARE(shown, QStringLiteral("<b>v5.7</b>\nLine two"));
        whenShown([&](wMessage *w) {
            size = w->size();
            QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
        });
        app->showMessage(longText, QString());
        QCOMPARE(size, QSize(445, 170));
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
