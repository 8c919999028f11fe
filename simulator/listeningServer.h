#pragma once
// A loopback TCP listener with one acceptor thread that serves every accepted
// connection on a thread of its own. The instrument simulator and the control
// channel both listen this way and differ only in what a connection gets.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "posixSocket.h"

namespace kovrasim {

class ListeningServer {
public:
    // What a connection's own thread runs; it returns once the connection is
    // over or stopRequested() holds.
    using ConnectionWork = std::function<void()>;
    // Called on the acceptor thread, in order of acceptance, so that the owner
    // can number the connections as they came; it owns the connection from here.
    using OnConnection = std::function<ConnectionWork(Descriptor connection)>;

    ListeningServer() = default;
    ~ListeningServer();  // stops
    ListeningServer(const ListeningServer&) = delete;
    ListeningServer& operator=(const ListeningServer&) = delete;

    // Listens on host:port (port 0: an ephemeral port). false when it cannot,
    // with the reason in startError().
    bool start(const std::string& host, std::uint16_t port, OnConnection onConnection);
    // Joins the acceptor, which joins every connection's thread first.
    void stop();
    bool stopRequested() const { return stopping_.load(); }

    std::string startError() const;  // "" after a start that succeeded
    std::uint16_t port() const;      // 0 while not listening
    std::string address() const;     // "host:port"

private:
    void acceptLoop(const OnConnection& onConnection);

    std::mutex controlMutex_;  // start() and stop(); connections never take it
    Descriptor listener_;
    std::thread acceptor_;
    std::atomic<bool> stopping_{false};

    // A slow listen holds only controlMutex_, so readers of these never wait on it.
    mutable std::mutex mutex_;  // the fields below
    std::string host_;
    std::uint16_t port_ = 0;
    std::string lastStartError_;
};

}  // namespace kovrasim
