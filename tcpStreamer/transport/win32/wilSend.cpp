// Sending a command text. Every byte goes out or the call fails: a command cut
// in half would be taken by the instrument as some other command.
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/clock.h"
#include "transport/wil.h"
#include "transport/win32/socketLayer.h"

namespace kovra {

namespace {

// A peer that takes nothing for this long is gone; the send gives up rather
// than hold the caller for ever.
constexpr int stallLimitMs = 5000;

}  // namespace

int wilSendText(int socket, const char* text) {
    if (!winsock::usableHandle(socket)) return winsock::failWithoutSystemError();
    const std::size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length > static_cast<std::size_t>(INT_MAX)) return winsock::failEof(WSAEMSGSIZE);

    const SOCKET handle = winsock::toSocket(socket);
    std::size_t sent = 0;
    while (sent < length) {
        winsock::Readiness wanted;
        wanted.writable = true;
        winsock::Readiness ready;
        const int waited = winsock::selectUntil(handle, wanted, platform::monotonicMs() + stallLimitMs, nullptr, ready);
        if (waited < 0) return winsock::failEof(-waited);
        if (waited == 0) return winsock::failEof(WSAETIMEDOUT);
        // Writable: the blocking send takes what fits (its own time-out is the
        // same stall limit).
        const int moved = ::send(handle, text + sent, static_cast<int>(length - sent), 0);
        if (moved == SOCKET_ERROR) {
            const int error = WSAGetLastError();
            if (error == WSAEWOULDBLOCK || error == WSAEINTR) continue;
            return winsock::failEof(error);
        }
        sent += static_cast<std::size_t>(moved);
    }
    return static_cast<int>(sent);
}

}  // namespace kovra
