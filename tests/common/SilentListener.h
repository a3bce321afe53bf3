#pragma once
// A socket listening on 127.0.0.1 (port 0: any free one) that never accepts or
// answers. The kernel still completes TCP handshakes into its backlog, so a
// client gets as far as waiting for the server's first word: what a hung server
// looks like, for checking that every wait has a limit.

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class SilentListener {
public:
    explicit SilentListener(int wanted = 0, in_addr_t address = htonl(INADDR_LOOPBACK))
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = address;
        a.sin_port = htons(quint16(wanted));
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_fd, 8) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~SilentListener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;

    bool ok() const { return m_fd >= 0; }
    int port() const { return m_port; }
    /// Connections waiting in the backlog (accepted here, then closed).
    int pending() const
    {
        int n = 0;
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0)
                return n;
            const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                return n;
            ::close(c);
            ++n;
        }
    }

private:
    int m_fd = -1;
    int m_port = 0;
};
