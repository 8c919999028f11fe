#include "controlServer.h"

#include <poll.h>

#include <functional>
#include <memory>
#include <string_view>

#include "controlProtocol.h"
#include "controlSession.h"
#include "listeningServer.h"
#include "posixSocket.h"

namespace kovrasim::control {
namespace {

// Longest a connection's thread sleeps in one poll: the bound on how late it
// sees a stop.
constexpr int kPollCapMs = 20;

// Sends all of bytes; false when the peer is gone or the server stops.
bool sendAll(int fd, std::string_view bytes, const ListeningServer& server) {
    while (!bytes.empty()) {
        const long sent = sendSome(fd, bytes.data(), bytes.size());
        if (sent == kFailed) return false;
        if (sent == kWouldBlock) {
            if (server.stopRequested()) return false;
            waitReady(fd, POLLOUT, kPollCapMs);
            continue;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Serves one control connection until it closes, breaks the protocol's line
// limit, or the server stops.
void serve(Descriptor connection, const Behaviour& initial, const ListeningServer& server) {
    ControlSession session(initial);
    std::string pending;
    char buffer[16384];
    while (!server.stopRequested()) {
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
            if (!sendAll(connection.get(), answer, server)) return;
        }
        if (pending.size() > kMaxLineBytes) return;
    }
}

}  // namespace

struct ControlServer::State {
    explicit State(Behaviour behaviour) : initial(std::move(behaviour)) {}

    ListeningServer::ConnectionWork serving(Descriptor connection) {
        // The work must be copyable, and a descriptor is not.
        auto owned = std::make_shared<Descriptor>(std::move(connection));
        return [this, owned] { serve(std::move(*owned), initial, listening); };
    }

    const Behaviour initial;
    ListeningServer listening;  // last: its threads stop before the rest goes
};

ControlServer::ControlServer(Behaviour initial) : state_(std::make_unique<State>(std::move(initial))) {}

ControlServer::~ControlServer() { stop(); }

bool ControlServer::start(const std::string& host, std::uint16_t port) {
    return state_->listening.start(host, port, std::bind_front(&State::serving, state_.get()));
}

void ControlServer::stop() { state_->listening.stop(); }

std::string ControlServer::startError() const { return state_->listening.startError(); }

std::uint16_t ControlServer::port() const { return state_->listening.port(); }

std::string ControlServer::address() const { return state_->listening.address(); }

}  // namespace kovrasim::control
