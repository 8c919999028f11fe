// The notifier search over the whole text: every "s_" parsed from its start,
// the last complete one counted.
#include <cstdint>
#include <cstring>
#include <limits>

#include "acquisition/frameFormat.h"
#include "diagnostics/log.h"
#include "streamReferences.h"

namespace kovra::reference {
namespace {

// The offset of the first "s_" at or after from whose both bytes lie below
// end, or end.
std::uint32_t findMark(const unsigned char* text, std::uint32_t from, std::uint32_t end) {
    for (std::uint32_t at = from; at + 1 < end; ++at) {
        if (text[at] == 's' && text[at + 1] == '_') return at;
    }
    return end;
}

bool isWhiteSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

struct ParsedNotifier {
    bool complete = false;
    std::int32_t number = 0;
    std::uint32_t lineFeed = 0;  // offset of the notifier's '\n'
};

// Parses the notifier whose "s_" is at mark: optional white space, optional
// sign, digits, "\r\n", all before end. The magnitude is capped one above INT32_MAX while it is
// gathered, so the result saturates instead of overflowing.
ParsedNotifier parseNotifier(const unsigned char* text, std::uint32_t mark, std::uint32_t end) {
    constexpr std::int64_t magnitudeCap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    ParsedNotifier parsed;
    std::uint32_t at = mark + 2;
    while (at < end && isWhiteSpace(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < end && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const std::uint32_t firstDigit = at;
    std::int64_t magnitude = 0;
    while (at < end && text[at] >= '0' && text[at] <= '9') {
        magnitude = magnitude * 10 + (text[at] - '0');
        if (magnitude > magnitudeCap) {
            magnitude = magnitudeCap;
        }
        ++at;
    }
    if (at == firstDigit || end - at < 2 || text[at] != '\r' || text[at + 1] != '\n') {
        return parsed;
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        value = std::numeric_limits<std::int32_t>::max();
    }
    parsed.complete = true;
    parsed.number = static_cast<std::int32_t>(value);
    parsed.lineFeed = at + 1;
    return parsed;
}

}  // namespace

ScanNotifierResult findScanNotifiers(unsigned char* buffer, std::uint32_t validBytes) {
    ScanNotifierResult result;
    if (buffer == nullptr || validBytes == 0) {
        return result;
    }
    // The notifiers are text: a zero byte (of a frame, say) ends the search.
    const void* zero = std::memchr(buffer, 0, validBytes);
    const std::uint32_t textEnd =
        zero == nullptr ? validBytes : static_cast<std::uint32_t>(static_cast<const unsigned char*>(zero) - buffer);

    const std::uint32_t first = findMark(buffer, 0, textEnd);
    if (first == textEnd) {
        return result;
    }
    logMessageW(L"KovraStreamer: found scan notifier");

    ParsedNotifier counted;
    for (std::uint32_t mark = first; mark < textEnd; mark = findMark(buffer, mark + 2, textEnd)) {
        const ParsedNotifier parsed = parseNotifier(buffer, mark, textEnd);
        if (parsed.complete) {
            counted = parsed;
        }
    }
    if (!counted.complete) {
        return result;
    }
    logMessageW(L"KovraStreamer: scan %d: setting scanComplete event", counted.number);
    std::memset(buffer + first, '-', counted.lineFeed + 1 - first);
    result.counted = true;
    result.scanNumber = counted.number;
    return result;
}

}  // namespace kovra::reference
