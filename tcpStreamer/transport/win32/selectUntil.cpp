// Waiting on one socket with select(). The cancel event is a system event that
// select cannot wait on, so a wait with one goes in short slices.
#include "platform/clock.h"
#include "platform/event.h"
#include "transport/win32/socketLayer.h"

namespace kovra::winsock {

namespace {

constexpr std::int64_t cancelSliceMs = 10;

bool cancelled(const platform::Event* cancel) { return cancel != nullptr && cancel->isSet(); }

}  // namespace

bool setNonBlocking(SOCKET socket, bool nonBlocking) {
    u_long mode = nonBlocking ? 1 : 0;
    // FIONBIO is built as an unsigned long with the top bit set; the call
    // takes the same bits as a long.
    return ioctlsocket(socket, static_cast<long>(FIONBIO), &mode) == 0;
}

int pendingError(SOCKET socket) {
    int pending = 0;
    int length = sizeof pending;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &length) != 0) {
        return WSAGetLastError();
    }
    return pending;
}

int selectUntil(SOCKET socket, Readiness wanted, std::int64_t deadlineMs, const platform::Event* cancel,
                Readiness& ready) {
    ready = Readiness{};
    for (;;) {
        if (cancelled(cancel)) return 2;
        std::int64_t waitMs = -1;
        if (deadlineMs >= 0) {
            const std::int64_t left = deadlineMs - platform::monotonicMs();
            waitMs = left > 0 ? left : 0;
        }
        if (cancel != nullptr && (waitMs < 0 || waitMs > cancelSliceMs)) waitMs = cancelSliceMs;

        fd_set readSet;
        fd_set writeSet;
        fd_set exceptSet;
        FD_ZERO(&readSet);
        FD_ZERO(&writeSet);
        FD_ZERO(&exceptSet);
        if (wanted.readable) FD_SET(socket, &readSet);
        if (wanted.writable) FD_SET(socket, &writeSet);
        if (wanted.exceptional) FD_SET(socket, &exceptSet);
        timeval timeout{};
        timeout.tv_sec = static_cast<long>(waitMs / 1000);
        timeout.tv_usec = static_cast<long>(waitMs % 1000 * 1000);
        // The first argument is ignored by Winsock.
        const int count = select(0, wanted.readable ? &readSet : nullptr, wanted.writable ? &writeSet : nullptr,
                                 wanted.exceptional ? &exceptSet : nullptr, waitMs < 0 ? nullptr : &timeout);
        if (count == SOCKET_ERROR) return -WSAGetLastError();
        if (count > 0) {
            ready.readable = wanted.readable && FD_ISSET(socket, &readSet);
            ready.writable = wanted.writable && FD_ISSET(socket, &writeSet);
            ready.exceptional = wanted.exceptional && FD_ISSET(socket, &exceptSet);
            return 1;
        }
        if (cancelled(cancel)) return 2;
        if (deadlineMs >= 0 && platform::monotonicMs() >= deadlineMs) return 0;
    }
}

}  // namespace kovra::winsock
