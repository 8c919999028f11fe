#pragma once
// The instrument's data stream after "start": text scan notifiers ("s_%d\r\n")
// and binary frames mixed in one byte stream. These functions decode it over a
// byte buffer and a count of valid bytes at its start; they never read or write
// a byte at or beyond that count, whatever arrived. They touch no socket, no
// event and no streamer: the acquisition loop acts on their results (sets
// scanCount and the scanComplete event, copies the header fields, drops bytes).
//
// A frame: 20-byte header, then payloadBytes of payload, all big-endian.
//   0  8 bytes   sync pattern 05 05 05 05 0A 0A 0A 0A
//   8  int32     first header word (checked, otherwise unused)
//  12  int32     payloadBytes
//  16  uint32    timestamp, a free-running unsigned count
//  20  payload   wordCount = payloadBytes >> 2 signed 32-bit samples, in pairs
//                (first channel, second channel); the first q = wordCount >> 2
//                pairs are the forward half, the last q pairs the reverse half,
//                stored back to front.
//
// One pass of the loop while it looks for a header (StreamSearch, below):
//   ScanNotifierResult notifier = search.findScanNotifiers(buffer, validBytes);
//   if (notifier.counted) { scanCount = notifier.scanNumber; set scanComplete event; }
//   FrameSearchResult frame = search.seekFrame(buffer, validBytes);   // may drop bytes
//   if (frame.outcome == FrameSearch::frameFound) { frameStart = frame.frameStart; ... }
// and once validBytes >= frameEnd(frame), each half is swapped and split in one pass:
//   swapAndSplitForwardHalf(buffer + frame.frameStart + frameHeaderBytes, wordCount, ...);   ... combine ...
//   swapAndSplitReverseHalf(buffer + frame.frameStart + frameHeaderBytes, wordCount, ...);   ... combine ...
//   zeroUncoveredPoints(interferogram, wordCount);
// The tests hold these to plain whole-buffer references (testing/references/).
#include <cstddef>
#include <cstdint>

namespace kovra {

inline constexpr unsigned char syncPattern[8] = {0x05, 0x05, 0x05, 0x05, 0x0A, 0x0A, 0x0A, 0x0A};
inline constexpr std::uint32_t syncPatternBytes = 8;
inline constexpr std::uint32_t frameHeaderBytes = 20;
// The work arrays hold q = 32,768 pairs per half at most: 16 * q bytes.
inline constexpr std::int32_t maxPayloadBytes = 524288;
inline constexpr std::uint32_t maxPairsPerHalf = 32768;

// ---------------------------------------------------------------------------
// Scan notifiers

struct ScanNotifierResult {
    bool counted = false;         // a complete notifier was found (and blanked)
    std::int32_t scanNumber = 0;  // its number; valid only when counted
};

// ---------------------------------------------------------------------------
// Frames

enum class FrameSearch {
    noFrame,          // no sync pattern with a header and one more byte behind it
    frameFound,       // header accepted: frameStart and header are set
    badHeader,        // negative first word or payloadBytes: drop bytesToDrop bytes
    payloadTooLarge,  // payloadBytes > maxPayloadBytes: drop bytesToDrop bytes
};

// The numbers of an accepted header, in host order.
struct FrameHeader {
    std::int32_t firstWord = 0;
    std::int32_t payloadBytes = 0;  // 0 to maxPayloadBytes
    std::uint32_t timestamp = 0;    // all 32 bits of the word
    std::uint32_t wordCount = 0;    // payloadBytes >> 2
};

struct FrameSearchResult {
    FrameSearch outcome = FrameSearch::noFrame;
    std::uint32_t frameStart = 0;   // offset of the sync pattern; not for noFrame
    FrameHeader header{};           // only for frameFound; zero otherwise
    std::uint32_t bytesToDrop = 0;  // badHeader, payloadTooLarge: frameStart + 8
};

// Looks for the first sync pattern at an offset o < validBytes - 20 (a frame is
// recognised only once its header and one more byte have arrived; nothing is
// looked at below 20 valid bytes). Logs "KovraStreamer: header syncd at %d"
// and "KovraStreamer: got header, looking for %d bytes", then checks the
// header: a negative first word or payloadBytes logs "KovraStreamer: bad
// header"; a payload beyond maxPayloadBytes logs "KovraStreamer: payload too
// large %d" with its byte count. The timestamp never makes a header bad.
// A rejected header is never followed: the caller drops its sync pattern
// (bytesToDrop, everything up to the end of it) and searches on behind it.
// searchFrom: the caller knows that no sync pattern starts below it; the
// search begins there (offsets and log lines stay those of the whole buffer).
FrameSearchResult findFrame(const unsigned char* buffer, std::uint32_t validBytes, std::uint32_t searchFrom = 0);

// Moves the bytes behind the first count bytes to the start of buffer (the
// ranges may overlap) and returns the new count of valid bytes. A count beyond
// validBytes drops everything.
std::uint32_t dropLeadingBytes(unsigned char* buffer, std::uint32_t validBytes, std::uint32_t count);

// The notifier and frame search of the loop, as the bytes arrive. The loop
// searches after every read, over everything received so far; searching all of
// it again each time costs time in proportion to the square of what arrived,
// and bytes that never form a frame (noise, a flood of "s_" or of sync bytes)
// kept the time-critical worker busy for seconds per receive buffer. A
// StreamSearch remembers what its earlier searches settled and looks only at
// what is new; its results, log lines and blanking are exactly those of one
// search over all the valid bytes, as described at its methods.
//
// It holds while the bytes it has seen stay as they are, apart from its own
// blanking and dropping, and the valid count only grows. Whoever else drops or
// changes bytes (the loop dropping a frame, the overflow guard) calls restart().
class StreamSearch {
public:
    void restart() { *this = StreamSearch{}; }
    // Searches the text at the start of buffer for "s_": the text ends at the
    // first zero byte or at validBytes, whichever comes first. When any "s_" is
    // there it logs "KovraStreamer: found scan notifier".
    //
    // A notifier is complete when "s_", an optional sign, at least one digit and
    // "\r\n" have all arrived, with nothing between them. Of the complete
    // notifiers the last one counts: its number is returned, the line
    // "KovraStreamer: scan %d: setting scanComplete event" is logged, and every
    // byte from the first "s_" up to and including the counted notifier's line
    // feed is overwritten with '-', so it is never found again. Bytes behind that
    // line feed are left alone: an incomplete notifier waits there until it is
    // whole, and a stray "s_" never blanks the bytes of a frame behind it. Without
    // a complete notifier nothing is blanked.
    //
    // A number beyond the int range saturates to INT32_MAX or INT32_MIN (it is
    // parsed digit by digit, never overflowing).
    ScanNotifierResult findScanNotifiers(unsigned char* buffer, std::uint32_t validBytes);
    // findFrame, dropping each rejected header's bytes (validBytes shrinks) and
    // searching on in the same call, until a frame is accepted or none is left.
    // The outcome is frameFound or noFrame.
    FrameSearchResult seekFrame(unsigned char* buffer, std::uint32_t& validBytes);

