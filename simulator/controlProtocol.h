#pragma once
// The simulator program's control channel: a line protocol on loopback through
// which a client that cannot run the simulator in its own process (the Windows
// tests under Wine) makes simulators, sets their behaviour and reads what they
// recorded. Each control connection owns one simulator, which goes when the
// connection closes.
//
// A request is one line: a verb and its words, separated by single spaces. The
// answer is one line: "ok" and its words, or "error" and a text. Byte strings
// travel as tokens (see encodeToken), a behaviour as one token of its own words.
//
//   behaviour B              -> ok                 the behaviour from now on
//   start HOST PORT          -> ok PORT | error T  listen (PORT 0: ephemeral)
//   stop                     -> ok
//   start-error              -> ok T
//   received                 -> ok BYTES
//   received-per-connection  -> ok N BYTES...
//   connections              -> ok N
//   commands                 -> ok N TEXT...
//   clear                    -> ok                 clearReceived()
//   wait-received MS BYTES   -> ok 1 | ok 0
//   wait-connections N MS    -> ok 1 | ok 0
//   wait-command MS TEXT     -> ok 1 | ok 0
//   reset                    -> ok                 a fresh, stopped simulator
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instrumentSimulator.h"

namespace kovrasim::control {

// The environment variable through which a test process learns the control
// address ("127.0.0.1:PORT").
inline constexpr const char* kAddressVariable = "KOVRA_SIMULATOR_CONTROL";
// The longest request or answer line; a longer one ends the connection.
inline constexpr std::size_t kMaxLineBytes = 64u << 20;
// The longest wait a request may ask for.
inline constexpr int kMaxWaitMs = 60000;

// A byte string as one word: printable ASCII except space and "%-,;=" as it
// is, every other byte as %XX; the empty string as "-".
std::string encodeToken(std::string_view bytes);
std::optional<std::string> decodeToken(std::string_view token);

// A behaviour as key=value words joined by commas, every field included.
std::string encodeBehaviour(const Behaviour& behaviour);
// Fields that are not named keep their default. nullopt for an unknown key or
// a bad value.
std::optional<Behaviour> decodeBehaviour(std::string_view text);

// The words of a line, split at single spaces.
std::vector<std::string_view> splitWords(std::string_view line);

}  // namespace kovrasim::control
