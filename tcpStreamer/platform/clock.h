#pragma once
// Time sources. Wall-clock time dates log lines and files; every time limit is
// measured on the monotonic clock, so a clock step or a daylight-saving change
// neither stretches nor shortens a wait.
#include <cstdint>
#include <ctime>

namespace kovra::platform {

// System time as 100-ns intervals since 1601-01-01 UTC (FILETIME's scale).
std::uint64_t systemTimeAsFileTime();
// The same scale moved into local time (FileTimeToLocalFileTime's rule).
std::uint64_t fileTimeToLocalFileTime(std::uint64_t utcFileTime);
// Local calendar time of seconds since 1970 (the runtime's local-time rules).
bool localCalendarTime(std::int64_t secondsSince1970, std::tm* out);
// Milliseconds on a clock that only moves forward; its origin is arbitrary.
std::int64_t monotonicMs();
// Sleeps the calling thread; 0 or less returns at once.
void sleepMs(int milliseconds);

}  // namespace kovra::platform
