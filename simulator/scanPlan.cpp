/*
 * Turns a start request and the behaviour in force into bytes with delays. A plan runs in order:
 * notifiers, stall, faults, frame. Each delay counts from the piece before, so moving a piece
 * shifts the schedule behind it. planScan joins planNotifier and planFrame, and planFrame takes
 * the frame's bytes from buildFrame. Nothing is kept between calls: the caller supplies the frame
 * counter and the clock.
 */
#include "scanPlan.h"

#include <algorithm>

#include "frameEncoder.h"
#include "interferogramSynth.h"

namespace kovrasim {
namespace {

// Printable noise that holds neither a sync byte, nor "s_", nor a zero byte, so
// it can only be skipped, never mistaken for a notifier or a frame.
std::string noise(std::size_t length) {
    // sizeof counts the terminating zero too, so one is taken off to keep it out. A length of 10
    // gives "#x7%qz!K#x".
    static constexpr char kAlphabet[] = "#x7%qz!K";
    std::string bytes(length, ' ');
    for (std::size_t i = 0; i < length; ++i) bytes[i] = kAlphabet[i % (sizeof kAlphabet - 1)];
    return bytes;
}

// The size must be above 0, as planFrame ensures: a negative one would become a huge count in the
// append. The header announces the capped size.
std::string oversizedFrame(std::int32_t payloadBytes, std::uint32_t timestamp) {
    payloadBytes = std::min(payloadBytes, kMaxOversizedFrameBytes);
    std::string frame = encodeFrameHeader({0, payloadBytes, timestamp});
    frame.append(static_cast<std::size_t>(payloadBytes), '\x11');
    return frame;
}

std::size_t pairsPerHalf(std::int32_t points) {
    return static_cast<std::size_t>(std::clamp<std::int64_t>(points, 1, kMaxPairsPerHalf));
}

}  // namespace

std::string buildFrame(const StartRequest& request, const StreamBehaviour& behaviour, std::int32_t frameCounter,
                       std::uint32_t timestamp) {
    // Skipped points move the burst towards the start: index 100 with 30 skipped gives 70, with
    // 150 skipped 0. 64 bits keep the subtraction from overflowing.
    std::int64_t burst = std::int64_t{behaviour.burstIndex} - request.skipPoints;
    InterferogramShape shape;
    shape.pairsPerHalf = pairsPerHalf(request.points);
    shape.burstIndex = static_cast<std::size_t>(std::max<std::int64_t>(burst, 0));
    shape.scans = std::max(request.scans, 1);
    shape.noiseSeed = static_cast<std::uint32_t>(frameCounter);
    shape.sample = behaviour.sample;
    TwoChannels channels = synthesizeInterferogram(shape);
    return encodeFrame(frameCounter, timestamp, arrangePayload(channels.first, channels.second));
}

PlannedPiece planNotifier(std::int32_t scan, const StreamBehaviour& behaviour) {
    const std::chrono::milliseconds interval{std::max(behaviour.scanIntervalMs, 0)};
    std::string text = behaviour.blankInNotifiers ? "s_ " : "s_";
    text += std::to_string(scan) + "\r\n";
    return {interval, std::move(text), 0, {}, false, 0};
}

std::vector<PlannedPiece> planScan(const StartRequest& request, const StreamBehaviour& behaviour,
                                   std::int32_t frameCounter, std::uint32_t startMs) {
    std::vector<PlannedPiece> pieces;
    if (behaviour.silent) return pieces;
    const std::int32_t scans = scansOf(request);
    for (std::int32_t scan = 1; scan <= scans; ++scan) {
        pieces.push_back(planNotifier(scan, behaviour));
        pieces.back().group = scan - 1;
    }
    // Unsigned, so a long product wraps instead of overflowing. Three scans at 200 ms put the last
    // notifier at 600; planFrame adds one more interval, so without a stall the frame is due at
    // 800.
    const auto notifiersMs =
        static_cast<std::uint32_t>(std::max(behaviour.scanIntervalMs, 0)) * static_cast<std::uint32_t>(scans);
    std::vector<PlannedPiece> frame = planFrame(request, behaviour, frameCounter, startMs + notifiersMs);
    for (PlannedPiece& piece : frame) {
        // planFrame numbers its groups from 0, so they move up past the notifiers': after three
        // scans they begin at 3.
        piece.group += scans;
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

std::vector<PlannedPiece> planFrame(const StartRequest& request, const StreamBehaviour& behaviour,
                                    std::int32_t frameCounter, std::uint32_t startMs) {
    std::vector<PlannedPiece> pieces;
    if (behaviour.silent) return pieces;
    const std::chrono::milliseconds interval{std::max(behaviour.scanIntervalMs, 0)};
    int group = 0;
    // A stall holds back everything that follows the notifiers.
    const std::chrono::milliseconds stall{std::max(behaviour.stallBeforeFrameMs, 0)};
    const std::chrono::milliseconds elapsed = interval + stall;
    // The mask keeps the top bit clear, so the count goes from 0x7FFFFFFF back to 0.
    const std::uint32_t timestamp = (startMs + static_cast<std::uint32_t>(elapsed.count())) & 0x7FFFFFFFu;

    // Faults that come ahead of the frame arrive together with it.
    std::chrono::milliseconds beforeFrame = interval + stall;
    // The first piece takes the whole wait and zeroes it, so what follows is due at the same
    // moment; otherwise the interval and stall would count again for each fault.
    auto ahead = [&](std::string bytes) {
        pieces.push_back({beforeFrame, std::move(bytes), 0, {}, false, group++});
        beforeFrame = {};
    };
    if (behaviour.garbageBeforeFrame > 0) ahead(noise(behaviour.garbageBeforeFrame));
    if (behaviour.badHeaderBeforeFrame) ahead(encodeFrameHeader({frameCounter, -16, timestamp}));
    if (behaviour.oversizedFrameBytes > 0) ahead(oversizedFrame(behaviour.oversizedFrameBytes, timestamp));

    StartRequest framed = request;
    // With a setting of 2, frames 1 and 2 keep the requested size and later ones are doubled, up
    // to the cap. Doubling in 64 bits cannot overflow.
    if (behaviour.doubleSizeAfterFrames > 0 && frameCounter > behaviour.doubleSizeAfterFrames)
        framed.points = static_cast<std::int32_t>(
            std::min<std::int64_t>(2 * std::int64_t{request.points}, static_cast<std::int64_t>(kMaxPairsPerHalf)));
    std::string frame = buildFrame(framed, behaviour, frameCounter, timestamp);
    const int frameGroup = group++;
    if (behaviour.closeMidFrame || behaviour.resetMidFrame) {
        // The header and half the payload: the receiver has a frame under way.
        frame.resize(kFrameHeaderBytes + (frame.size() - kFrameHeaderBytes) / 2);
        // closeAfter is set for a reset as well, since resetAfter counts only together with it.
        // Returning here bypasses the chunking.
        pieces.push_back({beforeFrame, std::move(frame), 0, {}, true, frameGroup, behaviour.resetMidFrame});
        return pieces;
    }
    switch (behaviour.chunking) {
        case FrameChunking::headerThenPayload:
            pieces.push_back({beforeFrame, frame.substr(0, kFrameHeaderBytes), 0, {}, false, frameGroup});
            pieces.push_back({std::chrono::milliseconds{1}, frame.substr(kFrameHeaderBytes), 0, {}, false, frameGroup});
            break;
        case FrameChunking::wholeFrame:
            pieces.push_back({beforeFrame, std::move(frame), 0, {}, false, frameGroup});
            break;
        case FrameChunking::byteByByte:
            pieces.push_back({beforeFrame, std::move(frame), 1, std::chrono::milliseconds{1}, false, frameGroup});
            break;
    }
    // Frames are counted per connection from 1, so this is its n-th frame.
    if (behaviour.closeAfterFrames > 0 && frameCounter >= behaviour.closeAfterFrames) pieces.back().closeAfter = true;
    return pieces;
}

}  // namespace kovrasim
