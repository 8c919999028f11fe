/*
 * Wraps the socket calls so that callers see descriptors, byte counts and two negative codes
 * instead of errno. A Descriptor closes what it holds, which lets the setup steps of a listener
 * simply return on failure. Reads and writes retry when a signal interrupts them and report a full
 * or empty socket separately from an error, so a caller can go back to polling.
 */
#include "posixSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kovrasim {

bool wouldBlock(int error) {
#if EAGAIN == EWOULDBLOCK
    return error == EAGAIN;
#else
    return error == EAGAIN || error == EWOULDBLOCK;
#endif
}

Descriptor::~Descriptor() { close(); }

// The source is set to -1 so that its destructor does not close the descriptor now owned here.
Descriptor::Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    // Without this test a self-move would close the descriptor and then lose its number.
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void Descriptor::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes a second close() harmless; otherwise it could close an unrelated descriptor that
        // has since been given the same number.
        fd_ = -1;
    }
}

bool parseIPv4(const std::string& host, std::uint32_t& addressInHostOrder) {
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
    addressInHostOrder = ntohl(address.s_addr);
    return true;
}

bool isLoopbackAddress(const std::string& host) {
    std::uint32_t address = 0;
    return parseIPv4(host, address) && (address >> 24) == 127;
}

Descriptor listenTcp(const std::string& host, std::uint16_t port, std::string& error) {
    std::uint32_t address = 0;
    if (!parseIPv4(host, address)) {
        error = "not a dotted IPv4 address: " + host;
        return {};
    }
    Descriptor socketFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socketFd.valid()) {
        error = std::string("socket: ") + std::strerror(errno);
        return {};
    }
    // A restarted simulator must get its port back while old connections linger.
    int on = 1;
    if (setsockopt(socketFd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        error = std::string("SO_REUSEADDR: ") + std::strerror(errno);
        return {};
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(address);
    if (bind(socketFd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = "bind " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
        return {};
    }
    if (listen(socketFd.get(), 16) != 0) {
        error = std::string("listen: ") + std::strerror(errno);
        return {};
    }
    return socketFd;
}

std::uint16_t localPort(int fd) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // After a bind to port 0, this is how the port the kernel picked becomes known.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

Descriptor acceptConnection(int listenFd) {
    // On Linux an accepted socket does not inherit the listener's non-blocking flag, so both flags
    // are asked for again.
    Descriptor connection(accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (connection.valid()) {
        int on = 1;
        setsockopt(connection.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return connection;
}

void resetOnClose(int fd) {
    linger option{};
    option.l_onoff = 1;
    option.l_linger = 0;
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
}

short waitReady(int fd, short events, int timeoutMs) {
    pollfd entry{fd, events, 0};
    // poll() may also report POLLERR or POLLHUP unasked, so callers must test the bits they want
    // rather than for non-zero.
    if (poll(&entry, 1, timeoutMs) <= 0) return 0;
    return entry.revents;
}

long receiveSome(int fd, char* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = recv(fd, buffer, size, 0);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        return wouldBlock(errno) ? kWouldBlock : kFailed;
    }
}

long sendSome(int fd, const char* bytes, std::size_t size) {
    for (;;) {
        ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
        if (n > 0) return static_cast<long>(n);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && wouldBlock(errno)) return kWouldBlock;
        // A peer that has gone ends here too: MSG_NOSIGNAL turns the signal into an EPIPE error.
        return kFailed;
    }
}

}  // namespace kovrasim
