// Connecting a socket. The connect runs non-blocking so that a cancel event can
// end it and so that it keeps to its own time limit: the system's SYN retries
// to a peer that never answers take about 21 s.
#include "platform/clock.h"
#include "platform/event.h"
#include "transport/wil.h"
#include "transport/win32/socketLayer.h"

namespace kovra {

namespace {

int failCancelled() {
    winsock::recordLastError(wsaInterrupted);
    return -wsaInterrupted;
}

// Waits until the pending connect has finished: 1 connected, else the
// negative result of the failure or the cancel.
int finishConnect(SOCKET socket, const platform::Event* cancel) {
    winsock::Readiness wanted;
    wanted.writable = true;     // connected
    wanted.exceptional = true;  // failed
    winsock::Readiness ready;
    const std::int64_t limit = platform::monotonicMs() + connectLimitMs;
    const int waited = winsock::selectUntil(socket, wanted, limit, cancel, ready);
    if (waited == 2) return failCancelled();
    if (waited == 0) return winsock::fail(WSAETIMEDOUT);
    if (waited < 0) return winsock::fail(-waited);
    const int pending = winsock::pendingError(socket);
    if (pending != 0) return winsock::fail(pending);
    if (ready.exceptional && !ready.writable) return winsock::fail(WSAECONNREFUSED);
    return 1;
}

}  // namespace

int wilConnectSocket(int socket, std::uint32_t address, std::uint16_t port, const platform::Event* cancel) {
    if (!winsock::usableHandle(socket)) return winsock::failWithoutSystemError();
    if (address == 0) return winsock::fail(WSAEADDRNOTAVAIL);
    if (cancel != nullptr && cancel->isSet()) return failCancelled();

    const SOCKET handle = winsock::toSocket(socket);
    if (!winsock::setNonBlocking(handle, true)) return winsock::fail(WSAGetLastError());

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(address);
    int result = 1;
    if (::connect(handle, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        const int error = WSAGetLastError();
        result =
            error == WSAEWOULDBLOCK || error == WSAEINPROGRESS ? finishConnect(handle, cancel) : winsock::fail(error);
    }
    // The socket is blocking between the layer's calls, as on POSIX.
    winsock::setNonBlocking(handle, false);
    return result;
}

}  // namespace kovra
