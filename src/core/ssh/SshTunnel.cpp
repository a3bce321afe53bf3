#include "core/ssh/SshTunnel.h"

#include "core/ssh/Relay.h"
#include "core/ssh/SshSession.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <system_error>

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
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        setError(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Loopback only, whatever the settings say: nobody else may use the tunnel.
    auto bindTo = [this](int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(port));
        return ::bind(listenFd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    };
    // When the usual port is taken, another program owns it: take a free one.
    if ((preferredPort <= 0 || preferredPort > 65535 || !bindTo(preferredPort)) && !bindTo(0)) {
        setError(QString::fromLocal8Bit(strerror(errno)));
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::listen(listenFd_, 16) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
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
    Relay relay(*session_, {listenFd_, wakeFd_, localPort_, remoteHost_, remotePort_}, accepted_,
                [this](const QString &why) { setError(why); });
    relay.run(cancelled_);
    // Nobody may connect to a tunnel that no longer relays.
    if (listenFd_ >= 0) {
        ::shutdown(listenFd_, SHUT_RDWR);
    }
    running_ = false;
}
