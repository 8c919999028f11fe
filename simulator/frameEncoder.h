#pragma once
// The binary frame of the data stream: a 20-byte header (the sync pattern
// 05 05 05 05 0A 0A 0A 0A, then three big-endian 32-bit words: a counter, the
// payload length in bytes and a millisecond timestamp) followed by the payload
// of big-endian 32-bit samples. Tests use these helpers to build frames of their
// own and to read back what the simulator sent.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovrasim {

inline constexpr std::array<unsigned char, 8> kSyncPattern = {0x05, 0x05, 0x05, 0x05, 0x0A, 0x0A, 0x0A, 0x0A};
inline constexpr std::size_t kFrameHeaderBytes = 20;
// The largest frame a receiver's work arrays hold: 32768 sample pairs per half.
inline constexpr std::size_t kMaxPairsPerHalf = 32768;

struct FrameHeader {
    std::int32_t counter = 0;       // the instrument's own frame number
    std::int32_t payloadBytes = 0;  // may be set negative to build a bad header
    std::uint32_t timestamp = 0;    // milliseconds
};

std::string encodeFrameHeader(const FrameHeader& header);
// Each word big-endian, one after another.
std::string encodeWords(const std::vector<std::int32_t>& words);
// Header (with payloadBytes set from the words) followed by the payload.
std::string encodeFrame(std::int32_t counter, std::uint32_t timestamp, const std::vector<std::int32_t>& payloadWords);

// Lays out an interferogram of 2q points (forward half, then reverse half), given
// as its two channels, as the 4q payload words: point i < q at words 2i, 2i + 1;
// point q + i at words 4q - 2 - 2i, 4q - 1 - 2i (the reverse half back to front).
// q is half the shorter channel's length; an odd last point is left out.
std::vector<std::int32_t> arrangePayload(const std::vector<std::int32_t>& firstChannel,
                                         const std::vector<std::int32_t>& secondChannel);

// Reads a header back: false when fewer than 20 bytes are given or they do not
// start with the sync pattern.
bool decodeFrameHeader(std::string_view bytes, FrameHeader& header);
// Big-endian words back to numbers; a trailing partial word is ignored.
std::vector<std::int32_t> decodeWords(std::string_view bytes);

}  // namespace kovrasim
