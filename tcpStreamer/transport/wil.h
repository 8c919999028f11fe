#pragma once
// The socket layer the streamer and the acquisition loop talk through.
//
// A socket is an integer handle, never 0 (0 means "not connected" to the
// streamer); an operation on handle 0 fails as on a closed socket and touches no
// descriptor. A negative result is a library status (-1 WIL_EOF, -8
// WIL_TIMED_OUT, ...) or a negated system error number in Winsock numbering, so
// a host sees the same codes on every platform: a refused connection is -10061.
//
// The zero-time readiness checks of wilReceive / wilPeekReceive run under one
// lock; no blocking wait ever holds it.
#include <cstdint>

namespace kovra::platform {
class Event;
}

namespace kovra {

// Library statuses used by this layer.
constexpr int wilEof = -1;  // peer closed, socket not writable, or the call failed
constexpr int wilBadDotted = -6;
constexpr int wilTimedOut = -8;

// Winsock numbers that this layer produces itself.
constexpr int wsaInterrupted = 10004;  // a wait ended by its cancel event
constexpr int wsaAddressNotAvailable = 10049;
constexpr int wsaConnectionRefused = 10061;

// Starts the socket layer: 1, or a negated system error. Harmless when repeated.
int wilStartup();
// A new IPv4 stream socket (close-on-exec, never 0), or negative.
int wilOpenTcpSocket();
// "a.b.c.d" as a host-order 32-bit number, first number in the high byte; any
// other text gives 0. Names are not resolved.
std::uint32_t wilDottedToAddress(const char* dotted);
// true when dotted is such a text (so "0.0.0.0" is one, and gives 0 too).
bool wilIsDottedAddress(const char* dotted);
// Connects; 1 on success, else negative. Address 0 fails with -10049, as on
// Windows. When cancel is given and becomes set, the attempt ends with -10004.
// A peer that does not answer within connectLimitMs (an instrument that is
// switched off or unplugged sends no reset, and the system's own retries
// take over two minutes) ends it with -10060.
constexpr int connectLimitMs = 10000;
int wilConnectSocket(int socket, std::uint32_t address, std::uint16_t port, const platform::Event* cancel = nullptr);
// Sets the linger option (capped at 1 s: closing must not hold the caller) and
// closes. 1, or negative.
int wilCloseWithLinger(int socket, int lingerSeconds);
// Never waits: 0 when nothing is waiting, else the bytes moved (1..size), -1
// when the socket is not writable, the peer closed or the read failed.
int wilReceive(int socket, char* buffer, int size);
// As wilReceive, but the bytes stay queued.
int wilPeekReceive(int socket, char* buffer, int size);
// Sends the text without its terminator: the bytes sent, or -1 (wilLastError
// tells why; 10060 when the peer took nothing for 5 s). Never raises SIGPIPE.
int wilSendText(int socket, const char* text);
// The library's text for a status: at most max characters and a terminator
// (buffer of max + 1); 1, or 0 with an empty text for a status without one.
int wilStatusText(int status, char* buffer, int max);

// Extensions of this library.

// Waits until the socket is readable (data, end of stream or an error are all
// "readable": the next wilReceive tells which), cancel is set, or timeoutMs has
// passed (0 or less looks once without waiting). 1 readable, 0 time-out,
// 2 cancelled, negative for a bad handle.
int wilWaitReadable(int socket, int timeoutMs, const platform::Event* cancel);
// wilReceive, unless cancel is set: then cancelled is true, nothing is read
// and the result is 0. Where the platform can, the look at cancel is part of
// the receive's zero-time readiness check (one system call for both);
// otherwise it comes first. A null cancel is never set.
int wilReceiveUnlessSet(int socket, char* buffer, int size, const platform::Event* cancel, bool& cancelled);
// Shuts both directions down without closing the descriptor, so a thread that
// is blocked on or polling the socket fails at once. 1, or negative.
int wilShutdown(int socket);
// Winsock number of the calling thread's last failed operation of this layer,
// 0 when that failure had no system error behind it (a closed peer).
int wilLastError();
// The system's text for a Winsock number (the text of the underlying error on
// POSIX); empty when there is none. Returns the length written.
int wilErrorText(int winsockNumber, char* buffer, int size);

}  // namespace kovra
