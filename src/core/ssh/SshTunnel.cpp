#include "core/ssh/SshTunnel.h"

#include "core/ssh/SshSession.h"

#include <libssh2.h>

#include <QByteArray>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <system_error>
#include <vector>

namespace {

// How much a direction may hold before the relay stops reading from its source.
constexpr qsizetype bufferCap = qsizetype(1) << 20;

// One forwarded connection: the local socket and its SSH channel.
struct Forward {
    int fd = -1;
    LIBSSH2_CHANNEL *channel = nullptr;
    QByteArray toChannel;
    QByteArray toLocal;
    bool localEof = false;
    bool channelEof = false;
    bool dead = false;
};

QString sessionError(LIBSSH2_SESSION *s)
{
    char *msg = nullptr;
    int len = 0;
    libssh2_session_last_error(s, &msg, &len, 0);
    return msg ? QString::fromUtf8(msg, len) : QString();
}

} // namespace

SshTunnel::SshTunnel(std::shared_ptr<SshSession> session) : session_(std::move(session)) {}

SshTunnel::~SshTunnel() { cancel(); }

QString SshTunnel::errorMessage() const
{
    std::lock_guard lock(errorMutex_);
    return error_;
}

void SshTunnel::setError(const QString &message)
{
    std::lock_guard lock(errorMutex_);
    error_ = message;
}

bool SshTunnel::start(int preferredPort, const QString &remoteHost, int remotePort)
{
    cancel();
    setError(QString());
    accepted_ = 0;
    remoteHost_ = remoteHost;
    remotePort_ = remotePort;
    if (!session_ || !session_->isConnected()) {
        setError(QStringLiteral("The SSH session is not connected."));
        return false;
    }
    // Loopback only, whatever the settings say: nobody else may use the tunnel.
    // Binding and listening are one try: with SO_REUSEADDR two programs can
    // both bind the usual port, and only the second one's listen then fails.
    auto listenOn = [this](int port) {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listenFd_ < 0)
            return false;
        const int one = 1;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(port));
        if (::bind(listenFd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(listenFd_, 16) == 0)
            return true;
        const int error = errno;
        ::close(listenFd_);
        listenFd_ = -1;
        errno = error;
        return false;
    };
    // When the usual port is taken, another program owns it: take a free one.
    if ((preferredPort <= 0 || preferredPort > 65535 || !listenOn(preferredPort)) && !listenOn(0)) {
        setError(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        setError(QString::fromLocal8Bit(strerror(errno)));
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    localPort_ = ntohs(a.sin_port);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    cancelled_ = false;
    running_ = true;
    try {
        thread_ = std::thread(&SshTunnel::relay, this);
    } catch (const std::system_error &e) {
        running_ = false;
        setError(QString::fromLocal8Bit(e.what()));
        ::close(listenFd_);
        listenFd_ = -1;
        if (wakeFd_ >= 0)
            ::close(wakeFd_);
        wakeFd_ = -1;
        return false;
    }
    return true;
}

void SshTunnel::cancel()
{
    cancelled_ = true;
    if (wakeFd_ >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const auto n = ::write(wakeFd_, &one, sizeof one);
    }
    if (thread_.joinable())
        thread_.join();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
        wakeFd_ = -1;
    }
    running_ = false;
}

