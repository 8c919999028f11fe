#pragma once
// The frame work of the acquisition loop, outside the loop: one frame's bytes
// in a run's receive buffer, and the steps of the loop's processing
// states (swapping, the two splitting states, scaling) run over the run's
// own work arrays, with the same calls in the same order as the loop makes
// them. The frame's bytes are those the simulator sends for "start 1 q 0 0".
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kovra {
struct InstrumentRun;
}

namespace kovrabench {

class FrameWork {
public:
    explicit FrameWork(int pairsPerHalf);
    ~FrameWork();
    FrameWork(const FrameWork&) = delete;
    FrameWork& operator=(const FrameWork&) = delete;

    // Puts the frame's network-order bytes back at the start of the receive
    // buffer, where a frame lands after the start command.
    void loadFrame();
    // Swap, split and combine both halves, scale: what the loop does with a
    // complete frame before it stores it.
    void processFrame();

    std::size_t frameBytes() const { return frame_.size(); }
    const std::string& frame() const { return frame_; }
    std::uint32_t wordCount() const { return wordCount_; }
    int pairsPerHalf() const { return pairsPerHalf_; }
    const double* interferogram() const;
    const unsigned char* receiveBuffer() const;

private:
    int pairsPerHalf_;
    std::uint32_t wordCount_;
    std::string frame_;
    std::unique_ptr<kovra::InstrumentRun> run_;
};

// The frame the simulator sends for "start scans q 0 0".
std::string simulatorFrame(int pairsPerHalf, int scans = 1, std::int32_t counter = 1);

}  // namespace kovrabench
