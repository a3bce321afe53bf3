// The end of a session: a terminal's Ctrl+C (SIGINT), a closed terminal
// (SIGHUP) and the desktop ending the programs still running (SIGTERM) save
// the settings as at quit and end the program; the session manager's request
// to save (before a logout) saves them as at quit and leaves the program
// running, as the session may yet go on. A signal handler may do next to
// nothing, so it only wakes the event loop, which does the rest.
#include "gui/App.h"
#include "gui/AppCorePrivate.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QThread>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int s_wake[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(s_wake[1], &byte, 1);
}

} // namespace

void App::quitOnTerminationSignal()
{
    if (s_wake[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_wake) != 0)
            return;
        struct sigaction action = {};
        action.sa_handler = onTerminate;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : {SIGINT, SIGHUP, SIGTERM})
            sigaction(signal, &action, nullptr);
    }
    auto *wake = new QSocketNotifier(s_wake[0], QSocketNotifier::Read, this);
    connect(wake, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(s_wake[0], &byte, 1);
        m_d->endRequested = true;
        // Before the settings have been read (the credential store's answer
        // may be awaited) a save would write them unread or half read: the
        // start sees to it once they are read.
        if (!m_d->settingsRead)
            return;
        endNow();
    });
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::commitDataRequest, this, [this] {
            if (m_d->started && !m_d->closed && savesSettingsAtQuit())
                Preferences(QStringLiteral("S"));
        });
    }
}

void App::endNow()
{
    Event_Close();
    // Every loop that runs ends: the main one, or a message's shown at start.
    // With none running there is nothing to end, and nothing may be left
    // asking the next one to end at once.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

bool App::endRequested() const { return m_d->endRequested; }
