#pragma once
// The moving half of an SshTunnel, run on the tunnel's thread: accepts the
// connections made to the tunnel's local port, opens an SSH channel for each,
// and passes bytes both ways without blocking until the tunnel is cancelled or
// the session ends. Every libssh2 call goes through the session's lock.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

struct _LIBSSH2_CHANNEL;
struct pollfd;
class SshSession;

class Relay {
public:
    /// The tunnel's side: its listener on 127.0.0.1, the eventfd written to on
    /// cancel, and where the forwarded connections go.
    struct Ends {
        int listenFd = -1;
        int wakeFd = -1;
        int localPort = 0;
        QString remoteHost;
        int remotePort = 0;
    };

    /// accepted counts the connections taken; refused hears why the server
    /// would not forward one.
    Relay(SshSession &session, Ends ends, std::atomic<int> &accepted,
          std::function<void(const QString &)> refused);

    /// Relays until cancelled is set (and wakeFd written) or the session ends;
    /// every forwarded connection is closed when it returns.
    void run(const std::atomic<bool> &cancelled);

private:
    // One forwarded connection: the local socket and its SSH channel.
    struct Forward {
        int fd = -1;
        _LIBSSH2_CHANNEL *channel = nullptr;
        QByteArray toChannel;
        QByteArray toLocal;
        bool localEof = false;
        bool channelEof = false;
        bool dead = false;
    };

    /// Takes one waiting connection from the listener and opens its channel.
    void accept();
    /// Moves what can be moved now in both directions; true when anything moved.
    bool pump(Forward &f);
    /// Closes the channel and the local socket; quick gives the channel's
    /// goodbye a short wait only.
    void closeForward(Forward &f, bool quick);
    /// The descriptors to wait on: wake, listener, each forward, the session's
    /// socket last (sessionSocket, waiting as libssh2's directions ask).
    std::vector<pollfd> watchList(int sessionSocket, int directions) const;
    void setBlocking(bool blocking);

    SshSession &m_session;
    const Ends m_ends;
    const QByteArray m_remote;
    std::atomic<int> &m_accepted;
    const std::function<void(const QString &)> m_refused;
    std::vector<Forward> m_forwards;
    std::vector<char> m_buf;
    bool m_sessionGone = false;
};
