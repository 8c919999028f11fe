#pragma once
// What the POSIX socket functions share: the handle rule, the per-thread last
// error in Winsock numbering, the errno translation, and a poll that survives
// signals and keeps to a monotonic deadline.
#include <cerrno>
#include <cstdint>

struct pollfd;

namespace kovra::posix {

// Handle 0 means "not connected" to the streamer and is standard input here;
// neither it nor a negative number may ever reach a system call.
inline bool usableHandle(int socket) { return socket > 0; }

// A non-blocking call that found nothing to do. EAGAIN and EWOULDBLOCK are one
// number on Linux and may be two elsewhere.
inline bool wouldBlock(int errnoValue) {
#if EAGAIN == EWOULDBLOCK
    return errnoValue == EAGAIN;
#else
    return errnoValue == EAGAIN || errnoValue == EWOULDBLOCK;
#endif
}

// The Winsock number for an errno value; an errno without one passes as itself.
int winsockFromErrno(int errnoValue);
// The errno value behind a Winsock number; a number without one passes as itself.
int errnoFromWinsock(int winsockNumber);

// Stores the calling thread's last error of this layer (Winsock numbering).
void recordLastError(int winsockNumber);
// A failed system call: records its errno (captured by the caller right after
// the call) and returns the negated Winsock number.
int failFromErrno(int errnoValue);
// The same for the reading and sending calls, whose callers take every failure
// as WIL_EOF: records the errno and returns WIL_EOF.
int failEofFromErrno(int errnoValue);
// A failure without a system error behind it (closed peer, handle 0, socket
// not writable): records 0 and returns WIL_EOF.
int failWithoutSystemError();

// poll() that resumes after a signal with the time that is left. deadlineMs is
// a monotonic time (platform::monotonicMs), or negative for no limit. Returns
// poll's count (0 once the deadline has passed), or -errno on failure.
int pollUntil(pollfd* descriptors, int count, std::int64_t deadlineMs);

}  // namespace kovra::posix
