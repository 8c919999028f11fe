/*
 * Waits on system handles in rounds against one deadline fixed at entry, so an early time-out only
 * leads to another, shorter round.
 */
#include "platform/win32/handleWait.h"

#include <cstdint>

#include "platform/clock.h"

namespace kovra::platform::win32 {

int waitForHandles(const HANDLE* handles, DWORD count, int timeoutMs) {
    const bool unlimited = timeoutMs < 0;
    const std::int64_t end = monotonicMs() + (unlimited ? 0 : timeoutMs);
    for (;;) {
        DWORD remaining = INFINITE;
        if (!unlimited) {
            const std::int64_t left = end - monotonicMs();
            remaining = left <= 0 ? 0 : static_cast<DWORD>(left);
        }
        const DWORD result = WaitForMultipleObjects(count, handles, FALSE, remaining);
        if (result < WAIT_OBJECT_0 + count) {
            return static_cast<int>(result - WAIT_OBJECT_0);
        }
        // A mutex whose owner ended without releasing it counts as signalled, and the wait has
        // taken it.
        if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count) {
            return static_cast<int>(result - WAIT_ABANDONED_0);
        }
        if (result != WAIT_TIMEOUT) {
            return -2;
        }
        // Only a round that asked for zero time ends as a time-out; after 20 ms asked, the clock
        // is read again.
        if (remaining == 0) {
            return -1;
        }
    }
}

}  // namespace kovra::platform::win32
