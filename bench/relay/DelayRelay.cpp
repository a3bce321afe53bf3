/*
 * Forwards TCP connections from a loopback port chosen by the system to the target port, holding
 * back the data in each direction for a fixed time. start() opens the listener and a wake-up pipe
 * and starts one thread on run(); stop(), which the destructor also calls, sets m_stop, writes to
 * the pipe and joins the thread. The connections are local to run(), so they need no lock. Each
 * turn of its loop writes what is due, drops finished connections, polls, accepts new clients and
 * queues what it reads with the time it is due.
 */
#include "DelayRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One thread serves all connections, so no send or recv may block it. TCP_NODELAY stops small
// pieces from being held back by the kernel, which would add to the set delay.
void nonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// One direction of a connection: what was read from `from`, each piece
// waiting for its time to be written to `to`.
struct Flow {
    int from = -1;
    int to = -1;
    struct Piece {
        Clock::time_point due;
        std::string bytes;
    };
    std::deque<Piece> pending;
    // Bytes of the front piece already sent. If send takes 40000 of 65536, the next try starts
    // there with the remaining 25536.
    size_t written = 0;     // of pending.front()
    bool ended = false;     // `from` has closed: pass the end on once pending is empty
    bool endPassed = false;
    bool broken = false;
};

// Both flows share the same two sockets in opposite roles. An error in either ends the connection
// at once; otherwise it lasts until both directions have passed on their end, so a half-closed
// connection keeps working.
struct Link {
    Flow up;    // client to server
    Flow down;  // server to client
    bool done() const
    {
        return up.broken || down.broken || (up.endPassed && down.endPassed);
    }
};

} // namespace

DelayRelay::DelayRelay(int targetPort, int delayMs) : m_targetPort(targetPort), m_delayMs(delayMs) {}

DelayRelay::~DelayRelay() { stop(); }

bool DelayRelay::start()
{
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    if (m_listener < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, which getsockname then reads back for m_port.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(m_listener, 64) != 0
        || getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &len) != 0 || pipe(m_wake) != 0) {
        close(m_listener);
        m_listener = -1;
        return false;
    }
    m_port = ntohs(a.sin_port);
    nonBlocking(m_listener);
    // Started last, when the listener and the pipe are ready. A client may connect as soon as
    // start() returns, since the listen queue holds it until the thread accepts.
    m_thread = std::thread([this] { run(); });
    return true;
}

void DelayRelay::stop()
{
    // Makes a second call, or one without a successful start, do nothing.
    if (!m_thread.joinable())
        return;
    // Set before the byte is written, because the woken thread goes back to the loop condition and
    // has to find it there. The descriptors are closed after the join, when run() no longer uses
    // them.
    m_stop = true;
    const char c = 0;
    if (write(m_wake[1], &c, 1) < 0) {
        // The thread still sees m_stop at its next wake-up.
    }
    m_thread.join();
    close(m_listener);
    close(m_wake[0]);
    close(m_wake[1]);
    m_listener = -1;
}

