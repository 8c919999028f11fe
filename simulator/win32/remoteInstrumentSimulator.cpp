// InstrumentSimulator for the Windows tests: the simulator itself is POSIX code
// and runs as the native program on the Linux side; each object here owns one
// control connection to it (see controlProtocol.h) and with it one simulator
// there. Its instrument listens on the Linux loopback, which is the loopback
// that the Windows programs under Wine reach.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "controlProtocol.h"
#include "instrumentSimulator.h"
#include "win32/controlConnection.h"

namespace kovrasim {

namespace {

// The longest piece of a wait that is asked of the simulator at once, so that
// other calls on the same object are not held up behind a long wait.
constexpr int kWaitSliceMs = 100;

struct Answer {
    bool ok = false;
    std::vector<std::string> words;  // after "ok" / "error"
};

Answer parseAnswer(const std::string& line) {
    Answer answer;
    const std::vector<std::string_view> words = control::splitWords(line);
    answer.ok = words.front() == "ok";
    answer.words.assign(words.begin() + 1, words.end());
    return answer;
}

int parseNumber(std::string_view text) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string decoded(std::string_view token) { return control::decodeToken(token).value_or(std::string()); }

}  // namespace

struct InstrumentSimulator::State {
    explicit State(Behaviour initial) : behaviour(std::move(initial)) {
        const char* address = std::getenv(control::kAddressVariable);
        if (address == nullptr || *address == '\0') {
            openError = std::string(control::kAddressVariable) +
                        " is not set: the Windows tests need the native simulator program's control channel";
            return;
        }
        if (!connection.open(address, openError)) return;
        exchange("behaviour " + control::encodeBehaviour(behaviour));
    }

    // The answer line; an empty "error" answer once the channel is broken.
    std::string exchange(const std::string& request) {
        std::lock_guard lock(mutex);
        return connection.exchange(request).value_or("error");
    }

    Answer ask(const std::string& request) { return parseAnswer(exchange(request)); }

    std::vector<std::string> list(const std::string& request) {
        const Answer answer = ask(request);
        std::vector<std::string> items;
        if (!answer.ok || answer.words.empty()) return items;
        for (std::size_t i = 1; i < answer.words.size(); ++i) items.push_back(decoded(answer.words[i]));
        return items;
    }

    // Asks in slices until the simulator says yes or the time is up.
    template <typename Request>
    bool waitInSlices(int timeoutMs, Request request) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            const int slice = static_cast<int>(std::clamp<long long>(left.count(), 0, kWaitSliceMs));
            const Answer answer = ask(request(slice));
            if (!answer.ok) return false;
            if (!answer.words.empty() && answer.words[0] == "1") return true;
            if (slice == 0) return false;
        }
    }

    std::mutex mutex;  // one exchange at a time on the connection
    control::ControlConnection connection;
    std::string openError;

    std::mutex fieldsMutex;  // the fields below
    Behaviour behaviour;
    std::string host;
    std::uint16_t port = 0;
    std::string lastStartError;
};

InstrumentSimulator::InstrumentSimulator(Behaviour behaviour) : state_(std::make_unique<State>(std::move(behaviour))) {}

InstrumentSimulator::~InstrumentSimulator() { stop(); }

bool InstrumentSimulator::start(const std::string& host, std::uint16_t port) {
    if (!state_->connection.isOpen()) {
        std::lock_guard lock(state_->fieldsMutex);
        state_->lastStartError = state_->openError.empty() ? "the control channel is closed" : state_->openError;
        return false;
    }
    const Answer answer = state_->ask("start " + host + " " + std::to_string(port));
    std::lock_guard lock(state_->fieldsMutex);
    if (!answer.ok || answer.words.empty()) {
        state_->lastStartError = answer.words.empty() ? "the control channel is closed" : decoded(answer.words[0]);
        return false;
    }
    state_->lastStartError.clear();
    state_->host = host;
    state_->port = static_cast<std::uint16_t>(parseNumber(answer.words[0]));
    return true;
}

std::string InstrumentSimulator::startError() const {
    std::lock_guard lock(state_->fieldsMutex);
    return state_->lastStartError;
}

void InstrumentSimulator::stop() {
    {
        std::lock_guard lock(state_->fieldsMutex);
        if (state_->port == 0) return;
        state_->port = 0;
    }
    state_->exchange("stop");
}

std::uint16_t InstrumentSimulator::port() const {
    std::lock_guard lock(state_->fieldsMutex);
    return state_->port;
}

std::string InstrumentSimulator::address() const {
    std::lock_guard lock(state_->fieldsMutex);
    return state_->host + ":" + std::to_string(state_->port);
}

void InstrumentSimulator::setBehaviour(const Behaviour& behaviour) {
    {
        std::lock_guard lock(state_->fieldsMutex);
        state_->behaviour = behaviour;
    }
    state_->exchange("behaviour " + control::encodeBehaviour(behaviour));
}

Behaviour InstrumentSimulator::behaviour() const {
    std::lock_guard lock(state_->fieldsMutex);
    return state_->behaviour;
}

std::string InstrumentSimulator::received() const {
    const Answer answer = state_->ask("received");
    return answer.ok && !answer.words.empty() ? decoded(answer.words[0]) : std::string();
}

std::vector<std::string> InstrumentSimulator::receivedPerConnection() const {
    return state_->list("received-per-connection");
}

int InstrumentSimulator::connectionCount() const {
    const Answer answer = state_->ask("connections");
    return answer.ok && !answer.words.empty() ? parseNumber(answer.words[0]) : 0;
}

bool InstrumentSimulator::waitForReceived(const std::string& needle, int timeoutMs) const {
    const std::string token = control::encodeToken(needle);
    return state_->waitInSlices(timeoutMs,
                                [&](int slice) { return "wait-received " + std::to_string(slice) + " " + token; });
}

bool InstrumentSimulator::waitForConnections(int n, int timeoutMs) const {
    return state_->waitInSlices(timeoutMs, [&](int slice) {
        return "wait-connections " + std::to_string(n) + " " + std::to_string(slice);
    });
}

void InstrumentSimulator::clearReceived() { state_->exchange("clear"); }

std::vector<std::string> InstrumentSimulator::commands() const { return state_->list("commands"); }

bool InstrumentSimulator::waitForCommand(const std::string& text, int timeoutMs) const {
    const std::string token = control::encodeToken(text);
    return state_->waitInSlices(timeoutMs,
                                [&](int slice) { return "wait-command " + std::to_string(slice) + " " + token; });
}

}  // namespace kovrasim
