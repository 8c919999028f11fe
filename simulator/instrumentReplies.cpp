/*
 * Chooses the texts the instrument sends from a Greeting, or from a command and the current
 * Behaviour, without keeping state. replyTo picks the outcome by the reply mode and puts the
 * input's value, if the command asks for one, before the closing OK or ERROR OK.
 */
#include "instrumentReplies.h"

namespace kovrasim {
namespace {

constexpr int kInputCount = 16;

bool canCarryOut(const Command& command) {
    switch (command.kind) {
        case CommandKind::valves:
        case CommandKind::savesafe:
        case CommandKind::sample: return true;
        // The kind is tested before the argument is read, so an input command has to arrive with
        // at least one.
        case CommandKind::input: return command.arguments[0] >= 1 && command.arguments[0] <= kInputCount;
        default: return false;
    }
}

std::string inputValueLine(const Command& command, const Behaviour& behaviour) {
    if (command.kind != CommandKind::input || !canCarryOut(command)) return {};
    if (!behaviour.inputReplyOverride.empty()) return behaviour.inputReplyOverride;
    // Inputs count from 1: with values 7, 8, 9, "input 3" gives index 2 and "9"; an input beyond
    // the list reads 0.
    std::size_t index = static_cast<std::size_t>(command.arguments[0] - 1);
    unsigned value = index < behaviour.inputValues.size() ? behaviour.inputValues[index] : 0;
    return std::to_string(value) + "\r\n";
}

}  // namespace

std::vector<TextPiece> greetingPieces(Greeting greeting) {
    switch (greeting) {
        case Greeting::ready: return {{{}, "ready\r\n"}};
        case Greeting::none: return {};
        case Greeting::wrong: return {{{}, "hello v0.9\r\n"}};
        case Greeting::split: return {{{}, "rea"}, {kSplitGreetingPause, "dy\r\n"}};
        case Greeting::prefixed: return {{{}, "Kovra FTIR fw 2.1 ready\r\n"}};
    }
    return {};
}

std::string replyTo(const Command& command, const Behaviour& behaviour) {
    switch (behaviour.reply) {
        case Reply::ok: return canCarryOut(command) ? inputValueLine(command, behaviour) + "OK\r\n" : "ERROR\r\n";
        case Reply::error: return "ERROR\r\n";
        case Reply::none: return {};
        case Reply::okAndError: return inputValueLine(command, behaviour) + "ERROR OK\r\n";
    }
    return {};
}

}  // namespace kovrasim
