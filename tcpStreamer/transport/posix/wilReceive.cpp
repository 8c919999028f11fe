// Reading without waiting. Before it reads, a receive checks in one zero-time
// poll that the socket is writable, has no exceptional condition and is
// readable. The check works on the caller's own descriptors and takes no lock:
// the receives of two instruments never wait for each other. The acquisition loop's receive also looks at its
// kill event in that same poll: one system call per read, not two.
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/event.h"
#include "transport/posix/socketLayer.h"
#include "transport/wil.h"

namespace kovra {

namespace {

enum class Readiness { readable, nothing, exceptional, broken };

struct ReadinessCheck {
    Readiness readiness;
    int failure;  // the negative result when broken
};

// cancelDescriptor (an event's, -1 for none) is looked at in the same poll:
// when it is readable the event is set, cancelled becomes true and nothing
// else counts.
ReadinessCheck checkReadiness(int socket, int cancelDescriptor, bool& cancelled) {
    pollfd descriptors[2] = {{socket, POLLIN | POLLOUT | POLLPRI, 0}, {cancelDescriptor, POLLIN, 0}};
    const int ready = posix::pollUntil(descriptors, cancelDescriptor >= 0 ? 2 : 1, 0);
    if (ready < 0) return {Readiness::broken, posix::failEofFromErrno(-ready)};
    if (cancelDescriptor >= 0 && (descriptors[1].revents & POLLIN) != 0) {
        cancelled = true;
        return {Readiness::nothing, 0};
    }
    const short events = descriptors[0].revents;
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

int receiveWaiting(int socket, char* buffer, int size, int flags, int cancelDescriptor, bool& cancelled) {
    const ReadinessCheck check = checkReadiness(socket, cancelDescriptor, cancelled);
    if (cancelled) return 0;
    switch (check.readiness) {
        case Readiness::broken: return check.failure;
        case Readiness::exceptional: dropUrgentByte(socket); return 0;
        case Readiness::nothing: return 0;
        case Readiness::readable: break;
    }
    if (buffer == nullptr || size <= 0) return 0;
    for (;;) {
        const ssize_t got = ::recv(socket, buffer, static_cast<std::size_t>(size), flags | MSG_DONTWAIT);
        if (got > 0) return static_cast<int>(got);
        if (got == 0) return posix::failWithoutSystemError();  // the peer closed
        const int error = errno;
        if (error == EINTR) continue;
        if (posix::wouldBlock(error)) return 0;
        return posix::failEofFromErrno(error);
    }
}

}  // namespace

int wilReceive(int socket, char* buffer, int size) {
    if (!posix::usableHandle(socket)) return posix::failWithoutSystemError();
    bool cancelled = false;
    return receiveWaiting(socket, buffer, size, 0, -1, cancelled);
}

int wilPeekReceive(int socket, char* buffer, int size) {
    if (!posix::usableHandle(socket)) return posix::failWithoutSystemError();
    bool cancelled = false;
    return receiveWaiting(socket, buffer, size, MSG_PEEK, -1, cancelled);
}

int wilReceiveUnlessSet(int socket, char* buffer, int size, const platform::Event* cancel, bool& cancelled) {
    cancelled = false;
    const int cancelDescriptor = cancel != nullptr ? cancel->pollDescriptor() : -1;
    if (!posix::usableHandle(socket) || (cancel != nullptr && cancelDescriptor < 0)) {
        // No poll to share (or an event without a descriptor): look first.
        if (cancel != nullptr && cancel->isSet()) {
            cancelled = true;
            return 0;
        }
        return wilReceive(socket, buffer, size);
    }
    return receiveWaiting(socket, buffer, size, 0, cancelDescriptor, cancelled);
}

}  // namespace kovra
