// Start-up and quit: the first start writes the default settings file and opens
// one main window with the defaults; closing it is the last window closing, and
// the close event saves the settings.
#include "gui/App.h"
#include "tests/common/MessageReader.h"
#include "gui/MenuBar1.h"
#include "gui/Window1.h"
#include "core/settings/PasswordStore.h"
#include "core/settings/SettingsFile.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

class NoStore : public PasswordStore {
public:
    Result read(const QString &, QString *) override { return Result::NotFound; }
    Result write(const QString &, const QString &) override { return Result::Ok; }
    Result remove(const QString &) override { return Result::Ok; }
};

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void firstStartAndQuit()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dlpro-prefs.ini"));
        // No network here: an empty address ends the version check at once.
        App app({.settingsPath = path, .passwordStore = std::make_unique<NoStore>(), .versionCheckUrl = QUrl()});
        QStringList messages;
        MessageReader reader(messages);
        reader.answer = 0;
        QSignalSpy checked(&app, &App::versionCheckFinished);
        QCOMPARE(app.appVersion, 0);

        app.Event_Open();

        QCOMPARE(readFile(path), SettingsFile::defaultContent());
        QVERIFY(QGuiApplication::quitOnLastWindowClosed());
        Window1 *w = Window1::existing();
        QVERIFY(w && w->isVisible());
        int mainWindows = 0;
        for (QWidget *t : QApplication::topLevelWidgets())
            mainWindows += qobject_cast<Window1 *>(t) && t->isVisible();
        QCOMPARE(mainWindows, 1);
        QCOMPARE(Window1::instance(), w); // asking again finds the same window
        QCOMPARE(w->menuWidget(), static_cast<QWidget *>(MenuBar1::instance()));
        QCOMPARE(app.colStatus, QVector<qint64>(11, 1));
        QCOMPARE(app.decSep, QStringLiteral(","));
        QCOMPARE(app.sortCol, 0);
        QCOMPARE(app.dateRange, 0);
        QCOMPARE(app.appVersion, 56);
        QVERIFY(checked.wait(5000));
        QVERIFY(messages.isEmpty());

        // Closing the main window leaves no window, and the application quits.
        QPointer<Window1> guard = w;
        app.decSep = QStringLiteral(".");
        w->close();
        QTRY_VERIFY(!guard);
        for (QWidget *t : QApplication::topLevelWidgets())
            QVERIFY(!t->isVisible());
        app.Event_Close();
        const QByteArrayList lines = readFile(path).split('\n');
        QCOMPARE(lines.at(1), QByteArray("1.1.1.1.1.1.1.1.1.1.1"));
        QCOMPARE(lines.at(2), QByteArray("."));
    }

    // Saving fails at quit: the message stands over the main window while it
    // closes, no other main window is made for it, and it is said once.
    void failedSaveAtQuitShowsOverTheClosingWindow()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("config"));
        App app({.settingsPath = folder + QStringLiteral("/dlpro-prefs.ini"),
                 .passwordStore = std::make_unique<NoStore>(),
                 .versionCheckUrl = QUrl()});
        app.addMenuHandlers();
        app.Event_Open();
        QPointer<Window1> w = Window1::existing();
        QVERIFY(w && w->isVisible());
        // The folder is gone and a file stands in its place: no save can work.
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QStringList messages;
        bool mainShown = false;
        int mainWindows = -1;
        MessageReader reader(messages);
        reader.onShown = [&](const QString &) {
            mainShown = w && w->isVisible();
            mainWindows = 0;
            for (QWidget *t : QApplication::topLevelWidgets())
                mainWindows += qobject_cast<Window1 *>(t) != nullptr;
        };
        QVERIFY(app.menuHandler(QStringLiteral("FileClose"))());
        QTRY_VERIFY(!w);
        app.Event_Close(); // the event loop has ended
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(u"could not be saved"), qPrintable(messages.first()));
        QVERIFY(mainShown);
        QCOMPARE(mainWindows, 1);
        QVERIFY(!Window1::existing());
    }

    // The program itself, ended by a signal: Ctrl+C in its terminal (SIGINT), the
    // terminal closed (SIGHUP), the session's end (SIGTERM). Each saves the
    // settings as quitting does (the first start's short default file becomes
    // the whole file) and the program ends normally.
    void signalsSaveAsAtQuit_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }
    void signalsSaveAsAtQuit()
    {
        QFETCH(int, signal);
        QTemporaryDir dir;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A session bus without a credential store: nothing to wait for.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/dl-bus"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(DL_PROGRAM));
        QVERIFY(program.waitForStarted());
        const QString file = dir.filePath(QStringLiteral("config/dlpro-prefs.ini"));
        // The default file is written after the handlers are in place.
        QTRY_COMPARE_WITH_TIMEOUT(readFile(file), SettingsFile::defaultContent(), 10000);
        ::kill(pid_t(program.processId()), signal);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        AppState saved;
        const QByteArray content = readFile(file);
        QVERIFY(SettingsFile::read(content, saved).unreadable.isEmpty());
        QCOMPARE(content, SettingsFile::write(saved));
        QVERIFY2(content.contains("[ssh]"), content.constData());
    }

    // The program itself: it starts on an empty configuration folder, writes the
    // default file and keeps running with its window open.
    void programStartsOnAnEmptyConfiguration()
    {
        QTemporaryDir dir;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(DL_PROGRAM));
        QVERIFY(program.waitForStarted());
        const QString file = dir.filePath(QStringLiteral("config/dlpro-prefs.ini"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(file), SettingsFile::defaultContent(), 5000);
        QVERIFY(!program.waitForFinished(1000));
        QFileInfo info(file);
        QVERIFY(!(info.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup)));
        program.kill();
        program.waitForFinished();
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
