// Instrument: the calibration scan, the start and stop of a background run,
// the fetch of its newest interferogram and the run's settings from the host.
#include <algorithm>

#include "acquisition/acquisitionWorker.h"
#include "acquisition/calibration.h"
#include "acquisition/instrument.h"
#include "acquisition/scanRequest.h"
#include "acquisition/scanRun.h"
#include "diagnostics/log.h"
#include "diagnostics/logSource.h"
#include "instrument/errorCodes.h"
#include "platform/lockHold.h"

namespace kovra {

namespace {

constexpr int endingRunWaitMs = 5000;

}  // namespace

bool Instrument::waitForEndingRun(AcquisitionWorker& worker) {
    if (!worker.isBusy()) return true;
    if (!run_->controls.ending()) return false;
    return worker.waitUntilFinished(endingRunWaitMs, &pendingStops_.event());
}

void Instrument::storeFileName(const wchar_t* fileName) {
    std::fill(std::begin(fileName_), std::end(fileName_), L'\0');
    if (fileName == nullptr) return;
    // A longer name is cut to its first 520 characters and stays terminated.
    std::size_t length = 0;
    while (length < fileNameLimit && fileName[length] != L'\0') ++length;
    std::copy(fileName, fileName + length, fileName_);
}

int Instrument::calibrationScan(int points, int gain, int* skip, int* zpd) {
    logsource::Scope source(&label_);
    logMessage("KovraStreamer: kovra_calibrationScan points= %d; gain= %d; skip= %d", points, gain,
               skip != nullptr ? *skip : 0);
    platform::ExclusiveHold commands(commandLock_);
    StreamerUse streamer(*this);
    if (!streamer) return -1;
    if (acquisitionRunning()) return refuseWhileRunning(*streamer.get(), "kovra_calibrationScan");
    calibrating_.store(true);
    // Cleared however the scan ends, also when the host ends this thread
    // inside it (pthread_cancel): no call is refused for a scan that is gone.
    struct CalibrationEnds {
        std::atomic<bool>& calibrating;
        ~CalibrationEnds() { calibrating.store(false); }
    } calibrationEnds{calibrating_};
    // The scan runs without the command lock, so that a stop and the
    // refusals of other calls are not held up for its whole length.
    commands.unlock();

    ScanRequest request;
    request.scans = 1;
    request.points = points;
    request.gain = gain;
    request.skip = 0;
    request.interferograms = 1;
    const int result = runAcquisition(*streamer.get(), *run_, request);
    calibrating_.store(false);  // the scan is over: other calls are let in from here
    if (result != 0) return result;

    const CalibrationResult found = locateZeroPathDifference(run_->work, points);
    if (zpd != nullptr) *zpd = found.zpd;
    if (skip != nullptr) *skip = found.skip;
    logMessage("kovra_calibrationScan: points= %d; zpd= %d; _skipPoints= %d", points, found.zpd, found.skip);
    return 0;
}

int Instrument::start(const StartParameters& parameters) {
    logsource::Scope source(&label_);
    logMessage("KovraStreamer: kovra_start scans= %d; points= %d; gain= %d; skip= %d; files= %d", parameters.scans,
               parameters.points, parameters.gain, parameters.skip, parameters.interferograms);
    platform::ExclusiveHold commands(commandLock_);
    StreamerUse streamer(*this);
    if (!streamer) return -1;
    AcquisitionWorker* existing = worker_.load();
    if (acquisitionRunning()) {
        const bool ended = !calibrating_.load() && existing != nullptr && waitForEndingRun(*existing);
        if (!ended) return refuseWhileRunning(*streamer.get(), "kovra_start");
    }

    storeFileName(parameters.fileName);
    AcquisitionWorker* worker = workerCreatingIt();
    if (worker == nullptr) {
        logMessage("KovraStreamer: kovra_start could not create the scan thread");
        return streamer->setLastError(errorScanThreadNotStarted);
    }
    streamer->drainInput();
    ScanRequest request;
    request.scans = parameters.scans;
    request.points = parameters.points;
    request.gain = parameters.gain;
    request.skip = parameters.skip;
    request.interferograms = parameters.interferograms;
    request.scanCompleteEvent = parameters.scanCompleteEvent;
    request.coaddCompleteEvent = parameters.coaddCompleteEvent;
    request.filesCompleteEvent = parameters.filesCompleteEvent;
    request.errorEvent = parameters.errorEvent;
    request.fileName = fileName_;
    // The previous run has ended by now (it was awaited above, or it was
    // not running): its ending mark must not stand for the run that starts
    // here, which clears it only once it begins, after the start has returned.
    // A start in that gap would otherwise take the new run for an ending
    // one and await it for the whole 5 s, holding the command lock.
    run_->controls.clearEnding();
    if (!worker->startRun(*streamer.get(), *run_, request)) {
        if (worker->isBusy()) return refuseWhileRunning(*streamer.get(), "kovra_start");
        logMessage("KovraStreamer: kovra_start could not start the scan thread");
        return streamer->setLastError(errorScanThreadNotStarted);
    }
    return 0;
}

int Instrument::stop() {
    logsource::Scope source(&label_);
    logMessageW(L"KovraStreamer: kovra_stop");
    // Whatever call holds the command lock ends its wait at once.
    PendingStop pending(pendingStops_);
    platform::ExclusiveHold commands(commandLock_);
    pending.served();
    StreamerUse streamer(*this);
    if (!streamer) return -1;
    run_->controls.setInterferogramLimit(1);
    if (AcquisitionWorker* worker = worker_.load()) worker->stopRun(*streamer.get());
    if (calibrating_.load()) {
        // A calibration scan still uses the connection: it ends after its
        // one interferogram (the limit above) and keeps its socket until then.
        logMessage("KovraStreamer: kovra_stop leaves the connection to the running scan");
        return 0;
    }
    streamer->disconnect();
    return 0;
}

int Instrument::getData(double* buffer, unsigned int points, int* number, int* timestamp) {
    logsource::Scope source(&label_);
    logMessage("kovra_getData; points= %u", points);
    StreamerUse streamer(*this);
    if (!streamer) return -1;
    // Bounded by the frame whose header the run read last, as hosts of this
    // interface have always seen it: -2 for more points than that frame
    // holds, while the slot answers 9 when it holds no interferogram or a
    // shorter one (the first frame of a run still arriving, a longer frame
    // after a shorter one).
    if (points > run_->work.wordCount.load() / 2) return -2;
    if (buffer == nullptr && points > 0) {
        logMessage("kovra_getData: no buffer for %u points", points);
        return -2;
    }
    return run_->slots.fetchNewest(buffer, points, number, timestamp);
}

int Instrument::scanCount() {
    logsource::Scope source(&label_);
    StreamerUse streamer(*this);
    if (!streamer) return 0;
    const int count = run_->work.scanCount.load();
    logMessageW(L"kovra_getScanCount %d", count);
    return count;
}

int Instrument::setScanDelay(int milliseconds) {
    StreamerUse streamer(*this);
    if (!streamer) return -1;
    run_->controls.setScanDelay(milliseconds);
    return 0;
}

}  // namespace kovra
