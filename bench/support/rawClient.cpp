/*
 * Sends commands over a loopback socket and collects the framed replies in one buffer allocated at
 * construction. connection_ owns the socket and sends; readMore() reads from the same descriptor
 * and appends at filled_, for the greeting in connect() and for the frames in exchange().
 * connect() must succeed before exchange(), and one deadline covers all the reads of a call.
 */
#include "rawClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "monotonicClock.h"
#include "posixSocket.h"

namespace kovrabench {

namespace {

constexpr std::int64_t exchangeLimitNs = 10'000'000'000;
constexpr std::size_t headerBytes = 20;
constexpr std::size_t receiveCapacity = 1 << 21;  // beyond the largest frame

}  // namespace

RawClient::RawClient(std::size_t readSize, bool checkBeforeRead)
    : readSize_(readSize), checkBeforeRead_(checkBeforeRead), buffer_(receiveCapacity) {}

RawClient::~RawClient() { close(); }

void RawClient::close() {
    connection_.reset();
    socket_ = -1;
}

bool RawClient::connect(std::uint16_t port) {
    close();
    connection_ = std::make_unique<kovratest::RawLoopbackClient>(port);
    if (!connection_->connected()) return false;
    socket_ = connection_->descriptor();
    filled_ = 0;
    const std::int64_t deadline = monotonicNs() + exchangeLimitNs;
    // Searches everything received so far, so a greeting split over two reads is still found.
    while (std::string_view(reinterpret_cast<const char*>(buffer_.data()), filled_).find("ready") ==
           std::string_view::npos) {
        if (!readMore(deadline)) return false;
    }
    // Drops the greeting and whatever came with it: exchange() expects a header at the buffer's
    // start.
    filled_ = 0;
    return true;
}

// One read of at most readSize bytes; when nothing is waiting, a wait until
// the socket is readable first.
bool RawClient::readMore(std::int64_t deadlineNs) {
    for (;;) {
        // No room has to end here: a recv of zero bytes returns 0, which reads as a closed
        // connection below.
        const std::size_t room = std::min(readSize_, buffer_.size() - filled_);
        if (room == 0) return false;
        bool readable = true;
        if (checkBeforeRead_) {
            pollfd ready{socket_, POLLIN | POLLOUT | POLLPRI, 0};
            if (::poll(&ready, 1, 0) < 0 && errno != EINTR) return false;
            // Hang-up and error count as readable, so that recv gets to report them.
            readable = (ready.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        }
        if (readable) {
            const ssize_t got = ::recv(socket_, buffer_.data() + filled_, room, MSG_DONTWAIT);
            if (got > 0) {
                filled_ += static_cast<std::size_t>(got);
                return true;
            }
            if (got == 0) return false;
            if (errno == EINTR) continue;
            if (!kovrasim::wouldBlock(errno)) return false;
        }
        const std::int64_t left = deadlineNs - monotonicNs();
        if (left <= 0) return false;
        pollfd waiting{socket_, POLLIN, 0};
        // Rounded up, so the last fraction of a millisecond does not spin: 400000 ns left gives 1
        // ms. Longer waits are cut to 1000 ms, after which the loop checks the deadline again.
        const int timeoutMs = static_cast<int>(std::min<std::int64_t>(left / 1'000'000 + 1, 1000));
        if (::poll(&waiting, 1, timeoutMs) < 0 && errno != EINTR) return false;
    }
}

bool RawClient::exchange(const std::string& command) {
    if (!connection_ || !connection_->send(command)) return false;
    const std::int64_t deadline = monotonicNs() + exchangeLimitNs;
    while (filled_ < headerBytes) {
        if (!readMore(deadline)) return false;
    }
    // Big-endian length: bytes 0, 0, 64, 0 give 16384, hence a frame of 16404 bytes.
    const std::uint32_t payloadBytes = std::uint32_t{buffer_[12]} << 24 | std::uint32_t{buffer_[13]} << 16 |
                                       std::uint32_t{buffer_[14]} << 8 | std::uint32_t{buffer_[15]};
    frameBytes_ = headerBytes + payloadBytes;
    if (frameBytes_ > buffer_.size()) return false;
    while (filled_ < frameBytes_) {
        if (!readMore(deadline)) return false;
    }
    // Nothing follows a frame until the next command; keep what did anyway.
    std::memmove(buffer_.data(), buffer_.data() + frameBytes_, filled_ - frameBytes_);
    filled_ -= frameBytes_;
    return true;
}

}  // namespace kovrabench
