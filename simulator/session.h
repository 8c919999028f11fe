#pragma once
// One connection to the instrument, served on a thread of its own: the greeting,
// then a loop that records and parses what the host sends, answers each command
// and plays the data stream, until the host closes, a "reboot" or a fault ends
// it, or the simulator stops. Nothing in it blocks for longer than a short poll,
// so a stop request is seen promptly.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "commandParser.h"
#include "instrumentSimulator.h"
#include "outbox.h"
#include "posixSocket.h"
#include "scanPlan.h"

namespace kovrasim {

// What a session needs from the simulator that runs it. Called from the
// session's own thread.
class SessionHost {
public:
    virtual Behaviour currentBehaviour() const = 0;
    virtual void recordReceived(std::size_t connection, std::string_view bytes) = 0;
    virtual void recordCommand(const std::string& text) = 0;
    // "sample NAME": what the frames carry from the next "start" on, on every
    // connection, as an instrument keeps the film in its compartment.
    virtual void setSample(Sample sample) = 0;
    virtual bool stopRequested() const = 0;
    // Milliseconds since the simulator was made: the clock of frame timestamps.
    virtual std::uint32_t clockMs() const = 0;

protected:
    ~SessionHost() = default;
};

class Session {
public:
    Session(SessionHost& host, Descriptor connection, std::size_t index);
    void run();  // returns when the connection is over; the socket is closed then
    bool finished() const { return finished_.load(); }

    // Longest a session sleeps in one poll: the bound on how late it sees a stop.
    static constexpr int kPollCapMs = 20;
    // A bare "start a b c d" is complete once no byte has followed it this long.
    static constexpr std::chrono::milliseconds kCommandPause{5};

private:
    struct Scan {
        StartRequest request;
        StreamBehaviour behaviour;
        int framesLeft;  // -1: until "stop"
        // Notifiers of the frame under way already queued; 0: none begun.
        std::int32_t notifiersQueued = 0;
    };

    int pollTimeoutMs(Clock::time_point now) const;
    bool receive(Clock::time_point now);  // false once the connection is over
    void takeCommands(Clock::time_point now, bool atPause);
    void dispatch(const Command& command, Clock::time_point now);
    void beginScan(const Command& command, const Behaviour& behaviour);
    void endScan();
    void refillStream(Clock::time_point now);
    void queueStream(std::vector<PlannedPiece> pieces, Clock::time_point now);
    void queueText(std::string text, Clock::time_point due);

    SessionHost& host_;
    Descriptor connection_;
    std::size_t index_;
    CommandParser parser_;
    Outbox outbox_;
    std::deque<Scan> scans_;
    Clock::time_point lastInput_{};
    std::int32_t nextFrameCounter_ = 1;
    std::uint64_t nextGroup_ = 1;
    bool closeRequested_ = false;
    std::atomic<bool> finished_{false};
};

}  // namespace kovrasim
