// The steps of the acquisition loop's states: one step per pass.
#include <cstring>

#include "acquisition/frameFormat.h"
#include "acquisition/interferogramProcessing.h"
#include "acquisition/resultSlots.h"
#include "acquisition/scanRun.h"
#include "diagnostics/log.h"
#include "instrument/kovraStreamer.h"
#include "platform/event.h"
#include "platform/standardOutput.h"
#include "transport/socketPort.h"

namespace kovra {

void ScanRun::step() {
    switch (state_) {
        case ScanState::lookingForHeader: lookForHeader(); break;
        case ScanState::readingPayload: awaitPayload(); break;
        case ScanState::locatingPayload: locatePayload(); break;
        case ScanState::splittingForwardHalf: splitForwardHalf(); break;
        case ScanState::splittingReverseHalf: splitReverseHalf(); break;
        case ScanState::scalingInterferogram: scaleInterferogram(); break;
        case ScanState::storingInterferogram: storeInterferogram(); break;
        case ScanState::discardingFrame: discardFrame(); break;
        case ScanState::checkingInterferogramLimit: checkInterferogramLimit(); break;
        case ScanState::delayingScan: delayScan(); break;
        case ScanState::checkingKill: checkKill(); break;
        case ScanState::handlingError: handleError(); break;
        case ScanState::restartingScan:
        case ScanState::finished: break;
    }
}

void ScanRun::lookForHeader() {
    logMessageW(L"KovraStreamer: state= lookingForHeader");
    unexamined_ = false;
    const ScanNotifierResult notifier = search_.findScanNotifiers(work_.streamBuffer, bytesInBuffer_);
    if (notifier.counted) {
        work_.scanCount.store(notifier.scanNumber);
        fire(request_.scanCompleteEvent);
    }
    if (bytesInBuffer_ < frameHeaderBytes) return;
    const FrameSearchResult frame = search_.seekFrame(work_.streamBuffer, bytesInBuffer_);
    if (frame.outcome != FrameSearch::frameFound) return;

    frameStart_ = frame.frameStart;
    work_.payloadBytes = frame.header.payloadBytes;
    work_.timestamp = frame.header.timestamp;
    // Interferograms are numbered by the run, whatever the header's first word says.
    work_.interferogramNumber = interferogramCount_;
    work_.wordCount.store(frame.header.wordCount);
    // A frame that arrived whole with its header is processed now: the
    // instrument sends nothing more until the next start command.
    state_ = bytesInBuffer_ >= frameEnd(frame) ? ScanState::locatingPayload : ScanState::readingPayload;
}

void ScanRun::awaitPayload() {
    const std::uint64_t end =
        std::uint64_t{frameStart_} + static_cast<std::uint32_t>(work_.payloadBytes) + frameHeaderBytes;
    if (bytesInBuffer_ >= end) state_ = ScanState::locatingPayload;
}

// The payload stays in network order in the receive buffer: each splitting
// state turns its half's words into host order as it splits them, one pass
// over the payload instead of two. The interferogram is the same.
void ScanRun::locatePayload() {
    work_.payload = work_.streamBuffer + frameStart_ + frameHeaderBytes;
    state_ = ScanState::splittingForwardHalf;
}

// Each half is combined straight into its place in the interferogram.
void ScanRun::splitForwardHalf() {
    const std::uint32_t words = work_.wordCount.load();
    const int q = static_cast<int>(pairsPerHalf(words));
    swapAndSplitForwardHalf(work_.payload, words, work_.evenSamples, work_.oddSamples);
    combineChannels(processing_, work_.evenSamples, work_.oddSamples, work_.interferogram, q, 1, 1);
    state_ = ScanState::splittingReverseHalf;
}

void ScanRun::splitReverseHalf() {
    const std::uint32_t words = work_.wordCount.load();
    const int q = static_cast<int>(pairsPerHalf(words));
    swapAndSplitReverseHalf(work_.payload, words, work_.evenSamples, work_.oddSamples);
    combineChannels(processing_, work_.evenSamples, work_.oddSamples, work_.interferogram + q, q, 1, 1);
    zeroUncoveredPoints(work_.interferogram, words);
    state_ = ScanState::scalingInterferogram;
}

void ScanRun::scaleInterferogram() {
    const double scale = 1.0 / request_.scans;
    // A scale of 1 leaves every value as it is (x * 1.0 is x), so one scan
    // costs no pass at all.
    if (scale != 1.0) {
        const std::uint32_t n = interferogramPoints(work_.wordCount.load());
        for (std::uint32_t i = 0; i < n; ++i) work_.interferogram[i] *= scale;
    }
    state_ = ScanState::storingInterferogram;
}

void ScanRun::storeInterferogram() {
    const std::uint32_t n = interferogramPoints(work_.wordCount.load());
    slots_.store(work_.interferogram, n, work_.interferogramNumber, work_.timestamp);
    saveInterferogram(n);
    if (request_.coaddCompleteEvent != nullptr) {
        logMessageW(L"KovraStreamer: firing coaddComplete event");
        fire(request_.coaddCompleteEvent);
    }
    state_ = ScanState::discardingFrame;
}

void ScanRun::discardFrame() {
    work_.scanCount.store(0);
    ++interferogramCount_;
    const std::uint64_t end =
        std::uint64_t{frameStart_} + static_cast<std::uint32_t>(work_.payloadBytes) + frameHeaderBytes;
    bytesInBuffer_ = dropLeadingBytes(work_.streamBuffer, bytesInBuffer_,
                                      end > bytesInBuffer_ ? bytesInBuffer_ : static_cast<std::uint32_t>(end));
    frameStart_ = 0;
    search_.restart();
    unexamined_ = bytesInBuffer_ > 0;
    state_ = ScanState::checkingInterferogramLimit;
}

void ScanRun::checkInterferogramLimit() {
    const std::int32_t limit = controls_.interferogramLimit();
    if (limit != 0 && interferogramCount_ == limit) {
        state_ = ScanState::finished;
        if (writer_.subfileCount() == 0) closeDataFile();  // none was saved: gone before the event
        controls_.markEnding();
        fire(request_.filesCompleteEvent);
        return;
    }
    state_ = controls_.scanDelay() != 0 ? ScanState::delayingScan : ScanState::checkingKill;
}

void ScanRun::delayScan() {
    // Read again: the host may change it at any time. A negative delay is none.
    const int delay = controls_.scanDelay();
    if (delay > 0) streamer_.socketPort().pause(delay, request_.killEvent);
    state_ = ScanState::checkingKill;
}

void ScanRun::checkKill() {
    if (killed()) {
        logMessageW(L"KovraStreamer: Got kill event");
        state_ = ScanState::finished;
        return;
    }
    state_ = ScanState::restartingScan;
}

void ScanRun::handleError() {
    endedOnError_ = true;
    // A file that got nothing is gone by the time the host hears of the end.
    if (writer_.subfileCount() == 0) closeDataFile();
    controls_.markEnding();
    if (request_.errorEvent != nullptr) {
        logMessageW(L"KovraStreamer: error event");
        fire(request_.errorEvent);
    }
    platform::writeStandardOutput("ERROR\n");
    state_ = ScanState::finished;
}

}  // namespace kovra
