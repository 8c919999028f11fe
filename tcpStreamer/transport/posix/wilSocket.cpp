// Start-up, opening, shutting down and closing sockets.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "transport/posix/socketLayer.h"
#include "transport/wil.h"

namespace kovra {

namespace {

// Descriptors 0 to 2 are the standard streams: 0 means "not connected" to the
// streamer, and a socket on 1 or 2 would receive whatever the process prints.
// A socket only lands there when the host has closed them; move it up.
constexpr int firstSocketDescriptor = 3;

}  // namespace

int wilStartup() {
    // POSIX sockets need no start-up.
    return 1;
}

int wilOpenTcpSocket() {
    int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return posix::failFromErrno(errno);
    if (descriptor < firstSocketDescriptor) {
        const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, firstSocketDescriptor);
        const int error = errno;
        ::close(descriptor);
        if (moved < 0) return posix::failFromErrno(error);
        descriptor = moved;
    }
    return descriptor;
}

int wilShutdown(int socket) {
    if (!posix::usableHandle(socket)) return posix::failWithoutSystemError();
    if (::shutdown(socket, SHUT_RDWR) != 0) return posix::failFromErrno(errno);
    return 1;
}

int wilCloseWithLinger(int socket, int lingerSeconds) {
    if (!posix::usableHandle(socket)) return posix::failWithoutSystemError();
    // A vanished instrument never acknowledges what is still queued; closing
    // must not hold the caller for longer than a second waiting for it.
    linger option{};
    option.l_onoff = 1;
    option.l_linger = std::clamp(lingerSeconds, 0, 1);
    // A failed option still leaves the descriptor to close; close tells the result.
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &option, sizeof option);
    if (::close(socket) != 0) {
        const int error = errno;
        // Linux releases the descriptor even when close reports EINTR.
        if (error != EINTR) return posix::failFromErrno(error);
    }
    return 1;
}

}  // namespace kovra
