/*
 * Translates between fuzz input bytes and a scripted peer's chunks, silences and waits.
 * parseScriptedInput and encodeScriptedInput read and write the byte layout, sizeCodeFor and
 * chunkBytesFor convert between byte counts and codes, and appendToScript plays the codes over the
 * stream. The parsed stream is a view into the caller's data, which must outlive it.
 */
#include "scriptedInput.h"

#include <algorithm>
#include <array>

#include "scriptedSocketPort.h"

namespace kovrafuzz {

namespace {

constexpr std::uint8_t firstLongCode = 251;
constexpr std::array<std::size_t, 4> longChunkBytes = {300, 600, 1000, 1500};
constexpr std::size_t headerBytes = 2;

}  // namespace

ScriptedInput parseScriptedInput(const std::uint8_t* data, std::size_t size) {
    ScriptedInput input;
    if (size == 0) return input;
    input.options = data[0];
    if (size == 1) return input;
    // A count beyond the bytes present is cut to them: size 5 with data[1] = 9 gives 3 codes and
    // an empty stream.
    const std::size_t codes = std::min<std::size_t>(data[1], size - headerBytes);
    input.sizeCodes.assign(data + headerBytes, data + headerBytes + codes);
    const std::size_t streamAt = headerBytes + codes;
    input.stream = std::string_view(reinterpret_cast<const char*>(data) + streamAt, size - streamAt);
    return input;
}

std::string encodeScriptedInput(std::uint8_t options, const std::vector<std::uint8_t>& sizeCodes,
                                std::string_view stream) {
    std::string encoded;
    // The count has one byte, so codes past the 255th are dropped.
    const std::size_t codes = std::min<std::size_t>(sizeCodes.size(), 255);
    encoded.push_back(static_cast<char>(options));
    encoded.push_back(static_cast<char>(codes));
    for (std::size_t i = 0; i < codes; ++i) encoded.push_back(static_cast<char>(sizeCodes[i]));
    encoded.append(stream);
    return encoded;
}

std::uint8_t sizeCodeFor(std::size_t count) {
    if (count < firstLongCode) return static_cast<std::uint8_t>(std::max<std::size_t>(count, 1));
    std::uint8_t code = firstLongCode;
    for (std::size_t i = 1; i < longChunkBytes.size(); ++i)
        if (longChunkBytes[i] <= count) code = static_cast<std::uint8_t>(firstLongCode + i);
    return code;
}

std::size_t chunkBytesFor(std::uint8_t code) {
    // Code 255 must leave here, as 255 - 251 = 4 would index past the four long sizes.
    if (code == silenceCode || code == awaitCommandCode) return 0;
    return code < firstLongCode ? code : longChunkBytes[code - firstLongCode];
}

void appendToScript(const ScriptedInput& input, kovratest::ScriptedSocketPort& port, int sendsSoFar) {
    std::string_view rest = input.stream;
    int awaited = sendsSoFar;
    int silences = 0;
    std::size_t code = 0;
    // A whole round of codes without a chunk would never end: the rest then
    // arrives in one piece.
    std::size_t codesWithoutBytes = 0;
    while (!rest.empty()) {
        if (input.sizeCodes.empty() || codesWithoutBytes >= input.sizeCodes.size()) {
            port.chunk(rest);
            return;
        }
        const std::uint8_t next = input.sizeCodes[code];
        code = (code + 1) % input.sizeCodes.size();
        if (next == silenceCode) {
            // Silences past the cap add nothing to the script but still count toward the round.
            if (silences < maxScriptSilences) port.silence();
            ++silences;
            ++codesWithoutBytes;
            continue;
        }
        if (next == awaitCommandCode) {
            // A running total: with sendsSoFar 1, the first wait passes 2, the next 3.
            port.awaitSends(++awaited);
            ++codesWithoutBytes;
            continue;
        }
        const std::size_t taken = std::min(chunkBytesFor(next), rest.size());
        port.chunk(rest.substr(0, taken));
        rest.remove_prefix(taken);
        codesWithoutBytes = 0;
    }
}

}  // namespace kovrafuzz
