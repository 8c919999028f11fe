// The blocking wait for input. It never takes the readiness lock, so a host
// thread waiting for a greeting cannot stall the worker's reads.
#include <cstdint>

#include "platform/clock.h"
#include "platform/event.h"
#include "transport/wil.h"
#include "transport/win32/socketLayer.h"

namespace kovra {

namespace {

constexpr int waitReadable = 1;
constexpr int waitTimedOut = 0;
constexpr int waitCancelled = 2;

}  // namespace

int wilWaitReadable(int socket, int timeoutMs, const platform::Event* cancel) {
    if (!winsock::usableHandle(socket)) return winsock::failWithoutSystemError();
    // A limit already used up still looks once.
    const std::int64_t deadline = platform::monotonicMs() + (timeoutMs > 0 ? timeoutMs : 0);
    if (cancel != nullptr && cancel->isSet()) return waitCancelled;
    // An event that could not be made is never set: it is not looked at.
    const platform::Event* watched = cancel != nullptr && cancel->valid() ? cancel : nullptr;

    winsock::Readiness wanted;
    wanted.readable = true;     // data, the end of the stream, a reset
    wanted.exceptional = true;  // urgent data: the next receive drops it
    winsock::Readiness ready;
    const int found = winsock::selectUntil(winsock::toSocket(socket), wanted, deadline, watched, ready);
    if (found < 0) return winsock::failEof(-found);
    // A kill request wins over data that arrived with it.
    if (found == 2 || (watched != nullptr && watched->isSet())) return waitCancelled;
    return found == 1 ? waitReadable : waitTimedOut;
}

}  // namespace kovra
