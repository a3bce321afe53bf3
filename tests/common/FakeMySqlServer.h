#pragma once
// A stand-in MySQL server on 127.0.0.1 that only logs in: it greets with a
// login method of its choosing, may ask for another one afterwards (as a
// hostile server or anyone answering at a server's address can), keeps every
// byte the client sends and then refuses the login. Free of any test
// framework: GoogleTest and Qt Test programs both use it.

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace live {

class FakeMySqlServer {
public:
    /// greetingMethod: the login method named in the greeting. switchTo: the
    /// method asked for after the client's first answer, with its data (for
    /// "dialog" the question, whose first byte says that it asks for a password).
    FakeMySqlServer(QByteArray greetingMethod, std::optional<QByteArray> switchTo = std::nullopt,
                    QByteArray switchData = QByteArray(20, 'k'))
        : greeting_(std::move(greetingMethod)), switchTo_(std::move(switchTo)), switchData_(std::move(switchData))
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0
            || ::getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeMySqlServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listen_ >= 0)
            ::close(listen_);
    }
    FakeMySqlServer(const FakeMySqlServer &) = delete;
    FakeMySqlServer &operator=(const FakeMySqlServer &) = delete;

    /// 0 when it could not listen.
    int port() const { return port_; }
    /// Every byte clients sent so far, all connections together.
    QByteArray received() const
    {
        std::lock_guard lock(mutex_);
        return received_;
    }
    int connections() const { return connections_.load(); }

private:
    static QByteArray packet(const QByteArray &payload, char sequence)
    {
        QByteArray p;
        const auto n = quint32(payload.size());
        p.append(char(n & 0xff)).append(char((n >> 8) & 0xff)).append(char((n >> 16) & 0xff)).append(sequence);
        return p + payload;
    }
    QByteArray greetingPacket() const
    {
        const QByteArray scramble = "abcdefghijklmnopqrst";
        // Long password, long flag, with database, 4.1 protocol, transactions,
        // secure connection, multi-results, login methods, long method data; no TLS.
        const quint32 caps = 0x1 | 0x4 | 0x8 | 0x200 | 0x2000 | 0x8000 | 0x20000 | 0x80000 | 0x200000;
        QByteArray g;
        g.append(char(10)).append("5.5.5-10.11.6-MariaDB-fake").append('\0');
        g.append("\x07\0\0\0", 4);                       // connection id
        g.append(scramble.left(8)).append('\0');
        g.append(char(caps & 0xff)).append(char((caps >> 8) & 0xff));
        g.append(char(45));                              // utf8mb4
        g.append("\x02\0", 2);                           // autocommit
        g.append(char((caps >> 16) & 0xff)).append(char((caps >> 24) & 0xff));
        g.append(char(21));
        g.append(QByteArray(10, '\0'));
        g.append(scramble.mid(8)).append('\0');
        g.append(greeting_).append('\0');
        return g;
    }
    // One packet's payload and sequence number, or nullopt when the client
    // closed or sent nothing for five seconds.
    std::optional<std::pair<QByteArray, char>> readPacket(int fd)
    {
        QByteArray header;
        if (!readExactly(fd, 4, header))
            return std::nullopt;
        const int n = uchar(header[0]) | (uchar(header[1]) << 8) | (uchar(header[2]) << 16);
        QByteArray body;
        if (!readExactly(fd, n, body))
            return std::nullopt;
        return std::make_pair(body, header[3]);
    }
    bool readExactly(int fd, int n, QByteArray &into)
    {
        while (into.size() < n) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return false;
            char buf[4096];
            const ssize_t got = ::recv(fd, buf, size_t(qMin<qsizetype>(sizeof buf, n - into.size())), 0);
            if (got <= 0)
                return false;
            into.append(buf, got);
            std::lock_guard lock(mutex_);
            received_.append(buf, got);
        }
        return true;
    }
    void serve()
    {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            ++connections_;
            talk(fd);
            ::close(fd);
        }
    }
    void talk(int fd)
    {
        const auto send = [fd](const QByteArray &bytes) {
            return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == ssize_t(bytes.size());
        };
        if (!send(packet(greetingPacket(), 0)))
            return;
        auto answer = readPacket(fd);
        if (!answer)
            return;
        char sequence = char(answer->second + 1);
        if (switchTo_) {
            if (!send(packet(QByteArray(1, char(0xfe)) + *switchTo_ + '\0' + switchData_, sequence)))
                return;
            answer = readPacket(fd);
            if (!answer)
                return;
            sequence = char(answer->second + 1);
        }
        send(packet(QByteArray("\xff\x15\x04#28000Access denied (fake server)"), sequence));
    }

    QByteArray greeting_;
    std::optional<QByteArray> switchTo_;
    QByteArray switchData_;
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    QByteArray received_;
};

} // namespace live
