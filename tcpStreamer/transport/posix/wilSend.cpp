// Sending a command text. Every byte goes out or the call fails: a command cut
// in half would be taken by the instrument as some other command.
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/clock.h"
#include "transport/posix/socketLayer.h"
#include "transport/wil.h"

namespace kovra {

namespace {

// A peer that takes nothing for this long is gone; the send gives up rather
// than hold the caller for ever.
constexpr int stallLimitMs = 5000;

}  // namespace

int wilSendText(int socket, const char* text) {
    if (!posix::usableHandle(socket)) return posix::failWithoutSystemError();
    const std::size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length > static_cast<std::size_t>(INT_MAX)) return posix::failEofFromErrno(EMSGSIZE);

    std::size_t sent = 0;
    std::int64_t deadline = platform::monotonicMs() + stallLimitMs;
    while (sent < length) {
        // MSG_NOSIGNAL: a closed peer is an error result, never SIGPIPE, which
        // would end the host process.
        const ssize_t moved = ::send(socket, text + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (moved > 0) {
            sent += static_cast<std::size_t>(moved);
            deadline = platform::monotonicMs() + stallLimitMs;
            continue;
        }
        const int error = moved < 0 ? errno : EAGAIN;
        if (error == EINTR) continue;
        if (!posix::wouldBlock(error)) return posix::failEofFromErrno(error);

        pollfd descriptor{socket, POLLOUT, 0};
        const int ready = posix::pollUntil(&descriptor, 1, deadline);
        if (ready < 0) return posix::failEofFromErrno(-ready);
        if (ready == 0) return posix::failEofFromErrno(ETIMEDOUT);
        if ((descriptor.revents & POLLNVAL) != 0) return posix::failEofFromErrno(EBADF);
        // POLLERR or POLLHUP: the next send fails with the reason.
    }
    return static_cast<int>(sent);
}

}  // namespace kovra
