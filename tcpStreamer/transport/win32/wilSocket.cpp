// Start-up, opening, shutting down and closing sockets.
#include <algorithm>
#include <atomic>
#include <climits>

#include "platform/lock.h"
#include "platform/lockHold.h"
#include "transport/wil.h"
#include "transport/win32/socketLayer.h"

namespace kovra {

namespace winsock {

int ensureStarted() {
    // WSAStartup counts its calls and wants as many WSACleanups; the layer is
    // never shut down, so it is started once and the count stays at one.
    static std::atomic<bool> started{false};
    static platform::Lock startLock;
    if (started.load(std::memory_order_acquire)) return 0;
    platform::ExclusiveHold guard(startLock);
    if (started.load(std::memory_order_relaxed)) return 0;
    WSADATA data;
    const int result = WSAStartup(MAKEWORD(2, 2), &data);
    if (result != 0) return result;
    started.store(true, std::memory_order_release);
    return 0;
}

}  // namespace winsock

namespace {

// A peer that takes nothing for this long is gone (the send stall limit of
// wilSendText); the option caps a blocking send that the wait let through.
constexpr DWORD sendStallLimitMs = 5000;

// A socket that cannot be handed out (0, or beyond an int) is closed again.
SOCKET openSystemSocket() {
    SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == 0) {
        // 0 means "not connected" to the streamer: take another, then give 0 back.
        const SOCKET other = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        closesocket(socket);
        socket = other;
    }
    return socket;
}

}  // namespace

int wilStartup() {
    const int result = winsock::ensureStarted();
    if (result != 0) return winsock::fail(result);
    return 1;
}

int wilOpenTcpSocket() {
    if (const int started = winsock::ensureStarted(); started != 0) return winsock::fail(started);
    const SOCKET socket = openSystemSocket();
    if (socket == INVALID_SOCKET) return winsock::fail(WSAGetLastError());
    if (socket > static_cast<SOCKET>(INT_MAX)) {
        closesocket(socket);
        return winsock::fail(WSAEMFILE);
    }
    // Not inherited by child processes (the POSIX side's close-on-exec).
    SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
    const DWORD stallLimit = sendStallLimitMs;
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&stallLimit), sizeof stallLimit);
    return static_cast<int>(socket);
}

int wilShutdown(int socket) {
    if (!winsock::usableHandle(socket)) return winsock::failWithoutSystemError();
    if (::shutdown(winsock::toSocket(socket), SD_BOTH) != 0) return winsock::fail(WSAGetLastError());
    return 1;
}

int wilCloseWithLinger(int socket, int lingerSeconds) {
    if (!winsock::usableHandle(socket)) return winsock::failWithoutSystemError();
    const SOCKET handle = winsock::toSocket(socket);
    // A close with a linger time on a non-blocking socket fails with
    // WSAEWOULDBLOCK and leaves the socket open: close in blocking mode.
    winsock::setNonBlocking(handle, false);
    // A vanished instrument never acknowledges what is still queued; closing
    // must not hold the caller for longer than a second waiting for it.
    linger option{};
    option.l_onoff = 1;
    option.l_linger = static_cast<u_short>(std::clamp(lingerSeconds, 0, 1));
    // A failed option still leaves the socket to close; the close tells the result.
    setsockopt(handle, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&option), sizeof option);
    if (closesocket(handle) == 0) return 1;
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) {
        // Should the mode not have changed after all: close without lingering
        // rather than leave the socket open.
        option.l_onoff = 0;
        setsockopt(handle, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&option), sizeof option);
        if (closesocket(handle) == 0) return 1;
        return winsock::fail(WSAGetLastError());
    }
    return winsock::fail(error);
}

}  // namespace kovra
