#pragma once
// The few POSIX socket operations the simulator needs, behind plain types. The
// simulator is a program of its own and does not use the library's transport.
// Every descriptor is close-on-exec and non-blocking; sends never raise SIGPIPE.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kovrasim {

// Owns one descriptor and closes it when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void close();

private:
    int fd_ = -1;
};

// A non-blocking call that found nothing to do (errno). EAGAIN and EWOULDBLOCK
// are one number on Linux and may be two elsewhere.
bool wouldBlock(int error);

// Parses a dotted IPv4 address; false when host is not one.
bool parseIPv4(const std::string& host, std::uint32_t& addressInHostOrder);
bool isLoopbackAddress(const std::string& host);  // in 127.0.0.0/8

// A listening TCP socket on host:port with SO_REUSEADDR; invalid on failure,
// with the reason in error.
Descriptor listenTcp(const std::string& host, std::uint16_t port, std::string& error);
std::uint16_t localPort(int fd);

// Takes one pending connection (invalid when none is waiting). Small replies go
// out at once (TCP_NODELAY): a greeting in two pieces must reach the peer as two.
Descriptor acceptConnection(int listenFd);

// Makes the next close of fd abortive: the peer gets a reset (RST), not a FIN.
void resetOnClose(int fd);

// poll() on one descriptor; the returned revents, 0 on time-out or interruption.
short waitReady(int fd, short events, int timeoutMs);

// Results of receiveSome and sendSome besides a positive byte count.
inline constexpr long kWouldBlock = -1;
inline constexpr long kFailed = -2;
long receiveSome(int fd, char* buffer, std::size_t size);    // 0: the peer closed
long sendSome(int fd, const char* bytes, std::size_t size);  // never 0 for size > 0

}  // namespace kovrasim
