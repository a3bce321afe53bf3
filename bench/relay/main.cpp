// datelens-delayrelay: a loopback relay that adds a fixed delay each way, to
// try the program against a server as if it were far away.
//   datelens-delayrelay TARGET_PORT DELAY_MS
// Prints the port it listens on and relays until it is stopped.
#include "DelayRelay.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TARGET_PORT DELAY_MS\n", argv[0]);
        return 2;
    }
    DelayRelay relay(std::atoi(argv[1]), std::atoi(argv[2]));
    if (!relay.start()) {
        std::perror("relay");
        return 1;
    }
    std::printf("%d\n", relay.port());
    std::fflush(stdout);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    int sig = 0;
    sigwait(&set, &sig);
    relay.stop();
    return 0;
}