    // Where a notifier's parse stands when its bytes ran out.
    struct PendingNotifier {
        std::uint32_t mark = 0;  // offset of its "s_"
        std::uint32_t at = 0;    // the next byte to parse
        bool signRead = false;   // the white space and the sign behind "s_" are behind at
        bool negative = false;
        bool anyDigit = false;
        std::int64_t magnitude = 0;
    };

private:
    // The text ends at its first zero byte: found at zeroAt_, or none in the
    // first zeroSearched_ bytes.
    std::uint32_t zeroSearched_ = 0;
    bool zeroFound_ = false;
    std::uint32_t zeroAt_ = 0;
    std::uint32_t textSearched_ = 0;  // the text end of the last search
    // The first "s_" in the text, which a counted notifier's blanking starts at.
    bool firstMarkKnown_ = false;
    std::uint32_t firstMark_ = 0;
    // Every "s_" below markFrom_ is settled: it can never complete. At most one
    // can still complete, the last one, whose bytes ran out.
    std::uint32_t markFrom_ = 0;
    bool pending_ = false;
    PendingNotifier pendingNotifier_{};
    // No sync pattern starts below syncFrom_.
    std::uint32_t syncFrom_ = 0;
};

// Offset just behind an accepted frame: the frame is complete once the valid
// bytes reach it. 64 bits wide, so no offset the caller passes can wrap.
inline std::uint64_t frameEnd(const FrameSearchResult& frame) {
    return std::uint64_t{frame.frameStart} + frameHeaderBytes + static_cast<std::uint32_t>(frame.header.payloadBytes);
}

// ---------------------------------------------------------------------------
// Payload

// Pairs per half and points of the interferogram for a payload of wordCount
// words.
inline constexpr std::uint32_t pairsPerHalf(std::uint32_t wordCount) { return wordCount >> 2; }
inline constexpr std::uint32_t interferogramPoints(std::uint32_t wordCount) { return wordCount >> 1; }

// The splits of the two halves straight from the network-order payload (as it
// arrived; any address will do): each word is turned into host order on its
// way into the channel arrays. The forward half: for i < q, evenSamples[i] =
// word 2i, oddSamples[i] = word 2i + 1. The reverse half, counted from the
// payload's end: evenSamples[i] = word wordCount - 2 - 2i, oddSamples[i] = word
// wordCount - 1 - 2i, so the last pair gives point q, pair q (with 4q words)
// point 2q - 1. Each writes q samples to each array (q is capped at
// maxPairsPerHalf, the arrays' size). The payload itself stays as it arrived.
// The arrays must not overlap the payload.
void swapAndSplitForwardHalf(const unsigned char* payload, std::uint32_t wordCount, std::int32_t* evenSamples,
                             std::int32_t* oddSamples);
void swapAndSplitReverseHalf(const unsigned char* payload, std::uint32_t wordCount, std::int32_t* evenSamples,
                             std::int32_t* oddSamples);

// A payload of 16q + 8 bytes reports 2q + 1 points, but its two halves cover
// only 2q: sets the points [2q, wordCount >> 1) to 0 so that none holds a
// value of an earlier frame. Call it once both halves are in interferogram.
void zeroUncoveredPoints(double* interferogram, std::uint32_t wordCount);

}  // namespace kovra
