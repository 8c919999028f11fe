/*
 * Listens on a loopback port and answers start commands with prebuilt frames from a thread that
 * start() launches and stop() joins. On that thread serve() accepts one connection,
 * serveConnection() searches the incoming bytes for the expected command, and sendFrame() sends
 * the frame and records its time. The frame size, stop flag, frame count and times are atomics
 * because host threads use them while the pump runs; the command and frame strings belong to the
 * pump thread. Waits are cut into short polls so that a stop request is noticed.
 */
#include "framePump.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "frameWork.h"
#include "monotonicClock.h"

namespace kovrabench {

namespace {

constexpr int pollSliceMs = 20;  // how late the pump sees a stop request
constexpr char greeting[] = "ready\r\n";

// A short send moves the pointer on and the loop sends the rest. MSG_NOSIGNAL turns a write to a
// closed peer into a false return instead of a SIGPIPE that would end the benchmark.
bool sendAll(int socket, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(socket, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace

FramePump::FramePump() : lastByteTimes_(new std::atomic<std::int64_t>[timedFrames]) {}

FramePump::~FramePump() { stop(); }

bool FramePump::start() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return false;
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The zeroed port asks the kernel for a free one; getsockname() then overwrites address with
    // the port actually bound.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        listener_ = -1;
        return false;
    }
    port_ = ntohs(address.sin_port);
    // Cleared before the thread starts: after an earlier stop() it is still true, and serve()
    // would return at once.
    stopping_ = false;
    thread_ = std::thread([this] { serve(); });
    return true;
}

void FramePump::stop() {
    stopping_ = true;
    // Joined before the listener is closed, because serve() polls and accepts on that descriptor.
    // A second call finds nothing to join or close.
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
}

std::string FramePump::address() const { return "127.0.0.1:" + std::to_string(port_); }

std::int64_t FramePump::lastByteTimeNs(std::size_t k) const { return k < timedFrames ? lastByteTimes_[k].load() : 0; }

void FramePump::serve() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, pollSliceMs) <= 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        const int on = 1;
        // Every write goes out at once: the frame's last byte must not wait
        // for an acknowledgement of the bytes before it.
        ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        serveConnection(connection);
        ::close(connection);
    }
}

void FramePump::serveConnection(int connection) {
    // Built before the greeting: a host's connect, not its exchange, waits for it.
    if (framePairs_ != pairsPerHalf_.load()) {
        framePairs_ = pairsPerHalf_.load();
        command_ = startCommand(framePairs_);
        frame_ = simulatorFrame(framePairs_);
    }
    served_ = 0;
    for (std::size_t k = 0; k < 64; ++k) lastByteTimes_[k] = 0;
    if (!sendAll(connection, greeting, sizeof greeting - 1)) return;
    std::string pending;
    char buffer[4096];
    while (!stopping_) {
        pollfd waiting{connection, POLLIN, 0};
        if (::poll(&waiting, 1, pollSliceMs) <= 0) continue;
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;  // the host closed
        pending.append(buffer, static_cast<std::size_t>(got));
        // Each complete start command gets its frame; "stop" and anything
        // else is dropped.
        std::size_t at;
        while ((at = pending.find(command_)) != std::string::npos) {
            pending.erase(0, at + command_.size());
            if (!sendFrame(connection)) return;
        }
        // Keeps the tail that may hold the first part of a command split between two reads. With
        // the 16-character "start 1 1024 0 0", 20 unmatched bytes lose their first 4.
        if (pending.size() > command_.size()) pending.erase(0, pending.size() - command_.size());
    }
}

bool FramePump::sendFrame(int connection) {
    const std::size_t k = served_.load();
    // Clears the next frame's slot ahead of time, so that asking for a frame not yet sent gives 0
    // and not a time from an earlier connection.
    if (k + 1 < timedFrames) lastByteTimes_[k + 1] = 0;
    if (!sendAll(connection, frame_.data(), frame_.size() - 1)) return false;
    const std::int64_t lastByte = monotonicNs();
    // Time and count are stored before the last byte goes out, so a host that holds the whole
    // frame already finds both.
    if (k < timedFrames) lastByteTimes_[k] = lastByte;
    served_ = k + 1;
    return sendAll(connection, frame_.data() + frame_.size() - 1, 1);
}

}  // namespace kovrabench
