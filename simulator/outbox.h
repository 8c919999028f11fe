#pragma once
// What a session still has to send, in order, each piece with the moment it is
// due. The greeting, the replies and the data stream all go through here, so a
// timed behaviour (a greeting in two pieces, scan notifiers spaced in time, a
// frame sent byte by byte, a close in the middle of a frame) is only a matter of
// how the pieces are queued.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace kovrasim {

using Clock = std::chrono::steady_clock;

struct Chunk {
    Clock::time_point due{};
    std::string bytes;
    std::size_t bytesPerSend = 0;       // 0: as many as the socket takes
    Clock::duration gapBetweenSends{};  // pause between two sends of this chunk
    bool closeAfter = false;            // the connection closes once it is out
    bool resetAfter = false;            // with closeAfter: reset it (RST) instead
    bool partOfStream = false;          // dropped by "stop" unless already begun
    std::uint64_t group = 0;            // chunks of one group stay whole (a frame)
};

class Outbox {
public:
    enum class WriteResult { nothingDue, wrote, blocked, closeNow, resetNow, failed };

    void push(Chunk chunk);
    bool empty() const { return chunks_.empty(); }
    bool hasStreamData() const;
    // When the next piece is due; none when nothing waits.
    std::optional<Clock::time_point> nextDue() const;
    // Due time of the last queued chunk, or now when nothing waits.
    Clock::time_point lastDue(Clock::time_point now) const;

    // Sends what is due at now, as far as the socket takes it without blocking.
    WriteResult write(int fd, Clock::time_point now);
    // Drops the stream chunks that have not begun; a group already under way is
    // finished, so the peer never sees half a frame because of a "stop".
    void dropStream();

private:
    std::deque<Chunk> chunks_;
    std::size_t headSent_ = 0;  // bytes of the first chunk already out
    std::optional<std::uint64_t> groupUnderWay_;
};

}  // namespace kovrasim
