// The calling thread's last failure of the socket layer, in Winsock numbering.
// Per thread, like WSAGetLastError: the worker's read errors must not overwrite
// what a host thread is about to record.
#include "transport/posix/socketLayer.h"
#include "transport/wil.h"

namespace kovra::posix {

namespace {
thread_local int lastFailure = 0;
}  // namespace

void recordLastError(int winsockNumber) { lastFailure = winsockNumber; }

int failFromErrno(int errnoValue) {
    if (errnoValue == 0) return failWithoutSystemError();
    const int winsock = winsockFromErrno(errnoValue);
    recordLastError(winsock);
    return -winsock;
}

int failEofFromErrno(int errnoValue) {
    recordLastError(errnoValue == 0 ? 0 : winsockFromErrno(errnoValue));
    return wilEof;
}

int failWithoutSystemError() {
    recordLastError(0);
    return wilEof;
}

}  // namespace kovra::posix

namespace kovra {

int wilLastError() { return posix::lastFailure; }

}  // namespace kovra
