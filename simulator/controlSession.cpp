/*
 * Turns each request line into a call on the session's own simulator and one answer line. The line
 * is split into words, and a chain of tests matches the verb together with its argument count;
 * numbers and tokens are parsed before the simulator is touched, so a bad argument changes
 * nothing. Results and failures go back as encoded tokens, which keeps each answer on one line.
 * The simulator lives on between requests, so the order of requests matters until "reset" replaces
 * it.
 */
#include "controlSession.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "controlProtocol.h"

namespace kovrasim::control {
namespace {

// The whole text must be a number: "12x", "+5", an empty word or a value outside int gives
// nullopt.
std::optional<int> parseInt(std::string_view text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A negative time is refused, a long one is shortened: 90000 becomes 60000.
std::optional<int> waitTime(std::string_view text) {
    auto value = parseInt(text);
    if (!value || *value < 0) return std::nullopt;
    return std::min(*value, kMaxWaitMs);
}

std::string failure(std::string_view text) { return "error " + encodeToken(text); }

std::string flagAnswer(bool value) { return value ? "ok 1" : "ok 0"; }

// The count comes first and an empty item still takes a word, so positions hold: "stop" and "input
// 3" give "ok 2 stop input%203".
std::string listAnswer(const std::vector<std::string>& items) {
    std::string answer = "ok " + std::to_string(items.size());
    for (const std::string& item : items) answer += " " + encodeToken(item);
    return answer;
}

}  // namespace

ControlSession::ControlSession(Behaviour initial)
    : initial_(std::move(initial)), simulator_(std::make_unique<InstrumentSimulator>(initial_)) {}

std::string ControlSession::answer(std::string_view request) {
    const std::vector<std::string_view> words = splitWords(request);
    // Relies on splitWords giving at least one word, even for an empty line.
    const std::string_view verb = words.front();
    const std::size_t arguments = words.size() - 1;
    InstrumentSimulator& simulator = *simulator_;

    if (verb == "behaviour" && arguments == 1) {
        auto behaviour = decodeBehaviour(words[1]);
        if (!behaviour) return failure("bad behaviour");
        simulator.setBehaviour(*behaviour);
        return "ok";
    }
    if (verb == "start" && arguments == 2) {
        auto port = parseInt(words[2]);
        // Checked before the narrowing cast below, which would turn 65536 into 0, the ephemeral
        // port.
        if (!port || *port < 0 || *port > 65535) return failure("bad port");
        if (!simulator.start(std::string(words[1]), static_cast<std::uint16_t>(*port))) {
            return failure(simulator.startError());
        }
        return "ok " + std::to_string(simulator.port());
    }
    if (verb == "stop" && arguments == 0) {
        simulator.stop();
        return "ok";
    }
    if (verb == "start-error" && arguments == 0) return "ok " + encodeToken(simulator.startError());
    if (verb == "received" && arguments == 0) return "ok " + encodeToken(simulator.received());
    if (verb == "received-per-connection" && arguments == 0) return listAnswer(simulator.receivedPerConnection());
    if (verb == "connections" && arguments == 0) return "ok " + std::to_string(simulator.connectionCount());
    if (verb == "commands" && arguments == 0) return listAnswer(simulator.commands());
    if (verb == "clear" && arguments == 0) {
        simulator.clearReceived();
        return "ok";
    }
    if (verb == "wait-received" && arguments == 2) {
        auto timeout = waitTime(words[1]);
        auto needle = decodeToken(words[2]);
        if (!timeout || !needle) return failure("bad wait");
        return flagAnswer(simulator.waitForReceived(*needle, *timeout));
    }
    if (verb == "wait-connections" && arguments == 2) {
        auto count = parseInt(words[1]);
        auto timeout = waitTime(words[2]);
        // The count has no lower bound: zero or less is met at once.
        if (!count || !timeout) return failure("bad wait");
        return flagAnswer(simulator.waitForConnections(*count, *timeout));
    }
    if (verb == "wait-command" && arguments == 2) {
        auto timeout = waitTime(words[1]);
        auto text = decodeToken(words[2]);
        if (!timeout || !text) return failure("bad wait");
        return flagAnswer(simulator.waitForCommand(*text, *timeout));
    }
    if (verb == "reset" && arguments == 0) {
        // From here the local reference refers to a destroyed object, so this branch must not use
        // it. The new simulator takes initial_, not the behaviour last set.
        simulator_.reset();  // stops it first
        simulator_ = std::make_unique<InstrumentSimulator>(initial_);
        return "ok";
    }
    // A known verb with the wrong number of words also ends here. At most 64 bytes of the request
    // are echoed.
    return failure("unknown request: " + std::string(request.substr(0, 64)));
}

}  // namespace kovrasim::control
