#pragma once
// A local port forward through a logged-in SSH session: listens on 127.0.0.1
// only and relays every accepted connection through the session to a host and
// port as seen from the SSH server. The relay runs on a thread of its own
// until cancel(), which joins it; the destructor cancels too.

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class SshSession;

class SshTunnel {
public:
    explicit SshTunnel(std::shared_ptr<SshSession> session);
    ~SshTunnel();
    SshTunnel(const SshTunnel &) = delete;
    SshTunnel &operator=(const SshTunnel &) = delete;

    /// Listens on 127.0.0.1 at preferredPort, or at a free port when that one
    /// is taken (read localPort()), and starts relaying to remoteHost:remotePort.
    /// The listener is up when this returns true; false with errorMessage().
    bool start(int preferredPort, const QString &remoteHost, int remotePort);
    /// Stops relaying: closes the listener and every forwarded connection and
    /// joins the relay thread. Harmless when not running.
    void cancel();
    bool isRunning() const { return m_running.load(); }

    static QString localAddress() { return QStringLiteral("127.0.0.1"); }
    int localPort() const { return m_localPort; }

    /// Why starting failed, or why the server last refused to forward a
    /// connection; empty when nothing went wrong.
    QString errorMessage() const;
    /// Connections accepted on the local port so far.
    int connectionsAccepted() const { return m_accepted.load(); }

private:
    void relay();
    void setError(const QString &message);

    std::shared_ptr<SshSession> m_session;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    int m_localPort = 0;
    QString m_remoteHost;
    int m_remotePort = 0;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_cancelled{false};
    std::atomic<int> m_accepted{0};
    mutable std::mutex m_errorMutex;
    QString m_error;
};
