/*
 * Runs the simulated instrument behind a listening socket and keeps what its connections send, so
 * that tests can read it or wait for it. Each accepted connection gets an index and a Session,
 * which is given State as its SessionHost to read the behaviour and add records. The public
 * methods work on the same State from the caller's side, with one mutex between them and the
 * sessions. Each new record wakes the waiting calls, which then test their condition again.
 */
#include "instrumentSimulator.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "listeningServer.h"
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
            // The index must come from registerConnection, which made the slot; it is not checked
            // here. Both appends happen under one lock, so clearReceived cannot fall between them.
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
    void setSample(Sample sample) override {
        std::lock_guard lock(mutex);
        behaviour.stream.sample = sample;
    }
    bool stopRequested() const override { return listening.stopRequested(); }
    std::uint32_t clockMs() const override {
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin);
        // The cast keeps the low 32 bits, so the clock starts again from 0 after about 49.7 days.
        return static_cast<std::uint32_t>(elapsed.count());
    }

    ListeningServer::ConnectionWork serving(Descriptor connection);
    std::size_t registerConnection();

    template <typename Predicate>
    bool waitUntil(int timeoutMs, Predicate predicate) const {
        std::unique_lock lock(mutex);
        // The predicate is tested before any sleep, so a record already in counts, and a timeout
        // of zero or less is a plain check without waiting. It runs with mutex held: it has to
        // read the fields directly, as a call to received() or commands() would lock the same
        // mutex again.
        return changed.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)), predicate);
    }

    const Clock::time_point origin = Clock::now();

    // Everything below is guarded by mutex; changed signals every new record.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    Behaviour behaviour;
    std::string all;
    std::vector<std::string> perConnection;
    std::vector<std::string> commandLog;

    // With its own lock. Last: its sessions stop before the records go.
    ListeningServer listening;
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

ListeningServer::ConnectionWork InstrumentSimulator::State::serving(Descriptor connection) {
    // Numbered here, on the acceptor thread, so that the records keep the order
    // of acceptance. The work must be copyable, hence the shared session.
    auto session = std::make_shared<Session>(*this, std::move(connection), registerConnection());
    return [session] { session->run(); };
}

InstrumentSimulator::InstrumentSimulator(Behaviour behaviour) : state_(std::make_unique<State>(std::move(behaviour))) {}

InstrumentSimulator::~InstrumentSimulator() { stop(); }

bool InstrumentSimulator::start(const std::string& host, std::uint16_t port) {
    // The bound State pointer stays valid while connections are served, because State sits on the
    // heap and the destructor stops listening before freeing it.
    return state_->listening.start(host, port, std::bind_front(&State::serving, state_.get()));
}

void InstrumentSimulator::stop() { state_->listening.stop(); }

std::string InstrumentSimulator::startError() const { return state_->listening.startError(); }

std::uint16_t InstrumentSimulator::port() const { return state_->listening.port(); }

std::string InstrumentSimulator::address() const { return state_->listening.address(); }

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
    // Searches the bytes of all connections in order of arrival: a needle split over several reads
    // is found, but bytes from another connection in between break the match.
    return state_->waitUntil(timeoutMs, [&] { return state_->all.find(needle) != std::string::npos; });
}

bool InstrumentSimulator::waitForConnections(int n, int timeoutMs) const {
    return state_->waitUntil(timeoutMs, [&] { return static_cast<int>(state_->perConnection.size()) >= n; });
}

void InstrumentSimulator::clearReceived() {
    std::lock_guard lock(state_->mutex);
    state_->all.clear();
    // The slots stay, emptied: running sessions still write by their index, and dropping the slots
    // would leave it out of range. The connection count therefore survives a clear.
    for (std::string& bytes : state_->perConnection) bytes.clear();
    state_->commandLog.clear();
}

std::vector<std::string> InstrumentSimulator::commands() const {
    std::lock_guard lock(state_->mutex);
    return state_->commandLog;
}

bool InstrumentSimulator::waitForCommand(const std::string& text, int timeoutMs) const {
    // Needs a whole logged text to equal the given one, unlike the substring search in
    // waitForReceived.
    return state_->waitUntil(timeoutMs, [&] {
        return std::find(state_->commandLog.begin(), state_->commandLog.end(), text) != state_->commandLog.end();
    });
}

}  // namespace kovrasim
