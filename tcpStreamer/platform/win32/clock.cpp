/*
 * Supplies wall-clock time, local-time conversion, a monotonic millisecond count and a sleep from
 * the Windows API. File times travel as one 64-bit number, which two helpers join from and split
 * into the system's 32-bit halves. The monotonic count is independent of the wall clock.
 */
#include "platform/clock.h"

#include <windows.h>

#include <ctime>

namespace kovra::platform {
namespace {

std::uint64_t fromFileTime(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME toFileTime(std::uint64_t value) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return time;
}

// The performance counter's rate is fixed at boot; read it once.
std::int64_t counterFrequency() {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER rate;
        // The fallback of 1000 keeps the divisor in monotonicMs above zero.
        return QueryPerformanceFrequency(&rate) && rate.QuadPart > 0 ? rate.QuadPart : 1000;
    }();
    return frequency;
}

}  // namespace

std::uint64_t systemTimeAsFileTime() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return fromFileTime(now);
}

std::uint64_t fileTimeToLocalFileTime(std::uint64_t utcFileTime) {
    const FILETIME utc = toFileTime(utcFileTime);
    FILETIME local;
    // The system applies the daylight-saving offset in force now, not the one at the given time.
    // On failure the UTC value comes back unchanged.
    if (!FileTimeToLocalFileTime(&utc, &local)) {
        return utcFileTime;
    }
    return fromFileTime(local);
}

bool localCalendarTime(std::int64_t secondsSince1970, std::tm* out) {
    if (out == nullptr) {
        return false;
    }
    const __time64_t moment = static_cast<__time64_t>(secondsSince1970);
    return _localtime64_s(out, &moment) == 0;
}

std::int64_t monotonicMs() {
    // The performance counter, not GetTickCount64: its 15.6 ms steps would let
    // a measured wait end before its time.
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const std::int64_t frequency = counterFrequency();
    // Whole seconds and the rest are scaled apart, since count * 1000 would overflow far sooner:
    // at 10,000,000 ticks a second, 25,000,000 ticks give 2000 + 500 = 2500 ms.
    return now.QuadPart / frequency * 1000 + now.QuadPart % frequency * 1000 / frequency;
}

void sleepMs(int milliseconds) {
    if (milliseconds <= 0) {
        return;
    }
    // Sleeping leaves the caller's last error as it was.
    const DWORD saved = GetLastError();
    Sleep(static_cast<DWORD>(milliseconds));
    SetLastError(saved);
}

}  // namespace kovra::platform
