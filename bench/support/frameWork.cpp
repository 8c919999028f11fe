/*
 * Builds one simulator frame, keeps it as a string, and runs the processing steps on a copy in a
 * streamer's work area. The constructor sets the word count and loads the first copy;
 * processFrame() then leaves the combined result in the interferogram array that interferogram()
 * exposes.
 */
#include "frameWork.h"

#include <cstring>

#include "acquisition/frameFormat.h"
#include "acquisition/interferogramProcessing.h"
#include "instrument/kovraStreamer.h"
#include "scanPlan.h"

namespace kovrabench {

std::string simulatorFrame(int pairsPerHalf, int scans, std::int32_t counter) {
    kovrasim::StartRequest request;
    request.scans = scans;
    request.points = pairsPerHalf;
    return kovrasim::buildFrame(request, kovrasim::StreamBehaviour{}, counter, 0);
}

// Each half has q pairs of two samples, hence 4q words: q = 1024 gives 4096.
FrameWork::FrameWork(int pairsPerHalf)
    : pairsPerHalf_(pairsPerHalf),
      wordCount_(static_cast<std::uint32_t>(pairsPerHalf) * 4),
      frame_(simulatorFrame(pairsPerHalf)),
      streamer_(std::make_unique<kovra::KovraStreamer>("127.0.0.1")) {
    streamer_->workArea().wordCount.store(wordCount_);
    loadFrame();
}

// Defined here, where KovraStreamer is complete, since the header just declares it and unique_ptr
// needs the full type to delete it.
FrameWork::~FrameWork() = default;

void FrameWork::loadFrame() { std::memcpy(streamer_->workArea().streamBuffer, frame_.data(), frame_.size()); }

const double* FrameWork::interferogram() const { return streamer_->workArea().interferogram; }

const unsigned char* FrameWork::receiveBuffer() const { return streamer_->workArea().streamBuffer; }

void FrameWork::processFrame() {
    kovra::AcquisitionWorkArea& s = streamer_->workArea();
    const std::uint32_t words = wordCount_;
    const int q = static_cast<int>(kovra::pairsPerHalf(words));
    // locatingPayload: the payload stays in network order
    s.payload = s.streamBuffer + kovra::frameHeaderBytes;
    // splittingForwardHalf
    kovra::swapAndSplitForwardHalf(s.payload, words, s.evenSamples, s.oddSamples);
    // Must run before the reverse half is split, which reuses the same two sample arrays. The
    // forward half fills values 0 to q - 1, the reverse half q to 2q - 1.
    kovra::combineChannels(s.evenSamples, s.oddSamples, s.interferogram, q, 1, 1);
    // splittingReverseHalf
    kovra::swapAndSplitReverseHalf(s.payload, words, s.evenSamples, s.oddSamples);
    kovra::combineChannels(s.evenSamples, s.oddSamples, s.interferogram + q, q, 1, 1);
    kovra::zeroUncoveredPoints(s.interferogram, words);
    // scalingInterferogram: one scan, a scale of 1, no pass
}

}  // namespace kovrabench
