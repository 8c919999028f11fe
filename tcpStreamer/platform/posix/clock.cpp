/*
 * Reads the wall and monotonic clocks, sleeps, and expresses times as counts of 100 ns since 1601.
 * The two functions that return such counts share the constants below and clamp a negative result
 * to 0. Local time comes from localtime_r, which fills the caller's struct, so threads share no
 * static buffer.
 */
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace kovra::platform {
namespace {

constexpr std::int64_t intervalsPerSecond = 10000000;          // 100 ns
constexpr std::int64_t fileTimeOf1970 = 116444736000000000LL;  // 1601 to 1970 in 100 ns

}  // namespace

std::uint64_t systemTimeAsFileTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t intervals =
        static_cast<std::int64_t>(now.tv_sec) * intervalsPerSecond + now.tv_nsec / 100 + fileTimeOf1970;
    return intervals < 0 ? 0 : static_cast<std::uint64_t>(intervals);
}

std::uint64_t fileTimeToLocalFileTime(std::uint64_t utcFileTime) {
    // The offset from UTC in force at that moment, daylight saving included.
    const std::int64_t utc = static_cast<std::int64_t>(utcFileTime);
    const std::int64_t seconds = (utc - fileTimeOf1970) / intervalsPerSecond;
    std::tm local{};
    const std::time_t moment = static_cast<std::time_t>(seconds);
    if (localtime_r(&moment, &local) == nullptr) {
        return utcFileTime;
    }
    // tm_gmtoff is in seconds east of UTC, so an offset of +3600 adds 36000000000 intervals.
    const std::int64_t shifted = utc + static_cast<std::int64_t>(local.tm_gmtoff) * intervalsPerSecond;
    return shifted < 0 ? 0 : static_cast<std::uint64_t>(shifted);
}

bool localCalendarTime(std::int64_t secondsSince1970, std::tm* out) {
    if (out == nullptr) {
        return false;
    }
    const std::time_t moment = static_cast<std::time_t>(secondsSince1970);
    return localtime_r(&moment, out) != nullptr;
}

std::int64_t monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void sleepMs(int milliseconds) {
    if (milliseconds <= 0) {
        return;
    }
    // 1500 ms becomes 1 s and 500000000 ns; nanosleep rejects a tv_nsec of a whole second or more.
    timespec remaining{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    const int saved = errno;
    // A signal ends nanosleep early with EINTR and leaves the unslept time in remaining, so the
    // loop sleeps only the rest.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {}
    errno = saved;
}

}  // namespace kovra::platform
