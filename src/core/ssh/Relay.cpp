/*
 * Carries TCP connections through an SSH session: each one taken from the listening socket gets
 * its own channel to the remote host and port. run is the loop: it waits in poll on the
 * descriptors from watchList, lets accept open new forwards, has pump move bytes both ways through
 * the two buffers of each Forward, and closes the dead ones. Trouble is only marked where it is
 * met, in dead for one forward and in m_sessionGone for them all, and run acts on it. The session
 * is non-blocking while data moves, so a step that switches it to blocking must switch it back.
 */
#include "core/ssh/Relay.h"

#include "core/ssh/SshSession.h"

#include <libssh2.h>

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How much a direction may hold before the relay stops reading from its source.
constexpr qsizetype bufferCap = qsizetype(1) << 20;

// The message stays libssh2's own (the last argument, 0, asks for no separate buffer), so it is
// copied into the QString and not freed.
QString sessionError(LIBSSH2_SESSION *s)
{
    char *msg = nullptr;
    int len = 0;
    libssh2_session_last_error(s, &msg, &len, 0);
    return msg ? QString::fromUtf8(msg, len) : QString();
}

} // namespace

// m_remote is built from m_ends because ends has been moved from by then, so m_ends must be
// declared first. The one 64 KiB buffer serves all forwards and both directions, as each read is
// appended to a Forward's own buffer before the next.
Relay::Relay(SshSession &session, Ends ends, std::atomic<int> &accepted,
             std::function<void(const QString &)> refused)
    : m_session(session), m_ends(std::move(ends)), m_remote(m_ends.remoteHost.toUtf8()), m_accepted(accepted),
      m_refused(std::move(refused)), m_buf(64 * 1024)
{
}

void Relay::setBlocking(bool blocking)
{
    m_session.withSession([&](LIBSSH2_SESSION *s, int) {
        if (s)
            libssh2_session_set_blocking(s, blocking ? 1 : 0);
        else
            m_sessionGone = true;
    });
}

void Relay::run(const std::atomic<bool> &cancelled)
{
    // Data moves without blocking; only opening and closing a channel waits
    // (bounded by the session's time limit).
    setBlocking(false);

    bool moved = false;
    while (!cancelled && !m_sessionGone) {
        int sessionSocket = -1;
        int directions = 0;
        m_session.withSession([&](LIBSSH2_SESSION *s, int socket) {
            if (!s) {
                m_sessionGone = true;
                return;
            }
            sessionSocket = socket;
            directions = libssh2_session_block_directions(s);
        });
        if (m_sessionGone)
            break;
        const bool idle = m_forwards.empty();
        std::vector<pollfd> fds = watchList(sessionSocket, directions);

        // After a round that moved data, poll only looks and does not wait: libssh2 may already
        // hold data that the socket no longer announces. Otherwise it waits up to 1000 ms.
        const int rc = ::poll(fds.data(), nfds_t(fds.size()), moved ? 0 : 1000);
        if (rc < 0 && errno != EINTR)
            break;
        // Left unread, the wake-up signal would make every later poll return at once.
        if (fds[0].revents & POLLIN) {
            quint64 v;
            [[maybe_unused]] const auto n = ::read(m_ends.wakeFd, &v, sizeof v);
        }
        if (cancelled)
            break;
        if (idle && (fds.back().revents & (POLLRDHUP | POLLHUP | POLLERR))) {
            // The server closed the connection: a tunnel that can no longer
            // forward stops, and the next check opens a new one.
            m_sessionGone = true;
            break;
        }
        if (fds[1].revents & POLLIN)
            accept();
        moved = false;
        // pump stands first, or the || would skip it for the forwards after one that moved data.
        for (Forward &f : m_forwards)
            moved = pump(f) || moved;
        for (auto it = m_forwards.begin(); it != m_forwards.end();) {
            if (it->dead) {
                closeForward(*it, false);
                it = m_forwards.erase(it);
            } else {
                ++it;
            }
        }
    }

    for (Forward &f : m_forwards)
        closeForward(f, true);
    m_forwards.clear();
    setBlocking(true);
}

std::vector<pollfd> Relay::watchList(int sessionSocket, int directions) const
{
    // With nothing forwarded, nothing would read what the server sends (a
    // keepalive, its closing the connection): the socket is then watched
    // only for the server going away, or poll would wake at once forever.
    const bool idle = m_forwards.empty();
    bool roomForChannelData = false;
    std::vector<pollfd> fds;
    // run relies on this order: the wake descriptor at 0, the listening socket at 1, the session
    // socket last.
    fds.push_back({m_ends.wakeFd, POLLIN, 0});
    fds.push_back({m_ends.listenFd, POLLIN, 0});
    for (const Forward &f : m_forwards) {
        short events = 0;
        // A socket at its end stays readable, so asking for POLLIN after localEof would keep poll
        // from waiting. With a full buffer the data is left in the kernel, which slows the sender
        // down.
        if (!f.localEof && f.toChannel.size() < bufferCap)
            events |= POLLIN;
        if (!f.toLocal.isEmpty())
            events |= POLLOUT;
        if (f.toLocal.size() < bufferCap)
            roomForChannelData = true;
        fds.push_back({f.fd, events, 0});
    }
    short sessionEvents = 0;
    if (roomForChannelData || (directions & LIBSSH2_SESSION_BLOCK_INBOUND))
        sessionEvents |= POLLIN;
    if (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND)
        sessionEvents |= POLLOUT;
    if (idle)
        sessionEvents |= POLLRDHUP;
    fds.push_back({sessionSocket, sessionEvents, 0});
    return fds;
}