void SshTunnel::relay()
{
    std::vector<Forward> forwards;
    std::vector<char> buf(64 * 1024);
    const QByteArray remote = remoteHost_.toUtf8();
    bool sessionGone = false;

    // Data moves without blocking; only opening and closing a channel waits
    // (bounded by the session's time limit).
    session_->withSession([&](LIBSSH2_SESSION *s, int) {
        if (s)
            libssh2_session_set_blocking(s, 0);
        else
            sessionGone = true;
    });

    // On cancel the goodbye of each channel gets a short wait only: the session
    // usually ends right after.
    auto closeForward = [&](Forward &f, bool quick) {
        if (f.channel) {
            session_->withSession([&](LIBSSH2_SESSION *s, int) {
                // A freed session took its channels with it.
                if (!s)
                    return;
                libssh2_session_set_blocking(s, 1);
                if (quick)
                    libssh2_session_set_timeout(s, long(qMin(session_->timeoutMs(), 1000)));
                libssh2_channel_close(f.channel);
                libssh2_channel_free(f.channel);
                if (quick)
                    libssh2_session_set_timeout(s, long(session_->timeoutMs()));
                libssh2_session_set_blocking(s, 0);
            });
            f.channel = nullptr;
        }
        if (f.fd >= 0)
            ::close(f.fd);
        f.fd = -1;
    };

    auto acceptOne = [&]() {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        ++accepted_;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        LIBSSH2_CHANNEL *channel = nullptr;
        QString why;
        session_->withSession([&](LIBSSH2_SESSION *s, int) {
            if (!s) {
                sessionGone = true;
                return;
            }
            libssh2_session_set_blocking(s, 1);
            channel = libssh2_channel_direct_tcpip_ex(s, remote.constData(), remotePort_, "127.0.0.1", localPort_);
            if (!channel)
                why = sessionError(s);
            libssh2_session_set_blocking(s, 0);
        });
        if (!channel) {
            if (!sessionGone)
                setError(QStringLiteral("The SSH server refused to forward the connection to %1 port %2 (%3).")
                             .arg(remoteHost_)
                             .arg(remotePort_)
                             .arg(why));
            ::close(fd);
            return;
        }
        Forward f;
        f.fd = fd;
        f.channel = channel;
        forwards.push_back(std::move(f));
    };

    // Moves what can be moved now in both directions; true when anything moved.
    auto pump = [&](Forward &f) {
        bool moved = false;
        if (!f.localEof && f.toChannel.size() < bufferCap) {
            const ssize_t n = ::recv(f.fd, buf.data(), buf.size(), MSG_DONTWAIT);
            if (n > 0) {
                f.toChannel.append(buf.data(), qsizetype(n));
                moved = true;
            } else if (n == 0) {
                f.localEof = true;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                f.dead = true;
            }
        }
        session_->withSession([&](LIBSSH2_SESSION *s, int) {
            if (!s) {
                sessionGone = true;
                f.channel = nullptr;
                f.dead = true;
                return;
            }
            while (!f.toChannel.isEmpty()) {
                const ssize_t w = libssh2_channel_write(f.channel, f.toChannel.constData(), size_t(f.toChannel.size()));
                if (w > 0) {
                    f.toChannel.remove(0, qsizetype(w));
                    moved = true;
                    continue;
                }
                if (w != LIBSSH2_ERROR_EAGAIN)
                    f.dead = true;
                break;
            }
            while (!f.dead && f.toLocal.size() < bufferCap) {
                const ssize_t r = libssh2_channel_read(f.channel, buf.data(), buf.size());
                if (r > 0) {
                    f.toLocal.append(buf.data(), qsizetype(r));
                    moved = true;
                    continue;
                }
                if (r < 0 && r != LIBSSH2_ERROR_EAGAIN)
                    f.dead = true;
                break;
            }
            if (!f.dead && libssh2_channel_eof(f.channel))
                f.channelEof = true;
        });
        while (!f.dead && !f.toLocal.isEmpty()) {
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
    };

    bool moved = false;
    while (!cancelled_ && !sessionGone) {
        int sessionSocket = -1;
        int directions = 0;
        session_->withSession([&](LIBSSH2_SESSION *s, int socket) {
            if (!s) {
                sessionGone = true;
                return;
            }
            sessionSocket = socket;
            directions = libssh2_session_block_directions(s);
        });
        if (sessionGone)
            break;
        // With nothing forwarded, nothing would read what the server sends (a
        // keepalive, its closing the connection): the socket is then watched
        // only for the server going away, or poll would wake at once forever.
        const bool idle = forwards.empty();
        bool roomForChannelData = false;
        std::vector<pollfd> fds;
        fds.push_back({wakeFd_, POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        for (const Forward &f : forwards) {
            short events = 0;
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

        const int rc = ::poll(fds.data(), nfds_t(fds.size()), moved ? 0 : 1000);
        if (rc < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            quint64 v;
            [[maybe_unused]] const auto n = ::read(wakeFd_, &v, sizeof v);
        }
        if (cancelled_)
            break;
        if (idle && (fds.back().revents & (POLLRDHUP | POLLHUP | POLLERR))) {
            // The server closed the connection: a tunnel that can no longer
            // forward stops, and the next check opens a new one.
            sessionGone = true;
            break;
        }
        if (fds[1].revents & POLLIN)
            acceptOne();
        moved = false;
        for (Forward &f : forwards)
            moved = pump(f) || moved;
        for (auto it = forwards.begin(); it != forwards.end();) {
            if (it->dead) {
                closeForward(*it, false);
                it = forwards.erase(it);
            } else {
                ++it;
            }
        }
    }

    for (Forward &f : forwards)
        closeForward(f, true);
    forwards.clear();
    session_->withSession([&](LIBSSH2_SESSION *s, int) {
        if (s)
            libssh2_session_set_blocking(s, 1);
    });
    // Nobody may connect to a tunnel that no longer relays.
    if (listenFd_ >= 0) {
        ::shutdown(listenFd_, SHUT_RDWR);
    }
    running_ = false;
}
