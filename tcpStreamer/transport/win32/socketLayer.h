#pragma once
// What the Winsock functions share: the handle rule, the per-thread last error
// (Winsock's own numbers), the start-up, and the select() helpers.
#include <winsock2.h>

#include <cstdint>

namespace kovra::platform {
class Event;
}  // namespace kovra::platform

namespace kovra::winsock {

// Handle 0 means "not connected" to the streamer; neither it nor a negative
// number may ever reach a system call. A SOCKET is a system handle, whose
// value always fits 32 bits.
inline bool usableHandle(int socket) { return socket > 0; }
inline SOCKET toSocket(int socket) { return static_cast<SOCKET>(static_cast<std::uintptr_t>(socket)); }

// WSAStartup, once per process (again after a failure). 0, or the Winsock error.
int ensureStarted();

// Stores the calling thread's last error of this layer.
void recordLastError(int winsockNumber);
// A failed system call: records its number (WSAGetLastError, read by the caller
// right after the call) and returns it negated.
int fail(int winsockNumber);
// The same for the reading and sending calls, whose callers take every failure
// as WIL_EOF: records the number and returns WIL_EOF.
int failEof(int winsockNumber);
// A failure without a system error behind it (closed peer, handle 0, socket
// not writable): records 0 and returns WIL_EOF.
int failWithoutSystemError();

// Sets the socket's blocking mode; false when the system refuses.
bool setNonBlocking(SOCKET socket, bool nonBlocking);
// The error that the socket holds (SO_ERROR), 0 when none.
int pendingError(SOCKET socket);

// select() on one socket until it is ready for one of the wanted conditions,
// the deadline (platform::monotonicMs; negative: none) has passed, or, when
// cancel is given, cancel is set; cancel is looked at every few milliseconds.
// The conditions found come back in ready. 1 ready, 0 deadline passed, 2
// cancelled, or the negated Winsock error of a failed select.
struct Readiness {
    bool readable = false;
    bool writable = false;
    bool exceptional = false;  // urgent data, or a connect that failed
};
int selectUntil(SOCKET socket, Readiness wanted, std::int64_t deadlineMs, const platform::Event* cancel,
                Readiness& ready);

}  // namespace kovra::winsock
