// The decoder over arbitrary received bytes, as the acquisition loop drives it
// while it looks for a header: notifiers, then the frame search; every frame
// that is complete is swapped, split and combined, then dropped, and the search
// goes on behind it. The bytes always sit in a buffer of exactly the valid
// count, so a read or write past them is a heap overflow for the sanitizer.
//
// The same bytes are then fed again as the loop receives them, in reads of
// sizes drawn from the input, to the loop's incremental search (StreamSearch),
// which must give after every read exactly what the whole-buffer search gives.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "acquisition/frameFormat.h"
#include "acquisition/interferogramProcessing.h"
#include "fuzzChecks.h"
#include "fuzzEntries.h"
#include "sharedProcessing.h"
#include "streamReferences.h"

namespace kovrafuzz {

namespace {

using Bytes = std::vector<unsigned char>;

// More frames than this in one input only repeat what the first ones showed.
constexpr int maxFramesPerInput = 64;
constexpr std::size_t maxInputBytes = 16u << 20;

void checkNotifierSearch(Bytes& bytes) {
    const auto valid = static_cast<std::uint32_t>(bytes.size());
    const Bytes before = bytes;
    const kovra::ScanNotifierResult found = kovra::reference::findScanNotifiers(bytes.data(), valid);

    const void* zero = before.empty() ? nullptr : std::memchr(before.data(), 0, before.size());
    const std::size_t textEnd = zero == nullptr
                                    ? before.size()
                                    : static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - before.data());
    bool blanked = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == before[i]) continue;
        expect(i < textEnd, "no byte changed behind the notifiers' text");
        expect(bytes[i] == '-', "notifier bytes blanked with '-'");
        blanked = true;
    }
    expect(blanked || !found.counted, "a counted notifier blanked");
    expect(found.counted || bytes == before, "nothing blanked without a counted notifier");
    // The newest complete notifier was counted and everything up to it
    // blanked: what stays behind it is never counted a second time.
    if (found.counted) {
        const Bytes blankedBytes = bytes;
        expect(!kovra::reference::findScanNotifiers(bytes.data(), valid).counted,
               "a blanked notifier never counted again");
        expect(bytes == blankedBytes, "a second search blanking nothing");
    }
}

void checkHeader(const Bytes& bytes, const kovra::FrameSearchResult& frame) {
    expect(std::uint64_t{frame.frameStart} + kovra::frameHeaderBytes < bytes.size(),
           "a frame's header and one more byte received");
    expect(std::memcmp(bytes.data() + frame.frameStart, kovra::syncPattern, kovra::syncPatternBytes) == 0,
           "a frame that starts with the sync pattern");
    expect(frame.header.payloadBytes >= 0 && frame.header.payloadBytes <= kovra::maxPayloadBytes,
           "an accepted payload length within the work arrays");
    expect(frame.header.wordCount == static_cast<std::uint32_t>(frame.header.payloadBytes) >> 2,
           "wordCount = payloadBytes / 4");
}

// findFrame on bytes that nothing has touched yet: whatever it says of the
// first sync pattern matches the bytes.
void checkFirstFrame(const Bytes& bytes) {
    const kovra::FrameSearchResult frame = kovra::findFrame(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    if (frame.outcome == kovra::FrameSearch::noFrame) return;
    expect(std::uint64_t{frame.frameStart} + kovra::frameHeaderBytes < bytes.size(), "a sync pattern inside the bytes");
    if (frame.outcome == kovra::FrameSearch::frameFound) {
        checkHeader(bytes, frame);
    } else {
        expect(frame.bytesToDrop == frame.frameStart + kovra::syncPatternBytes,
               "a rejected header costs its sync pattern only");
    }
}

// Swap, split and combine one complete frame, each array exactly as large as
// the frame needs. The loop's one-pass swap-and-split must give the same
// samples as the swap followed by the split.
void decodeFrame(unsigned char* payloadBytes, std::uint32_t wordCount) {
    const std::uint32_t q = kovra::pairsPerHalf(wordCount);
    const std::uint32_t points = kovra::interferogramPoints(wordCount);
    std::vector<std::int32_t> swappedEven[2] = {std::vector<std::int32_t>(q), std::vector<std::int32_t>(q)};
    std::vector<std::int32_t> swappedOdd[2] = {std::vector<std::int32_t>(q), std::vector<std::int32_t>(q)};
    kovra::swapAndSplitForwardHalf(payloadBytes, wordCount, swappedEven[0].data(), swappedOdd[0].data());
    kovra::swapAndSplitReverseHalf(payloadBytes, wordCount, swappedEven[1].data(), swappedOdd[1].data());

    unsigned char* payload = kovra::reference::swapToHostOrder(payloadBytes, wordCount);
    expect(payload == payloadBytes, "the payload swapped in place");
    std::vector<std::int32_t> even(q);
    std::vector<std::int32_t> odd(q);
    std::vector<double> half(q);
    std::vector<double> interferogram(points);

    kovra::reference::splitForwardHalf(payload, wordCount, even.data(), odd.data());
    expect(even == swappedEven[0] && odd == swappedOdd[0], "the forward half split the same in one pass");
    kovra::reference::combineChannels(even.data(), odd.data(), half.data(), static_cast<int>(q), 1, 1);
    std::copy(half.begin(), half.end(), interferogram.begin());
    kovra::reference::splitReverseHalf(payload, wordCount, even.data(), odd.data());
    expect(even == swappedEven[1] && odd == swappedOdd[1], "the reverse half split the same in one pass");
    kovra::reference::combineChannels(even.data(), odd.data(), half.data(), static_cast<int>(q), 1, 1);
    std::copy(half.begin(), half.end(), interferogram.begin() + q);
    kovra::zeroUncoveredPoints(interferogram.data(), wordCount);
    for (double value : interferogram) expect(std::isfinite(value), "a finite interferogram from integer samples");
}

// Read sizes from 1 to 300 bytes, drawn from the input itself so that a
// reproduced input reads the same way.
class ReadSizes {
public:
    ReadSizes(const std::uint8_t* data, std::size_t size) : state_(static_cast<std::uint32_t>(size) * 2654435761u) {
        for (std::size_t i = 0; i < size && i < 8; ++i) state_ = state_ * 31u + data[i];
    }
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return 1 + (state_ >> 8) % 300;
    }

private:
    std::uint32_t state_;
};

