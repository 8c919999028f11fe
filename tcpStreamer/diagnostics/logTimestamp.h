#pragma once
// The pieces of the log-file prefix, apart so that each can be checked with a
// chosen time.
#include <cstddef>
#include <cstdint>

namespace kovra::logtime {

// Whole milliseconds of the microseconds within a second (0..999, truncated).
long millisecondsOf(std::int32_t microseconds);
// The prefix for a given time of day: "%m-%d-%Y %H:%M:%S.mmm " in local time.
void formatTimestampAt(std::int32_t seconds, std::int32_t microseconds, char* buffer, std::size_t size);
// Splits a count of 100-ns intervals since 1601 into seconds since 1970 and
// the microseconds within that second.
void timeOfDayFromFileTime(std::uint64_t fileTime, std::int32_t* seconds, std::int32_t* microseconds);

}  // namespace kovra::logtime
