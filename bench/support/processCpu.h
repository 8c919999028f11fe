#pragma once
// CPU time of this whole process (every thread, user and system), from
// getrusage: what a wait costs the host, whichever thread of the library waits.
#include <cstdint>

namespace kovrabench {

std::int64_t processCpuNs();

// CPU time per wall time over a stretch: a fraction of one core.
class CoreShare {
public:
    CoreShare();
    double sinceStart() const;  // CPU seconds / wall seconds since construction

private:
    std::int64_t cpuStartNs_;
    std::int64_t wallStartNs_;
};

}  // namespace kovrabench
