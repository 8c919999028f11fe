// Reading without waiting. Before it reads, a receive checks in one zero-time
// select that the socket is writable, has no exceptional condition and is
// readable. The check works on the caller's own descriptors and takes no lock:
// the receives of two instruments never wait for each other.
#include "platform/event.h"
#include "transport/wil.h"
#include "transport/win32/socketLayer.h"

namespace kovra {

namespace {

enum class Condition { readable, nothing, exceptional, broken };

struct ReadinessCheck {
    Condition condition;
    int failure;  // the negative result when broken
};

ReadinessCheck checkReadiness(SOCKET socket) {
    winsock::Readiness wanted;
    wanted.readable = true;
    wanted.writable = true;
    wanted.exceptional = true;
    winsock::Readiness ready;
    const int found = winsock::selectUntil(socket, wanted, 0, nullptr, ready);
    if (found < 0) return {Condition::broken, winsock::failEof(-found)};
    if (!ready.writable) {
        // A socket with a pending error (a reset, say) tells the caller more
        // than "closed"; one that never connected has none.
        const int pending = winsock::pendingError(socket);
        return {Condition::broken, pending != 0 ? winsock::failEof(pending) : winsock::failWithoutSystemError()};
    }
    if (ready.exceptional) return {Condition::exceptional, 0};
    if (!ready.readable) return {Condition::nothing, 0};
    return {Condition::readable, 0};
}

// Urgent data stays flagged until it is read out of band, so each receive would
// report the condition again and the stream behind it could never be read.
// The instrument sends none; a stray urgent byte is dropped.
void dropUrgentByte(SOCKET socket) {
    char urgent;
    ::recv(socket, &urgent, 1, MSG_OOB);
}

int receiveWaiting(int socket, char* buffer, int size, int flags) {
    const SOCKET handle = winsock::toSocket(socket);
    const ReadinessCheck check = checkReadiness(handle);
    switch (check.condition) {
        case Condition::broken: return check.failure;
        case Condition::exceptional: dropUrgentByte(handle); return 0;
        case Condition::nothing: return 0;
        case Condition::readable: break;
    }
    if (buffer == nullptr || size <= 0) return 0;
    // Readable: the read returns at once (the acquisition has one reader).
    const int got = ::recv(handle, buffer, size, flags);
    if (got > 0) return got;
    if (got == 0) return winsock::failWithoutSystemError();  // the peer closed
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) return 0;
    return winsock::failEof(error);
}

}  // namespace

int wilReceive(int socket, char* buffer, int size) {
    if (!winsock::usableHandle(socket)) return winsock::failWithoutSystemError();
    return receiveWaiting(socket, buffer, size, 0);
}

int wilPeekReceive(int socket, char* buffer, int size) {
    if (!winsock::usableHandle(socket)) return winsock::failWithoutSystemError();
    return receiveWaiting(socket, buffer, size, MSG_PEEK);
}

int wilReceiveUnlessSet(int socket, char* buffer, int size, const platform::Event* cancel, bool& cancelled) {
    // select() takes no event handle: the event is looked at first.
    cancelled = cancel != nullptr && cancel->isSet();
    if (cancelled) return 0;
    return wilReceive(socket, buffer, size);
}

}  // namespace kovra
