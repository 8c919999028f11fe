#pragma once
// The instrument's texts: the greeting of a new connection and the answers to
// the commands that await "OK".
#include <chrono>
#include <string>
#include <vector>

#include "commandParser.h"
#include "instrumentSimulator.h"

namespace kovrasim {

struct TextPiece {
    std::chrono::milliseconds delay{};  // after the previous piece
    std::string text;
};

// The pause inside a split greeting.
inline constexpr std::chrono::milliseconds kSplitGreetingPause{100};

std::vector<TextPiece> greetingPieces(Greeting greeting);

// The answer to a command that awaits "OK" (valves, savesafe, input N, sample
// NAME, and any command the instrument does not know); empty when it stays
// silent.
std::string replyTo(const Command& command, const Behaviour& behaviour);

}  // namespace kovrasim
