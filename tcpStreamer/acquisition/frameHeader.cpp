// Frame search and header decoding. A frame starts at an 8-byte sync pattern;
// its header is checked before any of its numbers is used, and a rejected one
// costs only its sync pattern: the search goes on right behind it, so a frame
// that follows is still found, and a length that a bad header claims is never
// trusted to skip bytes.
#include <cstdint>
#include <cstring>

#include "acquisition/frameFormat.h"
#include "acquisition/wordAccess.h"
#include "diagnostics/log.h"

namespace kovra {
namespace {

// First offset from <= o < limit at which the sync pattern starts, or limit. The caller
// guarantees that o + syncPatternBytes stays inside the valid bytes.
std::uint32_t findSyncPattern(const unsigned char* buffer, std::uint32_t from, std::uint32_t limit) {
    while (from < limit) {
        const void* hit = std::memchr(buffer + from, syncPattern[0], limit - from);
        if (hit == nullptr) {
            return limit;
        }
        const auto at = static_cast<std::uint32_t>(static_cast<const unsigned char*>(hit) - buffer);
        if (std::memcmp(buffer + at, syncPattern, syncPatternBytes) == 0) {
            return at;
        }
        from = at + 1;
    }
    return limit;
}

}  // namespace

FrameSearchResult findFrame(const unsigned char* buffer, std::uint32_t validBytes, std::uint32_t searchFrom) {
    FrameSearchResult result;
    if (buffer == nullptr || validBytes < frameHeaderBytes) {
        return result;
    }
    // Offsets below validBytes - 20: the whole header and at least one more byte.
    const std::uint32_t limit = validBytes - frameHeaderBytes;
    const std::uint32_t start = findSyncPattern(buffer, searchFrom, limit);
    if (start == limit) {
        return result;
    }
    logMessageW(L"KovraStreamer: header syncd at %d", static_cast<int>(start));

    const unsigned char* header = buffer + start;
    const auto firstWord = static_cast<std::int32_t>(wordAccess::loadBigEndian(header + 8));
    const auto payloadBytes = static_cast<std::int32_t>(wordAccess::loadBigEndian(header + 12));
    const std::uint32_t timestamp = wordAccess::loadBigEndian(header + 16);
    logMessageW(L"KovraStreamer: got header, looking for %d bytes", static_cast<int>(payloadBytes));

    result.frameStart = start;
    if (firstWord < 0 || payloadBytes < 0) {
        logMessageW(L"KovraStreamer: bad header");
        result.outcome = FrameSearch::badHeader;
        result.bytesToDrop = start + syncPatternBytes;
        return result;
    }
    if (payloadBytes > maxPayloadBytes) {
        logMessageW(L"KovraStreamer: payload too large %d", static_cast<int>(payloadBytes));
        result.outcome = FrameSearch::payloadTooLarge;
        result.bytesToDrop = start + syncPatternBytes;
        return result;
    }
    result.outcome = FrameSearch::frameFound;
    result.header.firstWord = firstWord;
    result.header.payloadBytes = payloadBytes;
    result.header.timestamp = timestamp;
    result.header.wordCount = static_cast<std::uint32_t>(payloadBytes) >> 2;
    return result;
}

FrameSearchResult StreamSearch::seekFrame(unsigned char* buffer, std::uint32_t& validBytes) {
    for (;;) {
        const FrameSearchResult result = findFrame(buffer, validBytes, syncFrom_);
        if (result.outcome == FrameSearch::noFrame) {
            // Every offset that findFrame looked at is settled: the bytes there
            // stay, and blanking writes '-', which starts no sync pattern.
            if (validBytes > frameHeaderBytes && validBytes - frameHeaderBytes > syncFrom_)
                syncFrom_ = validBytes - frameHeaderBytes;
            return result;
        }
        if (result.outcome == FrameSearch::frameFound) return result;
        validBytes = dropLeadingBytes(buffer, validBytes, result.bytesToDrop);
        // The bytes moved: nothing settled before holds for them.
        restart();
    }
}

std::uint32_t dropLeadingBytes(unsigned char* buffer, std::uint32_t validBytes, std::uint32_t count) {
    if (count >= validBytes) {
        return 0;
    }
    std::memmove(buffer, buffer + count, validBytes - count);
    return validBytes - count;
}

}  // namespace kovra
