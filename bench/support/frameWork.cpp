/*
 * Keeps two copies of one simulator frame: frame_, which stays unchanged, and the one in the run's
 * receive buffer that processing reads. The constructor builds the first and loads the second;
 * processFrame then leaves its result in the run's interferogram array, which interferogram()
 * exposes without copying.
 */
#include "frameWork.h"

#include <cstring>

#include "acquisition/frameFormat.h"
#include "acquisition/instrumentRun.h"
#include "acquisition/interferogramProcessing.h"
#include "scanPlan.h"

namespace kovrabench {

std::string simulatorFrame(int pairsPerHalf, int scans, std::int32_t counter) {
    kovrasim::StartRequest request;
    request.scans = scans;
    request.points = pairsPerHalf;
    return kovrasim::buildFrame(request, kovrasim::StreamBehaviour{}, counter, 0);
}

// Each pair is two words and there are two halves, so 1024 pairs per half give 4096 words.
FrameWork::FrameWork(int pairsPerHalf)
    : pairsPerHalf_(pairsPerHalf),
      wordCount_(static_cast<std::uint32_t>(pairsPerHalf) * 4),
      frame_(simulatorFrame(pairsPerHalf)),
      run_(std::make_unique<kovra::InstrumentRun>()) {
    run_->work.wordCount = wordCount_;
    loadFrame();
}

// Defined here because the header only forward-declares InstrumentRun, and unique_ptr needs the
// complete type to delete it.
FrameWork::~FrameWork() = default;

void FrameWork::loadFrame() { std::memcpy(run_->work.streamBuffer, frame_.data(), frame_.size()); }

const double* FrameWork::interferogram() const { return run_->work.interferogram; }

const unsigned char* FrameWork::receiveBuffer() const { return run_->work.streamBuffer; }

void FrameWork::processFrame() {
    kovra::AcquisitionWorkArea& s = run_->work;
    const std::uint32_t words = wordCount_;
    const int q = static_cast<int>(kovra::pairsPerHalf(words));
    // locatingPayload: the payload stays in network order
    s.payload = s.streamBuffer + kovra::frameHeaderBytes;
    // splittingForwardHalf
    kovra::swapAndSplitForwardHalf(s.payload, words, s.evenSamples, s.oddSamples);
    // Must finish before the reverse half is split, which reuses evenSamples and oddSamples.
    kovra::combineChannels(run_->processing, s.evenSamples, s.oddSamples, s.interferogram, q, 1, 1);
    // splittingReverseHalf
    kovra::swapAndSplitReverseHalf(s.payload, words, s.evenSamples, s.oddSamples);
    // The reverse half follows the forward one: with q = 1024 it starts at index 1024.
    kovra::combineChannels(run_->processing, s.evenSamples, s.oddSamples, s.interferogram + q, q, 1, 1);
    kovra::zeroUncoveredPoints(s.interferogram, words);
    // scalingInterferogram: one scan, a scale of 1, no pass
}

}  // namespace kovrabench
