#include "controlServer.h"

#include <poll.h>

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "controlProtocol.h"
#include "controlSession.h"
#include "posixSocket.h"

namespace kovrasim::control {
namespace {

// Longest a thread sleeps in one poll: the bound on how late it sees a stop.
constexpr int kPollCapMs = 20;

// Sends all of bytes; false when the peer is gone or the server stops.
bool sendAll(int fd, std::string_view bytes, const std::atomic<bool>& stopping) {
    while (!bytes.empty()) {
        const long sent = sendSome(fd, bytes.data(), bytes.size());
        if (sent == kFailed) return false;
        if (sent == kWouldBlock) {
            if (stopping) return false;
            waitReady(fd, POLLOUT, kPollCapMs);
            continue;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Serves one control connection until it closes, breaks the protocol's line
// limit, or the server stops.
void serve(Descriptor connection, const Behaviour& initial, const std::atomic<bool>& stopping) {
    ControlSession session(initial);
    std::string pending;
    char buffer[16384];
    while (!stopping) {
        if (!(waitReady(connection.get(), POLLIN, kPollCapMs) & (POLLIN | POLLHUP | POLLERR))) continue;
        const long got = receiveSome(connection.get(), buffer, sizeof buffer);
        if (got == kWouldBlock) continue;
        if (got <= 0) return;  // closed, or failed
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t lineEnd;
        while ((lineEnd = pending.find('\n')) != std::string::npos) {
            std::string_view line(pending.data(), lineEnd);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            const std::string answer = session.answer(line) + "\n";
            pending.erase(0, lineEnd + 1);
            if (!sendAll(connection.get(), answer, stopping)) return;
        }
        if (pending.size() > kMaxLineBytes) return;
    }
}

}  // namespace

struct ControlServer::State {
    explicit State(Behaviour behaviour) : initial(std::move(behaviour)) {}

    void acceptLoop();

    const Behaviour initial;
    std::mutex controlMutex;  // start() and stop()
    Descriptor listener;
    std::thread acceptor;
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;  // the fields below
    std::string host;
    std::uint16_t port = 0;
    std::string lastStartError;
};

void ControlServer::State::acceptLoop() {
    struct Served {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::list<Served> served;
    while (!stopping) {
        for (auto it = served.begin(); it != served.end();) {
            if (it->finished->load()) {
                it->thread.join();
                it = served.erase(it);
            } else {
                ++it;
            }
        }
        if (!(waitReady(listener.get(), POLLIN, kPollCapMs) & POLLIN)) continue;
        Descriptor connection = acceptConnection(listener.get());
        if (!connection.valid()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollCapMs));
            continue;
        }
        auto finished = std::make_shared<std::atomic<bool>>(false);
        try {
            std::thread thread([this, finished, connection = std::move(connection)]() mutable {
                serve(std::move(connection), initial, stopping);
                finished->store(true);
            });
            served.push_back({std::move(thread), std::move(finished)});
        } catch (const std::system_error&) {
            // No thread for it: the connection closed with the lambda.
        }
    }
    for (Served& entry : served) entry.thread.join();
}

ControlServer::ControlServer(Behaviour initial) : state_(std::make_unique<State>(std::move(initial))) {}

ControlServer::~ControlServer() { stop(); }

bool ControlServer::start(const std::string& host, std::uint16_t port) {
    std::lock_guard control(state_->controlMutex);
    std::lock_guard lock(state_->mutex);
    if (state_->acceptor.joinable()) {
        state_->lastStartError = "already listening";
        return false;
    }
    std::string error;
    Descriptor listener = listenTcp(host, port, error);
    state_->lastStartError = error;
    if (!listener.valid()) return false;
    state_->host = host;
    state_->port = localPort(listener.get());
    state_->listener = std::move(listener);
    state_->stopping = false;
    try {
        state_->acceptor = std::thread([state = state_.get()] { state->acceptLoop(); });
    } catch (const std::system_error& failure) {
        state_->listener.close();
        state_->port = 0;
        state_->lastStartError = failure.what();
        return false;
    }
    return true;
}

void ControlServer::stop() {
    std::lock_guard control(state_->controlMutex);
    if (!state_->acceptor.joinable()) return;
    state_->stopping = true;
    state_->acceptor.join();  // it joins every connection's thread first
    state_->listener.close();
    std::lock_guard lock(state_->mutex);
    state_->port = 0;
}

std::string ControlServer::startError() const {
    std::lock_guard lock(state_->mutex);
    return state_->lastStartError;
}

std::uint16_t ControlServer::port() const {
    std::lock_guard lock(state_->mutex);
    return state_->port;
}

std::string ControlServer::address() const {
    std::lock_guard lock(state_->mutex);
    return state_->host + ":" + std::to_string(state_->port);
}

}  // namespace kovrasim::control
