#pragma once
// A plain POSIX TCP client on a loopback address, for tests, benchmarks and the
// corpus recorder that talk to the simulator directly rather than through the
// library. It refuses any address outside 127.0.0.0/8. Every read is bounded by
// a time limit; the client never waits without one.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace kovratest {

class RawLoopbackClient {
public:
    explicit RawLoopbackClient(std::uint16_t port, const char* loopbackHost = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        if (fd_ < 0 || inet_pton(AF_INET, loopbackHost, &peer.sin_addr) != 1 ||
            (ntohl(peer.sin_addr.s_addr) >> 24) != 127 ||
            ::connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
            close();
            return;
        }
        int on = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~RawLoopbackClient() { close(); }
    RawLoopbackClient(const RawLoopbackClient&) = delete;
    RawLoopbackClient& operator=(const RawLoopbackClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    // The socket, for a caller that reads in its own way (a benchmark's
    // tight loop); what this client buffered is not seen there.
    int descriptor() const { return fd_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Takes what arrived up to the end of needle; everything that arrived when
    // needle did not come within timeoutMs or the peer closed first.
    std::string readUntil(std::string_view needle, int timeoutMs) {
        Deadline deadline(timeoutMs);
        while (buffer_.find(needle) == std::string::npos && !deadline.passed() && fillOnce(deadline.remainingMs())) {}
        std::size_t at = buffer_.find(needle);
        return take(at == std::string::npos ? buffer_.size() : at + needle.size());
    }

    std::string readExactly(std::size_t count, int timeoutMs) {
        Deadline deadline(timeoutMs);
        while (buffer_.size() < count && !deadline.passed() && fillOnce(deadline.remainingMs())) {}
        return take(std::min(count, buffer_.size()));
    }

    // Everything that arrives within ms (a lower bound on how long it reads).
    std::string readFor(int ms) {
        Deadline deadline(ms);
        while (!deadline.passed() && fillOnce(deadline.remainingMs())) {}
        return take(buffer_.size());
    }

    // Reads until no byte has come for quietMs, or limitMs has passed.
    std::string readUntilQuiet(int quietMs, int limitMs) {
        Deadline deadline(limitMs);
        while (!deadline.passed() && fillOnce(std::min(quietMs, deadline.remainingMs()))) {}
        return take(buffer_.size());
    }

    // True once the peer has closed the connection (within timeoutMs); what
    // arrived before the close stays readable.
    bool waitForClose(int timeoutMs) {
        Deadline deadline(timeoutMs);
        while (!peerClosed_ && !deadline.passed() && fillOnce(deadline.remainingMs())) {}
        return peerClosed_;
    }
    bool peerClosed() const { return peerClosed_; }
    // True when the connection ended with a reset (RST) rather than a close (FIN).
    bool peerReset() const { return peerReset_; }

    // The size of every read so far, in order: how the bytes were cut in transit.
    const std::vector<std::size_t>& arrivals() const { return arrivals_; }

private:
    class Deadline {
    public:
        explicit Deadline(int ms) : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
        int remainingMs() const {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
            return left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        bool passed() const { return std::chrono::steady_clock::now() >= end_; }

    private:
        std::chrono::steady_clock::time_point end_;
    };

    // One bounded wait and read; false when nothing came in time or the
    // connection is over.
    bool fillOnce(int timeoutMs) {
        if (fd_ < 0 || peerClosed_) return false;
        pollfd entry{fd_, POLLIN, 0};
        if (poll(&entry, 1, timeoutMs) <= 0) return false;
        char chunk[65536];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            peerClosed_ = true;
            peerReset_ = n < 0 && errno == ECONNRESET;
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
        arrivals_.push_back(static_cast<std::size_t>(n));
        return true;
    }

    std::string take(std::size_t count) {
        std::string taken = buffer_.substr(0, count);
        buffer_.erase(0, count);
        return taken;
    }

    int fd_ = -1;
    std::string buffer_;
    bool peerClosed_ = false;
    bool peerReset_ = false;
    std::vector<std::size_t> arrivals_;
};

}  // namespace kovratest
