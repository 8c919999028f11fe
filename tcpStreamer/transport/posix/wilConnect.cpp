// Connecting a socket. The connect runs non-blocking so that a cancel event can
// end it and so that it keeps to its own time limit: the system's SYN retries
// to a peer that never answers take over two minutes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/event.h"
#include "transport/posix/socketLayer.h"
#include "transport/wil.h"

namespace kovra {

namespace {

constexpr int cancelSliceMs = 100;

bool cancelled(const platform::Event* cancel) { return cancel != nullptr && cancel->isSet(); }

int failCancelled() {
    posix::recordLastError(wsaInterrupted);
    return -wsaInterrupted;
}

// Waits until the pending connect has finished, cancel is set or the connect
// limit has passed. 1 finished, 2 cancelled, negative on a failed poll or
// the limit.
int waitForConnect(int socket, const platform::Event* cancel) {
    const int cancelDescriptor = cancel != nullptr ? cancel->pollDescriptor() : -1;
    pollfd descriptors[2] = {{socket, POLLOUT, 0}, {cancelDescriptor, POLLIN, 0}};
    int count = cancelDescriptor >= 0 ? 2 : 1;
    const std::int64_t limit = platform::monotonicMs() + connectLimitMs;
    for (;;) {
        // An event without a descriptor is looked at every 100 ms instead.
        const std::int64_t slice = cancel != nullptr && count == 1 ? platform::monotonicMs() + cancelSliceMs : limit;
        const std::int64_t deadline = slice < limit ? slice : limit;
        const int ready = posix::pollUntil(descriptors, count, deadline);
        if (ready < 0) return posix::failFromErrno(-ready);
        if (cancelled(cancel)) return 2;
        if (ready == 0 && platform::monotonicMs() >= limit) return posix::failFromErrno(ETIMEDOUT);
        if (count == 2 && (descriptors[1].revents & POLLNVAL) != 0) count = 1;
        if ((descriptors[0].revents & POLLNVAL) != 0) return posix::failFromErrno(EBADF);
        if (descriptors[0].revents != 0) return 1;
    }
}

}  // namespace

int wilConnectSocket(int socket, std::uint32_t address, std::uint16_t port, const platform::Event* cancel) {
    if (!posix::usableHandle(socket)) return posix::failWithoutSystemError();
    // 0.0.0.0 would reach this host on Linux; Windows refuses it, and so do we.
    if (address == 0) return posix::failFromErrno(EADDRNOTAVAIL);
    if (cancelled(cancel)) return failCancelled();

    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0) return posix::failFromErrno(errno);
    if (::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) return posix::failFromErrno(errno);
    const auto restoreBlocking = [&] { ::fcntl(socket, F_SETFL, flags & ~O_NONBLOCK); };

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(address);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        const int error = errno;
        // A connect interrupted by a signal goes on in the background, as a
        // non-blocking one does.
        if (error != EINPROGRESS && error != EINTR) {
            restoreBlocking();
            return posix::failFromErrno(error);
        }
        const int finished = waitForConnect(socket, cancel);
        if (finished != 1) {
            restoreBlocking();
            return finished == 2 ? failCancelled() : finished;
        }
        int pending = 0;
        socklen_t length = sizeof pending;
        if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) pending = errno;
        if (pending != 0) {
            restoreBlocking();
            return posix::failFromErrno(pending);
        }
    }
    restoreBlocking();
    return 1;
}

}  // namespace kovra
