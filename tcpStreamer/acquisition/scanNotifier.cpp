// Scan notifiers: "s_<number>\r\n" lines that the instrument sends between
// frames, one per completed scan. Several may wait in the buffer; the newest
// complete one gives the scan count.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "acquisition/frameFormat.h"
#include "diagnostics/log.h"

namespace kovra {
namespace {

constexpr unsigned char notifierMark[2] = {'s', '_'};

// Offset of the next "s_" in [from, end), or end.
std::uint32_t findMark(const unsigned char* text, std::uint32_t from, std::uint32_t end) {
    while (from + 1 < end) {
        const void* hit = std::memchr(text + from, notifierMark[0], end - 1 - from);
        if (hit == nullptr) {
            return end;
        }
        const auto at = static_cast<std::uint32_t>(static_cast<const unsigned char*>(hit) - text);
        if (text[at + 1] == notifierMark[1]) {
            return at;
        }
        from = at + 1;
    }
    return end;
}

// The white space that "%d" skips before a number: blanks, tabs and line ends
// of every kind (a stray line end between the mark and the number too).
bool isWhiteSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

enum class ParseEnd { complete, settled, needsMore };

// Parses a notifier on from where its parse stands: settled when a byte before
// end rules it out for good, needsMore when end came first (more bytes may
// still complete it). The same notifiers as a parse of the whole text, with
// the same number; it only never looks at a byte twice.
ParseEnd parseOn(const unsigned char* text, std::uint32_t end, StreamSearch::PendingNotifier& parse,
                 std::int32_t& number, std::uint32_t& lineFeed) {
    constexpr std::int64_t magnitudeCap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    if (!parse.signRead) {
        while (parse.at < end && isWhiteSpace(text[parse.at])) {
            ++parse.at;
        }
        if (parse.at >= end) {
            return ParseEnd::needsMore;
        }
        if (text[parse.at] == '+' || text[parse.at] == '-') {
            parse.negative = text[parse.at] == '-';
            ++parse.at;
        }
        parse.signRead = true;
    }
    while (parse.at < end && text[parse.at] >= '0' && text[parse.at] <= '9') {
        parse.magnitude = parse.magnitude * 10 + (text[parse.at] - '0');
        if (parse.magnitude > magnitudeCap) {
            parse.magnitude = magnitudeCap;
        }
        parse.anyDigit = true;
        ++parse.at;
    }
    if (parse.at == end) {
        return ParseEnd::needsMore;
    }
    if (!parse.anyDigit || text[parse.at] != '\r') {
        return ParseEnd::settled;
    }
    if (end - parse.at < 2) {
        return ParseEnd::needsMore;
    }
    if (text[parse.at + 1] != '\n') {
        return ParseEnd::settled;
    }
    std::int64_t value = parse.negative ? -parse.magnitude : parse.magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        value = std::numeric_limits<std::int32_t>::max();
    }
    number = static_cast<std::int32_t>(value);
    lineFeed = parse.at + 1;
    return ParseEnd::complete;
}

}  // namespace

ScanNotifierResult StreamSearch::findScanNotifiers(unsigned char* buffer, std::uint32_t validBytes) {
    ScanNotifierResult result;
    if (buffer == nullptr || validBytes == 0) {
        return result;
    }
    if (validBytes < zeroSearched_) {
        restart();  // fewer bytes than before: nothing settled holds
    }
    if (!zeroFound_ && validBytes > zeroSearched_) {
        const void* zero = std::memchr(buffer + zeroSearched_, 0, validBytes - zeroSearched_);
        if (zero != nullptr) {
            zeroFound_ = true;
            zeroAt_ = static_cast<std::uint32_t>(static_cast<const unsigned char*>(zero) - buffer);
        }
        zeroSearched_ = validBytes;
    }
    const std::uint32_t textEnd = zeroFound_ ? zeroAt_ : validBytes;

    // Only new text can settle a notifier or complete one.
    bool counted = false;
    std::int32_t countedNumber = 0;
    std::uint32_t countedLineFeed = 0;
    bool afterCountedKnown = false;  // the first "s_" behind the counted notifier
    std::uint32_t afterCounted = 0;
    if (textEnd != textSearched_) {
        textSearched_ = textEnd;
        // Parses the notifier; returns where the search for the next "s_" goes on.
        auto settle = [&](PendingNotifier parse) {
            std::int32_t number = 0;
            std::uint32_t lineFeed = 0;
            const ParseEnd end = parseOn(buffer, textEnd, parse, number, lineFeed);
            pending_ = end == ParseEnd::needsMore;
            if (end == ParseEnd::complete) {
                counted = true;
                countedNumber = number;
                countedLineFeed = lineFeed;
                afterCountedKnown = false;
                return lineFeed + 1;
            }
            if (counted && !afterCountedKnown) {
                afterCountedKnown = true;
                afterCounted = parse.mark;
            }
            if (pending_) {
                pendingNotifier_ = parse;
                return textEnd;
            }
            return parse.at;  // that byte may itself begin the next "s_"
        };
        std::uint32_t from = markFrom_;
        if (pending_) {
            from = settle(pendingNotifier_);
        }
        while (!pending_) {
            const std::uint32_t mark = findMark(buffer, from, textEnd);
            if (mark == textEnd) {
                break;
            }
            if (!firstMarkKnown_) {
                firstMarkKnown_ = true;
                firstMark_ = mark;
            }
            PendingNotifier parse;
            parse.mark = mark;
            parse.at = mark + 2;
            from = settle(parse);
        }
        // The search stops one byte short of the text end: an 's' there may
        // still be followed by '_'.
        markFrom_ = std::max(from, textEnd - 1);
    }

    if (firstMarkKnown_) {
        logMessageW(L"KovraStreamer: found scan notifier");
    }
    if (!counted) {
        return result;
    }
    logMessageW(L"KovraStreamer: scan %d: setting scanComplete event", countedNumber);
    std::memset(buffer + firstMark_, '-', countedLineFeed + 1 - firstMark_);
    firstMarkKnown_ = afterCountedKnown;
    firstMark_ = afterCounted;
    result.counted = true;
    result.scanNumber = countedNumber;
    return result;
}

}  // namespace kovra
