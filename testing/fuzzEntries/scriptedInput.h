#pragma once
// How a fuzz input becomes an instrument script for the scripted peer, and
// back: the fuzzers and the corpus recorder share this one format.
//
//   byte 0        options, read by each target in its own way
//   byte 1        n, the count of read-size codes that follow
//   bytes 2..n+1  read-size codes, used in turn, over and over
//   the rest      the instrument's bytes
//
// The codes cut the instrument's bytes into the chunks that the library's
// reads see:
//   0            one silence (a read finds nothing; the next wait times out)
//   1..250       a chunk of that many bytes
//   251..254     a chunk of 300, 600, 1000 or 1500 bytes (more than one read
//                of the acquisition loop takes at once)
//   255          the bytes behind wait for the library's next command
// Without codes, or when a whole round of them takes no byte, the rest is one
// chunk. Silences are capped at maxScriptSilences per input, so that no input
// makes a run wait out more than a few dead-man times.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovratest {
class ScriptedSocketPort;
}

namespace kovrafuzz {

inline constexpr std::uint8_t silenceCode = 0;
inline constexpr std::uint8_t awaitCommandCode = 255;
inline constexpr int maxScriptSilences = 8192;

struct ScriptedInput {
    std::uint8_t options = 0;
    std::vector<std::uint8_t> sizeCodes;
    std::string_view stream;
};

ScriptedInput parseScriptedInput(const std::uint8_t* data, std::size_t size);
std::string encodeScriptedInput(std::uint8_t options, const std::vector<std::uint8_t>& sizeCodes,
                                std::string_view stream);

// The size code for a chunk of count bytes (count >= 1): exact up to 250, else
// the largest of the long chunks that does not exceed it.
std::uint8_t sizeCodeFor(std::size_t count);
// The bytes a code takes: 0 for a silence or a wait for a command.
std::size_t chunkBytesFor(std::uint8_t code);

// Appends the input's stream to the script. sendsSoFar is the count of
// commands that the library will have sent when the stream begins; each
// awaitCommandCode makes the bytes behind it wait for one more.
void appendToScript(const ScriptedInput& input, kovratest::ScriptedSocketPort& port, int sendsSoFar);

}  // namespace kovrafuzz
