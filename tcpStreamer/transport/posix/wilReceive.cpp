// Reading without waiting. Before it reads, a receive checks in one zero-time
// poll that the socket is writable, has no exceptional condition and is
// readable; those checks are serialised under the layer's one lock, which no
// blocking wait ever holds.
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <mutex>

#include "platform/lock.h"
#include "transport/posix/socketLayer.h"
#include "transport/wil.h"

namespace kovra {

namespace posix {

platform::Lock& readinessLock() {
    static platform::Lock lock;
    return lock;
}

}  // namespace posix

namespace {

enum class Readiness { readable, nothing, exceptional, broken };

struct ReadinessCheck {
    Readiness readiness;
    int failure;  // the negative result when broken
};

ReadinessCheck checkReadiness(int socket) {
    std::lock_guard<platform::Lock> guard(posix::readinessLock());
    pollfd descriptor{socket, POLLIN | POLLOUT | POLLPRI, 0};
    const int ready = posix::pollUntil(&descriptor, 1, 0);
    if (ready < 0) return {Readiness::broken, posix::failEofFromErrno(-ready)};
    const short events = descriptor.revents;
    if ((events & POLLNVAL) != 0) return {Readiness::broken, posix::failEofFromErrno(EBADF)};
    if ((events & POLLERR) != 0) {
        // The pending error (a reset, say) tells the caller more than "closed".
        int pending = 0;
        socklen_t length = sizeof pending;
        ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &length);
        return {Readiness::broken, posix::failEofFromErrno(pending)};
    }
    if ((events & POLLOUT) == 0) return {Readiness::broken, posix::failWithoutSystemError()};
    if ((events & POLLPRI) != 0) return {Readiness::exceptional, 0};
    // A hang-up without input (a socket that never connected) reads as what it
    // is: the read reports the failure, instead of "nothing yet" for ever while
    // a wait keeps seeing the hang-up.
    if ((events & (POLLIN | POLLHUP)) == 0) return {Readiness::nothing, 0};
    return {Readiness::readable, 0};
}

// Urgent data stays flagged until it is read out of band, so each receive would
// report the condition again and the stream behind it could never be read.
// The instrument sends none; a stray urgent byte is dropped.
void dropUrgentByte(int socket) {
    char urgent;
    ::recv(socket, &urgent, 1, MSG_OOB | MSG_DONTWAIT);
}

int receiveWaiting(int socket, char* buffer, int size, int flags) {
    const ReadinessCheck check = checkReadiness(socket);
    switch (check.readiness) {
    case Readiness::broken:
        return check.failure;
    case Readiness::exceptional:
        dropUrgentByte(socket);
        return 0;
    case Readiness::nothing:
        return 0;
    case Readiness::readable:
        break;
    }
    if (buffer == nullptr || size <= 0) return 0;
    for (;;) {
        const ssize_t got = ::recv(socket, buffer, static_cast<std::size_t>(size), flags | MSG_DONTWAIT);
        if (got > 0) return static_cast<int>(got);
        if (got == 0) return posix::failWithoutSystemError();  // the peer closed
        const int error = errno;
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) return 0;
        return posix::failEofFromErrno(error);
    }
}

}  // namespace

int wilReceive(int socket, char* buffer, int size) {
    if (!posix::usableHandle(socket)) return posix::failWithoutSystemError();
    return receiveWaiting(socket, buffer, size, 0);
}

int wilPeekReceive(int socket, char* buffer, int size) {
    if (!posix::usableHandle(socket)) return posix::failWithoutSystemError();
    return receiveWaiting(socket, buffer, size, MSG_PEEK);
}

}  // namespace kovra
