#pragma once
// A TCP relay on the loopback that holds every byte for a fixed time in each
// direction before passing it on, as a link to a distant server would (its
// latency, not its bandwidth). The benchmarks and the tests put it between the
// program and a real server.

#include <atomic>
#include <thread>

class DelayRelay {
public:
    /// Forwards connections made to port() to 127.0.0.1:targetPort, each way
    /// `delayMs` later than the bytes arrive.
    DelayRelay(int targetPort, int delayMs);
    ~DelayRelay();
    DelayRelay(const DelayRelay &) = delete;
    DelayRelay &operator=(const DelayRelay &) = delete;

    /// Starts listening on a free loopback port; false when that fails.
    bool start();
    /// The port it listens on (0 before start()).
    int port() const { return m_port; }
    /// Stops listening and drops every connection.
    void stop();

private:
    void run();

    int m_targetPort;
    int m_delayMs;
    int m_listener = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
