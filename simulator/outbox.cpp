/*
 * Keeps a queue of timed chunks and writes it to a non-blocking socket strictly from the front, so
 * a chunk that is not yet due holds back those behind it. Progress inside the front chunk lives in
 * headSent_, which write() advances and dropStream() must keep valid.
 */
#include "outbox.h"

#include <algorithm>

#include "posixSocket.h"

namespace kovrasim {

void Outbox::push(Chunk chunk) { chunks_.push_back(std::move(chunk)); }

bool Outbox::hasStreamData() const {
    return std::any_of(chunks_.begin(), chunks_.end(), [](const Chunk& c) { return c.partOfStream; });
}

std::optional<Clock::time_point> Outbox::nextDue() const {
    if (chunks_.empty()) return std::nullopt;
    return chunks_.front().due;
}

Clock::time_point Outbox::lastDue(Clock::time_point now) const {
    return chunks_.empty() ? now : std::max(now, chunks_.back().due);
}

// Returns blocked even when earlier passes of this call sent bytes, so blocked does not mean that
// nothing went out.
Outbox::WriteResult Outbox::write(int fd, Clock::time_point now) {
    WriteResult result = WriteResult::nothingDue;
    while (!chunks_.empty() && chunks_.front().due <= now) {
        Chunk& head = chunks_.front();
        std::size_t remaining = head.bytes.size() - headSent_;
        // With 10 bytes left and bytesPerSend 4, successive sends offer 4, 4 and 2 bytes.
        std::size_t size = head.bytesPerSend == 0 ? remaining : std::min(remaining, head.bytesPerSend);
        if (size > 0) {
            long sent = sendSome(fd, head.bytes.data() + headSent_, size);
            if (sent == kWouldBlock) return WriteResult::blocked;
            if (sent == kFailed) return WriteResult::failed;
            headSent_ += static_cast<std::size_t>(sent);
            groupUnderWay_ = head.group;
            result = WriteResult::wrote;
        }
        if (headSent_ < head.bytes.size()) {
            if (head.bytesPerSend != 0) {
                // The pause counts from this send, not from the old due time, so a late call
                // causes no burst of catch-up sends.
                head.due = now + head.gapBetweenSends;
                if (head.gapBetweenSends > Clock::duration::zero()) return result;
            }
            continue;
        }
        // Read before pop_front(), which destroys the chunk that head refers to.
        const bool close = head.closeAfter;
        const bool reset = head.resetAfter;
        chunks_.pop_front();
        headSent_ = 0;
        if (close) return reset ? WriteResult::resetNow : WriteResult::closeNow;
    }
    return result;
}

void Outbox::dropStream() {
    bool headBegun = headSent_ > 0;
    std::deque<Chunk> kept;
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
        const Chunk& chunk = chunks_[i];
        bool underWay = (i == 0 && headBegun) || (groupUnderWay_ && chunk.group == *groupUnderWay_);
        if (!chunk.partOfStream || underWay) kept.push_back(std::move(chunks_[i]));
    }
    chunks_ = std::move(kept);  // a begun head stays first, so headSent_ still counts its bytes
}

}  // namespace kovrasim
