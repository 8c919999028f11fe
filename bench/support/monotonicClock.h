#pragma once
// Nanoseconds of the system-wide monotonic clock: the same clock in every
// thread and every process of the machine, so a time taken by the instrument's
// side can be compared with one taken by the host's.
#include <cstdint>
#include <ctime>

namespace kovrabench {

inline std::int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

inline double secondsBetween(std::int64_t fromNs, std::int64_t toNs) {
    return static_cast<double>(toNs - fromNs) * 1e-9;
}

}  // namespace kovrabench
