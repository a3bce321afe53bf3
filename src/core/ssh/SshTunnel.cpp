/*
 * Sets up and tears down the listener and the thread that a Relay works with. start() opens the
 * listening socket and an eventfd, then launches relay(), which runs the Relay until cancel()
 * stops it or the SSH session ends. The thread uses the descriptors, but closing them is left to
 * cancel(), after the join. start() and cancel() must not overlap, as no lock guards the thread
 * object or the descriptors.
 */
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

SshTunnel::SshTunnel(std::shared_ptr<SshSession> session) : m_session(std::move(session)) {}

SshTunnel::~SshTunnel() { cancel(); }

QString SshTunnel::errorMessage() const
{
    std::lock_guard lock(m_errorMutex);
    return m_error;
}

void SshTunnel::setError(const QString &message)
{
    std::lock_guard lock(m_errorMutex);
    m_error = message;
}

bool SshTunnel::start(int preferredPort, const QString &remoteHost, int remotePort)
{
    // The thread and descriptors of an earlier run must be gone first: assigning to a joinable
    // std::thread ends the program.
    cancel();
    setError(QString());
    m_accepted = 0;
    m_remoteHost = remoteHost;
    m_remotePort = remotePort;
    if (!m_session || !m_session->isConnected()) {
        setError(QStringLiteral("The SSH session is not connected."));
        return false;
    }
    // Loopback only, whatever the settings say: nobody else may use the tunnel.
    // Binding and listening are one try: with SO_REUSEADDR two programs can
    // both bind the usual port, and only the second one's listen then fails.
    auto listenOn = [this](int port) {
        m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listenFd < 0)
            return false;
        const int one = 1;
        ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(port));
        if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(m_listenFd, 16) == 0)
            return true;
        // Kept across close(), so that start() can still report why bind or listen failed.
        const int error = errno;
        ::close(m_listenFd);
        m_listenFd = -1;
        errno = error;
        return false;
    };
    // When the usual port is taken, another program owns it: take a free one.
    if ((preferredPort <= 0 || preferredPort > 65535 || !listenOn(preferredPort)) && !listenOn(0)) {
        setError(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    // After listenOn(0) the system has picked the port, so the real number is read back from the
    // socket.
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        setError(QString::fromLocal8Bit(strerror(errno)));
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    m_localPort = ntohs(a.sin_port);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The cancel() at the top left this flag set; unless it is cleared before the thread starts,
    // the new relay would see itself cancelled.
    m_cancelled = false;
    m_running = true;
    try {
        m_thread = std::thread(&SshTunnel::relay, this);
    } catch (const std::system_error &e) {
        m_running = false;
        setError(QString::fromLocal8Bit(e.what()));
        ::close(m_listenFd);
        m_listenFd = -1;
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
        m_wakeFd = -1;
        return false;
    }
    return true;
}

void SshTunnel::cancel()
{
    // Set before the eventfd is written, so that a relay woken by the write finds the flag true.
    m_cancelled = true;
    if (m_wakeFd >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const auto n = ::write(m_wakeFd, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
        m_wakeFd = -1;
    }
    m_running = false;
}

void SshTunnel::relay()
{
    Relay relay(*m_session, {m_listenFd, m_wakeFd, m_localPort, m_remoteHost, m_remotePort}, m_accepted,
                [this](const QString &why) { setError(why); });
    // The listener is shut down afterwards, not closed: its number stays taken until cancel() has
    // joined this thread, so cancel() cannot close an unrelated descriptor.
    relay.run(m_cancelled);
    // Nobody may connect to a tunnel that no longer relays.
    if (m_listenFd >= 0) {
        ::shutdown(m_listenFd, SHUT_RDWR);
    }
    m_running = false;
}
