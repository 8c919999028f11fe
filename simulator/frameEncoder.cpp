/*
 * Converts frames between numbers and wire bytes, in both directions. Encoding builds a header and
 * appends the payload words, all through one big-endian writer; decoding goes through the matching
 * reader, so the result does not depend on the host's byte order. The functions keep no state, and
 * arrangePayload only orders samples, so its result still has to go through encodeFrame or
 * encodeWords.
 */
#include "frameEncoder.h"

#include <algorithm>

namespace kovrasim {
namespace {

void appendBigEndian(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value >> 24));
    out.push_back(static_cast<char>(value >> 16));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

// The caller ensures that offset + 4 bytes exist. The step through unsigned char stops a byte such
// as 0xFF from being sign-extended over its neighbours.
std::uint32_t readBigEndian(std::string_view bytes, std::size_t offset) {
    auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i]));
    };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

}  // namespace

// The length is written as given, so -16 goes out as FF FF FF F0.
std::string encodeFrameHeader(const FrameHeader& header) {
    std::string out(kSyncPattern.begin(), kSyncPattern.end());
    appendBigEndian(out, static_cast<std::uint32_t>(header.counter));
    appendBigEndian(out, static_cast<std::uint32_t>(header.payloadBytes));
    appendBigEndian(out, header.timestamp);
    return out;
}

std::string encodeWords(const std::vector<std::int32_t>& words) {
    std::string out;
    out.reserve(words.size() * 4);
    for (std::int32_t word : words) appendBigEndian(out, static_cast<std::uint32_t>(word));
    return out;
}

std::string encodeFrame(std::int32_t counter, std::uint32_t timestamp, const std::vector<std::int32_t>& payloadWords) {
    FrameHeader header{counter, static_cast<std::int32_t>(payloadWords.size() * 4), timestamp};
    return encodeFrameHeader(header) + encodeWords(payloadWords);
}

// With channels 1 2 3 4 and 5 6 7 8, q is 2 and the words are 1 5 2 6 4 8 3 7: the second half
// runs backwards, but each pair keeps its channel order. Fewer than two points give no words.
std::vector<std::int32_t> arrangePayload(const std::vector<std::int32_t>& firstChannel,
                                         const std::vector<std::int32_t>& secondChannel) {
    std::size_t q = std::min(firstChannel.size(), secondChannel.size()) / 2;
    std::vector<std::int32_t> words(4 * q);
    for (std::size_t i = 0; i < q; ++i) {
        words[2 * i] = firstChannel[i];
        words[2 * i + 1] = secondChannel[i];
        words[4 * q - 2 - 2 * i] = firstChannel[q + i];
        words[4 * q - 1 - 2 * i] = secondChannel[q + i];
    }
    return words;
}

bool decodeFrameHeader(std::string_view bytes, FrameHeader& header) {
    // Must come before the comparison and the reads, which assume 20 bytes. On either failure
    // header is left untouched.
    if (bytes.size() < kFrameHeaderBytes) return false;
    if (!std::equal(kSyncPattern.begin(), kSyncPattern.end(), bytes.begin(),
                    [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }))
        return false;
    header.counter = static_cast<std::int32_t>(readBigEndian(bytes, 8));
    header.payloadBytes = static_cast<std::int32_t>(readBigEndian(bytes, 12));
    header.timestamp = readBigEndian(bytes, 16);
    return true;
}

std::vector<std::int32_t> decodeWords(std::string_view bytes) {
    std::vector<std::int32_t> words(bytes.size() / 4);
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::int32_t>(readBigEndian(bytes, 4 * i));
    return words;
}

}  // namespace kovrasim
