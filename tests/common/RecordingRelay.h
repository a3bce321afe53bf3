#pragma once
// A relay on 127.0.0.1 between a client and a real server that keeps every
// byte crossing it, both ways: what anyone listening on the network would see.
// One connection at a time. Free of any test framework.

#include "tests/common/LoopbackListener.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace live {

class RecordingRelay {
public:
    explicit RecordingRelay(int targetPort) : target_(targetPort)
    {
        listen_ = listenOnLoopback(&port_);
        if (listen_ >= 0)
            thread_ = std::thread([this] { serve(); });
    }
    ~RecordingRelay()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listen_ >= 0)
            ::close(listen_);
    }
    RecordingRelay(const RecordingRelay &) = delete;
    RecordingRelay &operator=(const RecordingRelay &) = delete;

    int port() const { return port_; }
    /// Everything that crossed, both ways, all connections together.
    QByteArray wire() const
    {
        std::lock_guard lock(mutex_);
        return wire_;
    }

private:
    void serve()
    {
        while (!stop_) {
            const int client = nextClient(listen_);
            if (client < 0)
                continue;
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a = loopbackAddress(target_);
            if (::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
                pass(client, server);
            ::close(server);
            ::close(client);
        }
    }
    void pass(int client, int server)
    {
        char buf[16384];
        while (!stop_) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, 100) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t got = ::recv(p[i].fd, buf, sizeof buf, 0);
                if (got <= 0 || ::send(p[1 - i].fd, buf, size_t(got), MSG_NOSIGNAL) != got)
                    return;
                std::lock_guard lock(mutex_);
                wire_.append(buf, got);
            }
        }
    }

    int target_;
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    QByteArray wire_;
};

} // namespace live
