/*
 * Turns the system clock into the prefix of a log-file line. formatLogTimestamp takes the time
 * through getTimeOfDay, which splits a count of 100-ns intervals into seconds and microseconds,
 * and passes both to formatTimestampAt for the local date and time. The functions share no state.
 */
#include "diagnostics/logTimestamp.h"

#include <cstdio>
#include <ctime>

#include "diagnostics/log.h"
#include "platform/clock.h"

namespace kovra {
namespace logtime {

namespace {
// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t fileTimeOf1970 = 116444736000000000LL;
}  // namespace

long millisecondsOf(std::int32_t microseconds) { return static_cast<long>(microseconds / 1000); }

void formatTimestampAt(std::int32_t seconds, std::int32_t microseconds, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    // Every early return below leaves an empty string, so a caller can print the buffer without
    // checking for failure.
    buffer[0] = '\0';
    std::tm local{};
    if (!platform::localCalendarTime(seconds, &local)) {
        return;
    }
    std::size_t length = std::strftime(buffer, size, "%m-%d-%Y %H:%M:%S", &local);
    if (length == 0) {
        buffer[0] = '\0';  // strftime leaves the buffer undefined when it does not fit
        return;
    }
    // The date and time take 19 characters and this adds 5, so a 32-byte buffer holds the whole
    // prefix; a smaller one gets a cut but terminated text.
    std::snprintf(buffer + length, size - length, ".%03ld ", millisecondsOf(microseconds));
}

void timeOfDayFromFileTime(std::uint64_t fileTime, std::int32_t* seconds, std::int32_t* microseconds) {
    // Dividing by 10 gives microseconds: 15000000 intervals past 1970 become 1500000, which splits
    // into 1 second and 500000 microseconds.
    const std::int64_t since1970 = (static_cast<std::int64_t>(fileTime) - fileTimeOf1970) / 10;
    if (seconds != nullptr) {
        *seconds = static_cast<std::int32_t>(since1970 / 1000000);
    }
    if (microseconds != nullptr) {
        *microseconds = static_cast<std::int32_t>(since1970 % 1000000);
    }
}

}  // namespace logtime

void getTimeOfDay(std::int32_t* seconds, std::int32_t* microseconds) {
    logtime::timeOfDayFromFileTime(platform::systemTimeAsFileTime(), seconds, microseconds);
}

void formatLogTimestamp(char* buffer, std::size_t size) {
    std::int32_t seconds = 0;
    std::int32_t microseconds = 0;
    getTimeOfDay(&seconds, &microseconds);
    logtime::formatTimestampAt(seconds, microseconds, buffer, size);
}

}  // namespace kovra
