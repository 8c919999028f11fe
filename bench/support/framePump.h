#pragma once
// A loopback instrument for the benchmarks that time the exchange itself: it
// greets every connection with "ready\r\n" at once and answers each start
// command it expects ("start 1 q 0 0") with one frame as soon as the command
// is in: the bytes the simulator sends for that command (its frame encoder),
// but without its pause. The simulator takes a bare "start" only at a pause
// in its input (it cannot tell where the last number ends), which would set
// the pace of every exchange. Everything but a frame's last byte goes out in
// one write; the pump notes the monotonic time and then writes the last byte,
// so a host can tell how late it saw each frame.
//
// One connection at a time, served on the pump's own thread; the frame
// numbers start at 0 with each connection, as a run's interferograms do.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kovrabench {

class FramePump {
public:
    FramePump();
    ~FramePump();
    FramePump(const FramePump&) = delete;
    FramePump& operator=(const FramePump&) = delete;

    // Listens on 127.0.0.1 (an ephemeral port). false when it cannot.
    bool start();
    void stop();
    std::uint16_t port() const { return port_; }
    std::string address() const;  // "127.0.0.1:port"

    // The frame size from the next connection on: frames of q pairs per half,
    // for the command "start 1 q 0 0" (q = 1024 until told otherwise).
    void setPairsPerHalf(int q) { pairsPerHalf_ = q; }
    static std::string startCommand(int q) { return "start 1 " + std::to_string(q) + " 0 0"; }

    // Frames served on the current (or last) connection.
    std::size_t framesServed() const { return served_.load(); }
    // When the last byte of frame k of the current connection was written
    // (monotonic ns, taken just before that write); 0 when not yet, or beyond
    // the frames the pump keeps a time for.
    std::int64_t lastByteTimeNs(std::size_t k) const;

private:
    void serve();
    void serveConnection(int connection);
    bool sendFrame(int connection);

    static constexpr std::size_t timedFrames = 1 << 20;

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<int> pairsPerHalf_{1024};
    // The pump thread's own: the frame of the connection being served.
    int framePairs_ = 0;
    std::string command_;
    std::string frame_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> served_{0};
    std::unique_ptr<std::atomic<std::int64_t>[]> lastByteTimes_;
    std::thread thread_;
};

}  // namespace kovrabench
