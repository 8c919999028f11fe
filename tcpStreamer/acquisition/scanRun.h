#pragma once
// One run of the acquisition loop: a state machine over the streamer's
// connection and its acquisition work area. Each pass does at most one read
// (of at most readChunk bytes) and one step of the current state.
#include <cstdint>

#include "acquisition/frameFormat.h"
#include "acquisition/interferogramProcessing.h"
#include "acquisition/resultSlots.h"
#include "acquisition/scanRequest.h"
#include "instrument/acquisitionWorkArea.h"
#include "output/multifileWriter.h"

namespace kovra {

class KovraStreamer;

enum class ScanState : int {
    handlingError = 0,
    finished = 1,
    lookingForHeader = 2,
    readingPayload = 3,
    locatingPayload = 4,
    splittingForwardHalf = 6,
    splittingReverseHalf = 7,
    scalingInterferogram = 8,
    storingInterferogram = 9,
    discardingFrame = 10,
    checkingKill = 11,
    checkingInterferogramLimit = 12,
    restartingScan = 13,
    delayingScan = 14,
};

constexpr int readChunk = 1000;
constexpr std::int64_t deadmanTimeoutMs = 20000;
// Bytes in the stream buffer past which a read of readChunk would not fit.
constexpr std::uint32_t overflowMark = static_cast<std::uint32_t>(streamBufferCapacity - readChunk);
// The work area holds the largest frame the header may announce, whole.
static_assert(std::size_t{frameHeaderBytes} + maxPayloadBytes <= overflowMark);
static_assert(maxPairsPerHalf <= maxHalfPoints && 2 * maxPairsPerHalf <= maxInterferogramPoints);
// The data file's writer converts into the work area's floats.
static_assert(maxInterferogramPoints == std::size_t{maxStagedPoints});
// "start <scans> <points> <gain> <skip>": four numbers of at most 11
// characters each (a sign and ten digits), a space before each.
constexpr std::size_t startCommandCapacity = sizeof "start" + 4 * (1 + 11);

// Runs one acquisition over streamer from start command to "stop" on the
// calling thread. Returns the streamer's lastError at its end, or the code that
// prevented the run.
int runAcquisition(KovraStreamer& streamer, const ScanRequest& request);

class ScanRun {
public:
    // work: the streamer's work area, the run's only memory besides itself.
    ScanRun(KovraStreamer& streamer, AcquisitionWorkArea& work, const ScanRequest& request);
    ~ScanRun();
    ScanRun(const ScanRun&) = delete;
    ScanRun& operator=(const ScanRun&) = delete;

    int run();

private:
    int begin();
    void pass();
    // The read stage; false when the pass ends there.
    bool readStage();
    void step();
    void end();

    void lookForHeader();
    void awaitPayload();
    void locatePayload();
    void splitForwardHalf();
    void splitReverseHalf();
    void scaleInterferogram();
    void storeInterferogram();
    void discardFrame();
    void checkInterferogramLimit();
    void delayScan();
    void checkKill();
    void handleError();
    // Whether the request names a data file for the run.
    bool fileNamed() const;
    // Appends the stored interferogram to the data file, when one was named.
    void saveInterferogram(std::uint32_t points);
    void reportUnsaved() const;
    // Closes the data file, once per run; one that got no interferogram is
    // removed.
    void closeDataFile();

    bool sendStart();
    bool killed() const;
    void fire(void* hostEvent);
    void fail(int code, int systemError);

    KovraStreamer& streamer_;
    AcquisitionWorkArea& work_;
    ScanRequest request_;
    ResultSlots& slots_;
    ProcessingState& processing_;
    char startCommand_[startCommandCapacity] = {};
    MultifileWriter writer_;
    int socket_ = 0;
    ScanState state_ = ScanState::lookingForHeader;
    std::uint32_t bytesInBuffer_ = 0;
    // What the searches of lookingForHeader settled; restarted whenever bytes
    // are dropped.
    StreamSearch search_;
    std::uint32_t frameStart_ = 0;
    std::int32_t interferogramCount_ = 0;
    std::int64_t lastDataTime_ = 0;
    bool endedOnError_ = false;
    // Interferograms of this run that the data file did not get.
    int unsavedCount_ = 0;
    bool dataFileClosed_ = false;
    bool streaming_ = false;  // from a successful begin() to end()
    // Bytes that no lookingForHeader step has examined yet (left behind a frame).
    bool unexamined_ = false;
};

}  // namespace kovra
