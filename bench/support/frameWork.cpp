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

FrameWork::FrameWork(int pairsPerHalf)
    : pairsPerHalf_(pairsPerHalf),
      wordCount_(static_cast<std::uint32_t>(pairsPerHalf) * 4),
      frame_(simulatorFrame(pairsPerHalf)),
      streamer_(std::make_unique<kovra::KovraStreamer>("127.0.0.1")) {
    streamer_->wordCount.store(wordCount_);
    loadFrame();
}

FrameWork::~FrameWork() = default;

void FrameWork::loadFrame() { std::memcpy(streamer_->streamBuffer, frame_.data(), frame_.size()); }

const double* FrameWork::interferogram() const { return streamer_->interferogram; }

const unsigned char* FrameWork::receiveBuffer() const { return streamer_->streamBuffer; }

void FrameWork::processFrame() {
    kovra::KovraStreamer& s = *streamer_;
    const std::uint32_t words = wordCount_;
    const int q = static_cast<int>(kovra::pairsPerHalf(words));
    // swappingPayload
    s.payload = kovra::swapToHostOrder(s.streamBuffer + kovra::frameHeaderBytes, words);
    // splittingForwardHalf
    kovra::splitForwardHalf(s.payload, words, s.evenSamples, s.oddSamples);
    kovra::combineChannels(s.evenSamples, s.oddSamples, s.halfInterferogram, q, 1, 1);
    std::memcpy(s.interferogram, s.halfInterferogram, sizeof(double) * static_cast<std::size_t>(q));
    // splittingReverseHalf
    kovra::splitReverseHalf(s.payload, words, s.evenSamples, s.oddSamples);
    kovra::combineChannels(s.evenSamples, s.oddSamples, s.halfInterferogram, q, 1, 1);
    std::memcpy(s.interferogram + q, s.halfInterferogram, sizeof(double) * static_cast<std::size_t>(q));
    kovra::zeroUncoveredPoints(s.interferogram, words);
    // scalingInterferogram (scans 1)
    const double scale = 1.0 / 1;
    const std::uint32_t n = kovra::interferogramPoints(words);
    for (std::uint32_t i = 0; i < n; ++i) s.interferogram[i] *= scale;
}

}  // namespace kovrabench
