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
    bool isRunning() const { return running_.load(); }

    static QString localAddress() { return QStringLiteral("127.0.0.1"); }
    int localPort() const { return localPort_; }

    /// Why starting failed, or why the server last refused to forward a
    /// connection; empty when nothing went wrong.
    QString errorMessage() const;
    /// Connections accepted on the local port so far.
    int connectionsAccepted() const { return accepted_.load(); }

private:
    void relay();
    void setError(const QString &message);

    std::shared_ptr<SshSession> session_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    int localPort_ = 0;
    QString remoteHost_;
    int remotePort_ = 0;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<int> accepted_{0};
    mutable std::mutex errorMutex_;
    QString error_;
};