void Relay::accept()
{
    const int fd = ::accept4(m_ends.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // Counted before the channel is opened, so a refused connection counts too.
    ++m_accepted;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    LIBSSH2_CHANNEL *channel = nullptr;
    QString why;
    m_session.withSession([&](LIBSSH2_SESSION *s, int) {
        if (!s) {
            m_sessionGone = true;
            return;
        }
        libssh2_session_set_blocking(s, 1);
        // The address and localPort tell the server where the connection came from. The call waits
        // for the server's answer, and the other forwards stand still meanwhile.
        channel = libssh2_channel_direct_tcpip_ex(s, m_remote.constData(), m_ends.remotePort, "127.0.0.1",
                                                  m_ends.localPort);
        if (!channel)
            why = sessionError(s);
        libssh2_session_set_blocking(s, 0);
    });
    if (!channel) {
        if (!m_sessionGone)
            m_refused(QStringLiteral("The SSH server refused to forward the connection to %1 port %2 (%3).")
                          .arg(m_ends.remoteHost)
                          .arg(m_ends.remotePort)
                          .arg(why));
        ::close(fd);
        return;
    }
    Forward f;
    f.fd = fd;
    f.channel = channel;
    m_forwards.push_back(std::move(f));
}

bool Relay::pump(Forward &f)
{
    bool moved = false;
    // The cap is tested before the read, so a buffer can pass it by less than one read: 1048575
    // bytes held plus 65536 read gives 1114111.
    if (!f.localEof && f.toChannel.size() < bufferCap) {
        const ssize_t n = ::recv(f.fd, m_buf.data(), m_buf.size(), MSG_DONTWAIT);
        if (n > 0) {
            f.toChannel.append(m_buf.data(), qsizetype(n));
            moved = true;
        } else if (n == 0) {
            f.localEof = true;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            f.dead = true;
        }
    }
    m_session.withSession([&](LIBSSH2_SESSION *s, int) {
        if (!s) {
            m_sessionGone = true;
            f.channel = nullptr;
            f.dead = true;
            return;
        }
        while (!f.toChannel.isEmpty()) {
            const ssize_t w = libssh2_channel_write(f.channel, f.toChannel.constData(), size_t(f.toChannel.size()));
            if (w > 0) {
                // Only what libssh2 took is removed; after EAGAIN the same bytes are offered again
                // in the next round.
                f.toChannel.remove(0, qsizetype(w));
                moved = true;
                continue;
            }
            if (w != LIBSSH2_ERROR_EAGAIN)
                f.dead = true;
            break;
        }
        while (!f.dead && f.toLocal.size() < bufferCap) {
            const ssize_t r = libssh2_channel_read(f.channel, m_buf.data(), m_buf.size());
            if (r > 0) {
                f.toLocal.append(m_buf.data(), qsizetype(r));
                moved = true;
                continue;
            }
            // A result of 0 is no failure: nothing is there to read now, or the channel has ended,
            // which the eof call below tells apart.
            if (r < 0 && r != LIBSSH2_ERROR_EAGAIN)
                f.dead = true;
            break;
        }
        if (!f.dead && libssh2_channel_eof(f.channel))
            f.channelEof = true;
    });
    while (!f.dead && !f.toLocal.isEmpty()) {
        // MSG_NOSIGNAL makes a write to a closed connection fail with an error; without it SIGPIPE
        // would by default end the program.
        const ssize_t n = ::send(f.fd, f.toLocal.constData(), size_t(f.toLocal.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            f.toLocal.remove(0, qsizetype(n));
            moved = true;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            f.dead = true;
        break;
    }
    // Either side finished and everything it sent was passed on: done.
    if ((f.localEof && f.toChannel.isEmpty()) || (f.channelEof && f.toLocal.isEmpty()))
        f.dead = true;
    return moved;
}

// With quick, a session limit of 15000 ms becomes 1000 for the closing calls, while one of 500
// stays; the full limit is put back afterwards for whatever uses the session next.
void Relay::closeForward(Forward &f, bool quick)
{
    if (f.channel) {
        m_session.withSession([&](LIBSSH2_SESSION *s, int) {
            // A freed session took its channels with it.
            if (!s)
                return;
            libssh2_session_set_blocking(s, 1);
            // On cancel the goodbye gets a short wait only: the session
            // usually ends right after.
            if (quick)
                libssh2_session_set_timeout(s, long(qMin(m_session.timeoutMs(), 1000)));
            libssh2_channel_close(f.channel);
            libssh2_channel_free(f.channel);
            if (quick)
                libssh2_session_set_timeout(s, long(m_session.timeoutMs()));
            libssh2_session_set_blocking(s, 0);
        });
        f.channel = nullptr;
    }
    if (f.fd >= 0)
        ::close(f.fd);
    f.fd = -1;
}