// Two copies of the receive buffer, each of exactly the input's size: one
// searched by a StreamSearch as the reads arrive, one by the whole-buffer
// functions. After every step both must hold the same bytes and results.
void checkIncrementalSearch(const std::uint8_t* data, std::size_t size) {
    Bytes incremental(size);
    Bytes whole(size);
    std::uint32_t valid = 0;
    std::size_t received = 0;
    std::uint64_t awaitedEnd = 0;  // a found frame's end while its payload is awaited
    bool awaiting = false;
    kovra::StreamSearch search;
    ReadSizes reads(data, size);
    int frames = 0;
    // The frame is complete: the loop drops it and searches afresh.
    auto dropFrame = [&] {
        const auto end = static_cast<std::uint32_t>(awaitedEnd);
        kovra::dropLeadingBytes(whole.data(), valid, end);
        valid = kovra::dropLeadingBytes(incremental.data(), valid, end);
        search.restart();
        awaiting = false;
        ++frames;
    };
    while (received < size && frames < maxFramesPerInput) {
        const std::size_t count = std::min<std::size_t>(reads.next(), size - received);
        std::memcpy(incremental.data() + valid, data + received, count);
        std::memcpy(whole.data() + valid, data + received, count);
        received += count;
        valid += static_cast<std::uint32_t>(count);
        if (awaiting) {
            if (valid < awaitedEnd) continue;
            dropFrame();
        }
        const kovra::ScanNotifierResult seen = search.findScanNotifiers(incremental.data(), valid);
        const kovra::ScanNotifierResult expected = kovra::reference::findScanNotifiers(whole.data(), valid);
        expect(seen.counted == expected.counted && (!seen.counted || seen.scanNumber == expected.scanNumber),
               "the incremental notifier search counting as the whole-buffer one");
        expect(std::equal(incremental.begin(), incremental.begin() + valid, whole.begin()),
               "the incremental notifier search blanking as the whole-buffer one");
        if (valid < kovra::frameHeaderBytes) continue;
        std::uint32_t validIncremental = valid;
        const kovra::FrameSearchResult found = search.seekFrame(incremental.data(), validIncremental);
        const kovra::FrameSearchResult frame = kovra::reference::seekFrame(whole.data(), valid);
        expect(validIncremental == valid && found.outcome == frame.outcome && found.frameStart == frame.frameStart &&
                   found.header.payloadBytes == frame.header.payloadBytes &&
                   found.header.timestamp == frame.header.timestamp,
               "the incremental frame search finding what the whole-buffer one finds");
        expect(std::equal(incremental.begin(), incremental.begin() + valid, whole.begin()),
               "the incremental frame search dropping as the whole-buffer one");
        if (frame.outcome == kovra::FrameSearch::frameFound) {
            awaiting = true;
            awaitedEnd = kovra::frameEnd(frame);
            // A frame that came whole with its header is taken at once.
            if (valid >= awaitedEnd) dropFrame();
        }
    }
}

}  // namespace

int fuzzStreamDecoder(const std::uint8_t* data, std::size_t size) {
    if (size > maxInputBytes) return 0;
    Bytes bytes(data, data + size);
    checkFirstFrame(bytes);

    for (int frames = 0; frames < maxFramesPerInput; ++frames) {
        checkNotifierSearch(bytes);
        if (bytes.size() < kovra::frameHeaderBytes) break;
        auto valid = static_cast<std::uint32_t>(bytes.size());
        const kovra::FrameSearchResult frame = kovra::reference::seekFrame(bytes.data(), valid);
        expect(valid <= bytes.size(), "a frame search that only drops bytes");
        // From here on the buffer is exactly the bytes still valid.
        bytes = Bytes(bytes.begin(), bytes.begin() + valid);
        if (frame.outcome == kovra::FrameSearch::noFrame) break;
        expect(frame.outcome == kovra::FrameSearch::frameFound, "seekFrame ending on a frame or on none");
        checkHeader(bytes, frame);
        if (kovra::frameEnd(frame) > bytes.size()) break;  // the rest of the payload has not arrived
        decodeFrame(bytes.data() + frame.frameStart + kovra::frameHeaderBytes, frame.header.wordCount);
        valid = kovra::dropLeadingBytes(bytes.data(), valid, static_cast<std::uint32_t>(kovra::frameEnd(frame)));
        expect(valid == bytes.size() - kovra::frameEnd(frame), "the frame's bytes dropped, the rest kept");
        bytes = Bytes(bytes.begin(), bytes.begin() + valid);
    }
    checkIncrementalSearch(data, size);
    return 0;
}

}  // namespace kovrafuzz
