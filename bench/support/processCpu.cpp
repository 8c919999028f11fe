/*
 * Sums user and system time from getrusage() and divides its growth by that of the monotonic
 * clock.
 */
#include "processCpu.h"

#include <sys/resource.h>

#include "monotonicClock.h"

namespace kovrabench {

namespace {

std::int64_t nanoseconds(const timeval& time) {
    return std::int64_t{time.tv_sec} * 1'000'000'000 + std::int64_t{time.tv_usec} * 1000;
}

}  // namespace

std::int64_t processCpuNs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return nanoseconds(usage.ru_utime) + nanoseconds(usage.ru_stime);
}

CoreShare::CoreShare() : cpuStartNs_(processCpuNs()), wallStartNs_(monotonicNs()) {}

double CoreShare::sinceStart() const {
    const std::int64_t wall = monotonicNs() - wallStartNs_;
    // 50 ms of CPU over 200 ms of wall time gives 0.25; several busy threads can push it above 1.
    return wall > 0 ? static_cast<double>(processCpuNs() - cpuStartNs_) / static_cast<double>(wall) : 0.0;
}

}  // namespace kovrabench
