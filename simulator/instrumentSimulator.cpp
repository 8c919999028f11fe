#include "instrumentSimulator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <poll.h>
#include <system_error>
#include <thread>

#include "posixSocket.h"
#include "session.h"

namespace kovrasim {

struct InstrumentSimulator::State final : SessionHost {
    explicit State(Behaviour initial) : behaviour(std::move(initial)) {}

    // SessionHost
    Behaviour currentBehaviour() const override {
        std::lock_guard lock(mutex);
        return behaviour;
    }
    void recordReceived(std::size_t connection, std::string_view bytes) override {
        {
            std::lock_guard lock(mutex);
            all.append(bytes);
            perConnection[connection].append(bytes);
        }
        changed.notify_all();
    }
    void recordCommand(const std::string& text) override {
        {
            std::lock_guard lock(mutex);
            commandLog.push_back(text);
        }
        changed.notify_all();
    }
    bool stopRequested() const override { return stopping.load(); }
    std::uint32_t clockMs() const override {
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin);
        return static_cast<std::uint32_t>(elapsed.count());
    }

    void acceptLoop();
    std::size_t registerConnection();

    template <typename Predicate>
    bool waitUntil(int timeoutMs, Predicate predicate) const {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)), predicate);
    }

    const Clock::time_point origin = Clock::now();

    // start() and stop() take this one; sessions never do.
    std::mutex controlMutex;
    Descriptor listener;
    std::thread acceptor;
    std::atomic<bool> stopping{false};

    // Everything below is guarded by mutex; changed signals every new record.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    Behaviour behaviour;
    std::string host;
    std::uint16_t port = 0;
    std::string lastStartError;
    std::string all;
    std::vector<std::string> perConnection;
    std::vector<std::string> commandLog;
};

std::size_t InstrumentSimulator::State::registerConnection() {
    std::size_t index;
    {
        std::lock_guard lock(mutex);
        index = perConnection.size();
        perConnection.emplace_back();
    }
    changed.notify_all();
    return index;
}

void InstrumentSimulator::State::acceptLoop() {
    struct Served {
        std::unique_ptr<Session> session;
        std::thread thread;
    };
    std::list<Served> served;
    auto reapFinished = [&served] {
        for (auto it = served.begin(); it != served.end();) {
            if (it->session->finished()) {
                it->thread.join();
                it = served.erase(it);
            } else {
                ++it;
            }
        }
    };
    while (!stopping) {
        reapFinished();
        if (!(waitReady(listener.get(), POLLIN, Session::kPollCapMs) & POLLIN)) continue;
        Descriptor connection = acceptConnection(listener.get());
        if (!connection.valid()) {
            // Out of descriptors, or the peer gave up: do not spin on a listener
            // that stays readable.
            std::this_thread::sleep_for(std::chrono::milliseconds(Session::kPollCapMs));
            continue;
        }
        auto session = std::make_unique<Session>(*this, std::move(connection), registerConnection());
        try {
            Session* running = session.get();
            std::thread thread([running] { running->run(); });
            served.push_back({std::move(session), std::move(thread)});
        } catch (const std::system_error&) {
            // No thread for it: the connection closes with the session object.
        }
    }
    for (Served& entry : served) entry.thread.join();
}

InstrumentSimulator::InstrumentSimulator(Behaviour behaviour) : state_(std::make_unique<State>(std::move(behaviour))) {}

InstrumentSimulator::~InstrumentSimulator() { stop(); }

bool InstrumentSimulator::start(const std::string& host, std::uint16_t port) {
    std::lock_guard control(state_->controlMutex);
    if (state_->acceptor.joinable()) {
        std::lock_guard lock(state_->mutex);
        state_->lastStartError = "already listening";
        return false;
    }
    std::string error;
    Descriptor listener = listenTcp(host, port, error);
    std::lock_guard lock(state_->mutex);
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

void InstrumentSimulator::stop() {
    std::lock_guard control(state_->controlMutex);
    if (!state_->acceptor.joinable()) return;
    state_->stopping = true;
    state_->acceptor.join();  // it joins every session first
    state_->listener.close();
    std::lock_guard lock(state_->mutex);
    state_->port = 0;
}

std::string InstrumentSimulator::startError() const {
    std::lock_guard lock(state_->mutex);
    return state_->lastStartError;
}

std::uint16_t InstrumentSimulator::port() const {
    std::lock_guard lock(state_->mutex);
    return state_->port;
}

std::string InstrumentSimulator::address() const {
    std::lock_guard lock(state_->mutex);
    return state_->host + ":" + std::to_string(state_->port);
}

void InstrumentSimulator::setBehaviour(const Behaviour& behaviour) {
    std::lock_guard lock(state_->mutex);
    state_->behaviour = behaviour;
}

Behaviour InstrumentSimulator::behaviour() const { return state_->currentBehaviour(); }

std::string InstrumentSimulator::received() const {
    std::lock_guard lock(state_->mutex);
    return state_->all;
}

std::vector<std::string> InstrumentSimulator::receivedPerConnection() const {
    std::lock_guard lock(state_->mutex);
    return state_->perConnection;
}

int InstrumentSimulator::connectionCount() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(state_->perConnection.size());
}

bool InstrumentSimulator::waitForReceived(const std::string& needle, int timeoutMs) const {
    return state_->waitUntil(timeoutMs, [&] { return state_->all.find(needle) != std::string::npos; });
}

bool InstrumentSimulator::waitForConnections(int n, int timeoutMs) const {
    return state_->waitUntil(timeoutMs, [&] { return static_cast<int>(state_->perConnection.size()) >= n; });
}

void InstrumentSimulator::clearReceived() {
    std::lock_guard lock(state_->mutex);
    state_->all.clear();
    for (std::string& bytes : state_->perConnection) bytes.clear();
    state_->commandLog.clear();
}

std::vector<std::string> InstrumentSimulator::commands() const {
    std::lock_guard lock(state_->mutex);
    return state_->commandLog;
}

bool InstrumentSimulator::waitForCommand(const std::string& text, int timeoutMs) const {
    return state_->waitUntil(timeoutMs, [&] {
        return std::find(state_->commandLog.begin(), state_->commandLog.end(), text) != state_->commandLog.end();
    });
}

}  // namespace kovrasim
