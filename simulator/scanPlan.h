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
    std::size_t bytesPerSend = 0;       // 0: all at once
    std::chrono::milliseconds gapBetweenSends{};
    bool closeAfter = false;
    int group = 0;                      // pieces of one group stay whole on "stop"
    bool resetAfter = false;            // with closeAfter: the close is a reset (RST)
};

// The notifier texts are "s_1\r\n" ... "s_<scans>\r\n"; scans below 1 count as 1.
// frameCounter is the frame's first header word; startMs the simulator's clock
// when the plan begins, from which the frame's timestamp is taken.
std::vector<PlannedPiece> planScan(const StartRequest& request, const StreamBehaviour& behaviour,
                                   std::int32_t frameCounter, std::uint32_t startMs);

// The frame itself (no faults): what planScan sends for these arguments.
std::string buildFrame(const StartRequest& request, const StreamBehaviour& behaviour, std::int32_t frameCounter,
                       std::uint32_t timestamp);

}  // namespace kovrasim