void DelayRelay::run()
{
    std::vector<std::unique_ptr<Link>> links;
    const auto delay = std::chrono::milliseconds(m_delayMs);
    while (!m_stop) {
        const Clock::time_point now = Clock::now();
        // Write what is due; note when the next piece is.
        Clock::time_point next = Clock::time_point::max();
        for (auto &l : links) {
            for (Flow *f : {&l->up, &l->down}) {
                // Only the front needs checking, since each piece gets the same delay and due
                // times never decrease. A full socket leaves the piece at the front for a later
                // turn.
                while (!f->broken && !f->pending.empty() && f->pending.front().due <= now) {
                    const std::string &b = f->pending.front().bytes;
                    const ssize_t n = send(f->to, b.data() + f->written, b.size() - f->written, MSG_NOSIGNAL);
                    if (n < 0) {
                        if (errno != EAGAIN && errno != EWOULDBLOCK)
                            f->broken = true;
                        break;
                    }
                    f->written += size_t(n);
                    if (f->written == b.size()) {
                        f->pending.pop_front();
                        f->written = 0;
                    }
                }
                // The end follows the last piece. Only the writing half is closed, so the opposite
                // direction can still deliver data.
                if (f->ended && f->pending.empty() && !f->endPassed) {
                    shutdown(f->to, SHUT_WR);
                    f->endPassed = true;
                }
                // Counts just pieces that are not yet due. One that is due but blocked waits for
                // POLLOUT instead; including it would make the timeout 0 and the loop spin.
                if (!f->pending.empty() && f->pending.front().due > now && f->pending.front().due < next)
                    next = f->pending.front().due;
            }
        }
        for (auto it = links.begin(); it != links.end();) {
            if ((*it)->done()) {
                // These two descriptors are also the ones in down, so closing that flow's as well
                // would close them twice.
                close((*it)->up.from);
                close((*it)->up.to);
                it = links.erase(it);
            } else {
                ++it;
            }
        }

        std::vector<pollfd> fds = {{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        // Runs parallel to fds from index 2 on, after the pipe and the listener; a null entry
        // marks a socket watched just for room to write.
        std::vector<Flow *> readers;
        for (auto &l : links) {
            for (Flow *f : {&l->up, &l->down}) {
                short events = 0;
                if (!f->ended)
                    events |= POLLIN;
                fds.push_back({f->from, events, 0});
                readers.push_back(f);
                // A piece that is due but did not fit waits for room.
                if (!f->pending.empty() && f->pending.front().due <= now) {
                    fds.push_back({f->to, POLLOUT, 0});
                    readers.push_back(nullptr);
                }
            }
        }
        // -1 waits for ever: only when nothing is waiting for its time.
        int timeout = -1;
        // Rounded up, so a piece due in 9.2 ms waits 10; rounding down would wake early and poll
        // with 0 until it is due. The lower bound of 0 matters when the time has passed meanwhile,
        // as a negative timeout waits for ever.
        if (next != Clock::time_point::max())
            timeout = std::max(0, int(std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count()));
        if (poll(fds.data(), nfds_t(fds.size()), timeout) < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            // Takes all waiting clients; the listener does not block, so accept fails once the
            // queue is empty.
            for (;;) {
                const int client = accept(m_listener, nullptr, nullptr);
                if (client < 0)
                    break;
                const int server = socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                a.sin_port = htons(uint16_t(m_targetPort));
                // A client whose target cannot be reached is closed at once, and the loop goes on
                // to the next one.
                if (server < 0 || connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
                    close(client);
                    if (server >= 0)
                        close(server);
                    continue;
                }
                nonBlocking(client);
                nonBlocking(server);
                auto l = std::make_unique<Link>();
                l->up.from = client;
                l->up.to = server;
                l->down.from = server;
                l->down.to = client;
                // May move the vector's storage, but each Link stays where it is on the heap, so
                // the pointers in readers remain valid below.
                links.push_back(std::move(l));
            }
        }
        // One arrival time for all reads of this turn, taken after poll so that waiting does not
        // shorten the delay.
        const Clock::time_point arrived = Clock::now();
        for (size_t i = 2; i < fds.size(); ++i) {
            Flow *f = readers[i - 2];
            if (!f || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // One read per flow and turn; if more than 64 KiB is waiting, the next poll reports
            // the socket again.
            char buffer[65536];
            const ssize_t n = recv(f->from, buffer, sizeof buffer, 0);
            if (n > 0)
                f->pending.push_back({arrived + delay, std::string(buffer, size_t(n))});
            else if (n == 0)
                f->ended = true;
            else if (errno != EAGAIN && errno != EWOULDBLOCK)
                f->ended = true;   // a reset: pass the end on, in its time
        }
    }
    // Connections still open when the loop stops are cut, and pieces not yet due are dropped.
    for (auto &l : links) {
        close(l->up.from);
        close(l->up.to);
    }
}
