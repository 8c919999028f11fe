#pragma once
// The ceiling of the acquisition loop's exchange: a minimal client that does
// on the wire what the loop does and nothing else. It connects, takes the
// greeting, and for each frame sends the start command and reads until the
// whole frame is in: a read that finds nothing waits until the socket is
// readable (the loop's readiness wait), reads ask for at most readSize bytes
// (1000 for the loop's read pattern; large for the machine's ceiling). It
// does not look at the samples.
//
// With checkBeforeRead, each read is preceded by the zero-time readiness
// check that the library's socket layer makes before it reads (writable, no
// exceptional condition, readable): the cost of that contract on its own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rawLoopbackClient.h"

namespace kovrabench {

class RawClient {
public:
    explicit RawClient(std::size_t readSize, bool checkBeforeRead = false);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Connects to 127.0.0.1:port and waits (at most 10 s) for "ready".
    bool connect(std::uint16_t port);
    void close();
    // Sends command and reads one whole frame; false on a failure or when no
    // frame is complete within 10 s.
    bool exchange(const std::string& command);
    // Bytes of the last frame (header and payload).
    std::size_t lastFrameBytes() const { return frameBytes_; }

private:
    bool readMore(std::int64_t deadlineNs);

    std::size_t readSize_;
    bool checkBeforeRead_;
    std::unique_ptr<kovratest::RawLoopbackClient> connection_;  // connects and sends
    int socket_ = -1;                                           // connection_'s, read here directly
    std::vector<unsigned char> buffer_;
    std::size_t filled_ = 0;
    std::size_t frameBytes_ = 0;
};

}  // namespace kovrabench
