// The calling thread's last failure of the socket layer, in Winsock numbering.
// Per thread, like WSAGetLastError, but kept apart from it: the system's later
// calls (a log write, say) must not change what a caller reads.
#include "transport/wil.h"
#include "transport/win32/socketLayer.h"

namespace kovra::winsock {

namespace {
thread_local int lastFailure = 0;
}  // namespace

void recordLastError(int winsockNumber) { lastFailure = winsockNumber; }

int fail(int winsockNumber) {
    if (winsockNumber == 0) return failWithoutSystemError();
    recordLastError(winsockNumber);
    return -winsockNumber;
}

int failEof(int winsockNumber) {
    recordLastError(winsockNumber);
    return wilEof;
}

int failWithoutSystemError() {
    recordLastError(0);
    return wilEof;
}

}  // namespace kovra::winsock

namespace kovra {

int wilLastError() { return winsock::lastFailure; }

}  // namespace kovra
