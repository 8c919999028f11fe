#pragma once
// What the instrument sends for one "start s p g k": the scan notifiers, then the
// frame, with the faults that the behaviour asks for. The plan is only bytes and
// timing; the session puts it on the wire.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "instrumentSimulator.h"

namespace kovrasim {

struct StartRequest {
    std::int32_t scans = 1;
    std::int32_t points = 0;
    std::int32_t gain = 0;
    std::int32_t skipPoints = 0;
};

struct PlannedPiece {
    std::chrono::milliseconds delay{};  // after the previous piece was due
    std::string bytes;
    std::size_t bytesPerSend = 0;  // 0: all at once
    std::chrono::milliseconds gapBetweenSends{};
    bool closeAfter = false;
    int group = 0;            // pieces of one group stay whole on "stop"
    bool resetAfter = false;  // with closeAfter: the close is a reset (RST)
};

// Scans below 1 count as 1.
inline std::int32_t scansOf(const StartRequest& request) { return request.scans < 1 ? 1 : request.scans; }

// The notifier of scan number scan (1, 2, ...): "s_<scan>\r\n", due one scan
// interval after the piece before it. A session plans them one at a time as
// they are due: a start may ask for up to 2^31 - 1 scans.
PlannedPiece planNotifier(std::int32_t scan, const StreamBehaviour& behaviour);

// What follows the last notifier: the stall, the faults ahead of the frame and
// the frame. frameCounter is the frame's first header word; startMs the
// simulator's clock when the last notifier is due, from which the frame's
// timestamp is taken.
std::vector<PlannedPiece> planFrame(const StartRequest& request, const StreamBehaviour& behaviour,
                                    std::int32_t frameCounter, std::uint32_t startMs);

// The whole plan of a start at once, the notifiers "s_1\r\n" ... "s_<scans>\r\n"
// and then planFrame: for a start of a few scans.
std::vector<PlannedPiece> planScan(const StartRequest& request, const StreamBehaviour& behaviour,
                                   std::int32_t frameCounter, std::uint32_t startMs);

// The frame itself (no faults): what planScan sends for these arguments.
std::string buildFrame(const StartRequest& request, const StreamBehaviour& behaviour, std::int32_t frameCounter,
                       std::uint32_t timestamp);

}  // namespace kovrasim
