/*
 * Serves one connection in a single loop: plan the next stream piece, poll, read, run commands,
 * write what is due. Commands go from the parser through dispatch, which either queues a reply or
 * adds a scan to scans_; refillStream turns the front scan into pieces. Replies and stream pieces
 * share one outbox and one run of group numbers, so both are scheduled behind what is already
 * queued.
 */
#include "session.h"

#include <algorithm>
#include <poll.h>

#include "instrumentReplies.h"

namespace kovrasim {
namespace {

constexpr std::size_t kReceiveChunk = 64 * 1024;

// Rounds up, so 0.3 ms becomes 1. Rounding down would give a timeout of 0 and keep the loop
// spinning until the piece is due.
int ceilMs(Clock::duration d) {
    if (d <= Clock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(d).count());
}

}  // namespace

Session::Session(SessionHost& host, Descriptor connection, std::size_t index)
    : host_(host), connection_(std::move(connection)), index_(index) {}

void Session::run() {
    Clock::time_point now = Clock::now();
    Clock::time_point due = now;
    for (TextPiece& piece : greetingPieces(host_.currentBehaviour().greeting)) {
        due += piece.delay;
        queueText(std::move(piece.text), due);
    }
    lastInput_ = now;
    while (!host_.stopRequested() && !closeRequested_) {
        now = Clock::now();
        // Comes before the timeout is worked out, since a piece queued here may be due sooner than
        // the poll cap.
        refillStream(now);
        std::optional<Clock::time_point> next = outbox_.nextDue();
        short events = POLLIN;
        // Writability is asked for only when something is due: an idle socket is nearly always
        // writable and would end each poll at once.
        if (next && *next <= now) events |= POLLOUT;
        short revents = waitReady(connection_.get(), events, pollTimeoutMs(now));
        now = Clock::now();
        if ((revents & (POLLIN | POLLHUP | POLLERR)) && !receive(now)) break;
        if (parser_.hasPending() && now - lastInput_ >= kCommandPause) takeCommands(now, true);
        if (closeRequested_) break;
        Outbox::WriteResult written = outbox_.write(connection_.get(), now);
        if (written == Outbox::WriteResult::resetNow) resetOnClose(connection_.get());
        if (written == Outbox::WriteResult::closeNow || written == Outbox::WriteResult::resetNow ||
            written == Outbox::WriteResult::failed)
            break;
    }
    connection_.close();
    // Set after the close, so whoever sees finished() return true finds the socket closed.
    finished_ = true;
}

// The nearest of three limits wins: with a piece due in 7.2 ms (8) and input 3 ms old (2 left of
// the pause), the result is 2, not the cap of 20. A piece already due does not shorten it, as run
// polls for POLLOUT then.
int Session::pollTimeoutMs(Clock::time_point now) const {
    int timeout = kPollCapMs;
    if (std::optional<Clock::time_point> next = outbox_.nextDue(); next && *next > now)
        timeout = std::min(timeout, ceilMs(*next - now));
    if (parser_.hasPending()) timeout = std::min(timeout, ceilMs(lastInput_ + kCommandPause - now));
    return timeout;
}

bool Session::receive(Clock::time_point now) {
    char buffer[kReceiveChunk];
    long n = receiveSome(connection_.get(), buffer, sizeof buffer);
    if (n == kWouldBlock) return true;
    if (n <= 0) {
        // The host is gone: what it sent last still counts as said.
        takeCommands(now, true);
        return false;
    }
    std::string_view bytes(buffer, static_cast<std::size_t>(n));
    host_.recordReceived(index_, bytes);
    parser_.feed(bytes);
    lastInput_ = now;
    takeCommands(now, false);
    return true;
}

// flushAtPause is tried only when next has nothing complete, so whole commands go first. Once a
// reboot is dispatched, commands behind it in the same input are dropped.
void Session::takeCommands(Clock::time_point now, bool atPause) {
    while (!closeRequested_) {
        std::optional<Command> command = parser_.next();
        if (!command && atPause) command = parser_.flushAtPause();
        if (!command) return;
        dispatch(*command, now);
    }
}

void Session::dispatch(const Command& command, Clock::time_point now) {
    host_.recordCommand(command.text);
    Behaviour behaviour = host_.currentBehaviour();
    switch (command.kind) {
        case CommandKind::start: beginScan(command, behaviour); break;
        case CommandKind::stop: endScan(); break;
        case CommandKind::reboot: closeRequested_ = true; break;  // closes at once, unsent replies too
        case CommandKind::sample:
            host_.setSample(static_cast<Sample>(command.arguments[0]));
            queueText(replyTo(command, behaviour), now);
            break;
        default: queueText(replyTo(command, behaviour), now); break;
    }
}

void Session::beginScan(const Command& command, const Behaviour& behaviour) {
    if (behaviour.stream.silent) return;
    StartRequest request{command.arguments[0], command.arguments[1], command.arguments[2], command.arguments[3]};
    int frames = behaviour.stream.framesPerStart <= 0 ? -1 : behaviour.stream.framesPerStart;
    // The stream behaviour is stored with the scan, so later changes do not reach it. A second
    // start waits behind the first, and if that one runs without end, until "stop" clears both.
    scans_.push_back({request, behaviour.stream, frames});
}

void Session::endScan() {
    scans_.clear();
    outbox_.dropStream();
}

void Session::refillStream(Clock::time_point now) {
    // The next piece is planned only once the last one is out, so a stream holds
    // one notifier or one frame in memory, never the backlog: not that of a
    // stream that runs until "stop", nor the notifiers of a start that asks for
    // 2^31 - 1 scans.
    while (!scans_.empty() && !outbox_.hasStreamData()) {
        Scan& scan = scans_.front();
        // Zero marks the boundary between frames, the one place where framesLeft is checked and
        // counted down. With two scans the count goes 1, 2, then back to 0 as the frame is queued.
        if (scan.notifiersQueued == 0) {
            if (scan.framesLeft == 0 || scan.behaviour.silent) {
                scans_.pop_front();
                continue;
            }
            if (scan.framesLeft > 0) --scan.framesLeft;
        }
        if (scan.notifiersQueued < scansOf(scan.request)) {
            ++scan.notifiersQueued;
            std::vector<PlannedPiece> notifier;
            notifier.push_back(planNotifier(scan.notifiersQueued, scan.behaviour));
            queueStream(std::move(notifier), now);
            continue;
        }
        scan.notifiersQueued = 0;
        Clock::time_point due = outbox_.lastDue(now);
        // The clock when the last notifier is due: 5000 now and 40 ms to go gives 5040. planFrame
        // adds the interval and stall itself.
        std::uint32_t startMs = host_.clockMs() + static_cast<std::uint32_t>(ceilMs(due - now));
        queueStream(planFrame(scan.request, scan.behaviour, nextFrameCounter_++, startMs), now);
    }
}

void Session::queueStream(std::vector<PlannedPiece> pieces, Clock::time_point now) {
    Clock::time_point due = outbox_.lastDue(now);
    // Fixed before the loop, because nextGroup_ moves inside it. From a base of 7, piece groups 0,
    // 1, 1 become 7, 8, 8 and leave nextGroup_ at 9.
    std::uint64_t groupBase = nextGroup_;
    for (PlannedPiece& piece : pieces) {
        due += piece.delay;
        Chunk chunk;
        chunk.due = due;
        chunk.bytes = std::move(piece.bytes);
        chunk.bytesPerSend = piece.bytesPerSend;
        chunk.gapBetweenSends = piece.gapBetweenSends;
        chunk.closeAfter = piece.closeAfter;
        chunk.resetAfter = piece.resetAfter;
        chunk.partOfStream = true;
        chunk.group = groupBase + static_cast<std::uint64_t>(piece.group);
        nextGroup_ = std::max(nextGroup_, chunk.group + 1);
        outbox_.push(std::move(chunk));
    }
}

void Session::queueText(std::string text, Clock::time_point due) {
    if (text.empty()) return;
    Chunk chunk;
    // A reply is never due before what is already queued, so it cannot land inside a frame that is
    // still going out.
    chunk.due = std::max(due, outbox_.lastDue(due));
    chunk.bytes = std::move(text);
    chunk.group = nextGroup_++;
    outbox_.push(std::move(chunk));
}

}  // namespace kovrasim
