// The end of a session: the desktop sends SIGTERM to the programs still
// running, and the settings are saved as at quit. A signal handler may do
// next to nothing, so it only wakes the event loop, which does the rest.
#include "gui/App.h"

#include <QCoreApplication>
#include <QSocketNotifier>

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
        sigaction(SIGTERM, &action, nullptr);
    }
    auto *wake = new QSocketNotifier(s_wake[0], QSocketNotifier::Read, this);
    connect(wake, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(s_wake[0], &byte, 1);
        Event_Close();
        QCoreApplication::quit();
    });
}
