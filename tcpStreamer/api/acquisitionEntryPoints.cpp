// kovra_calibrationScan, kovra_start, kovra_stop, kovra_getData and the two
// unexported helpers of the spectrometer_ family.
#include <algorithm>
#include <cwchar>

#include "acquisition/calibration.h"
#include "acquisition/resultSlots.h"
#include "acquisition/scanRequest.h"
#include "acquisition/scanRun.h"
#include "acquisition/scanThread.h"
#include "api/acquisitionGuard.h"
#include "api/acquisitionParameters.h"
#include "api/guardedEntry.h"
#include "api/internalEntryPoints.h"
#include "api/pendingStop.h"
#include "api/streamerRegistry.h"
#include "diagnostics/log.h"
#include "instrument/errorCodes.h"
#include "kovraDataStreamer.h"

using namespace kovra;

namespace {

constexpr int endingRunWaitMs = 5000;

// A run that has set its files or error event only sends "stop" and closes
// its file: a host that restarts on that event is let in once it has ended.
// A kovra_stop on another thread ends the wait.
bool waitForEndingRun(KovraStreamer& streamer, ScanThread& worker) {
    if (!worker.isBusy()) return true;
    if (!streamer.runIsEnding()) return false;
    return worker.waitUntilFinished(endingRunWaitMs, &pendingStopEvent());
}

void storeParameters(int scans, int points, int gain, int skip, int files, void* scanCompleteEvent,
                     void* coaddCompleteEvent, void* filesCompleteEvent, void* errorEvent, const wchar_t* fileName) {
    AcquisitionParameters& parameters = acquisitionParameters();
    parameters.scans = scans;
    parameters.files = files;
    parameters.points = points;
    parameters.skipPoints = skip;
    parameters.gain = gain;
    parameters.scanCompleteEvent = scanCompleteEvent;
    parameters.coaddCompleteEvent = coaddCompleteEvent;
    parameters.filesCompleteEvent = filesCompleteEvent;
    parameters.errorEvent = errorEvent;
    std::fill(std::begin(parameters.fileName), std::end(parameters.fileName), L'\0');
    if (fileName != nullptr) {
        // A longer name is cut to its first 520 characters and stays terminated.
        std::size_t length = 0;
        while (length < fileNameLimit && fileName[length] != L'\0') ++length;
        std::copy(fileName, fileName + length, parameters.fileName);
    }
}

}  // namespace

extern "C" KOVRA_API int kovra_calibrationScan(int points, int gain, int* skip, int* zpd) {
    return guarded("kovra_calibrationScan", -1, [&] {
        logMessage("KovraStreamer: kovra_calibrationScan points= %d; gain= %d; skip= %d", points, gain,
                   skip != nullptr ? *skip : 0);
        platform::ExclusiveHold commands(commandLock());
        StreamerUse streamer;
        if (!streamer) return -1;
        if (acquisitionRunning()) return refuseWhileRunning(*streamer.get(), "kovra_calibrationScan");
        setCalibrationInProgress(true);
        // Cleared however the scan ends, also when the host ends this thread
        // inside it (pthread_cancel): no call is refused for a scan that is gone.
        struct CalibrationEnds {
            ~CalibrationEnds() { setCalibrationInProgress(false); }
        } calibrationEnds;
        // The scan runs without the command lock, so that kovra_stop and the
        // refusals of other calls are not held up for its whole length.
        commands.unlock();

        ScanRequest request;
        request.scans = 1;
        request.points = points;
        request.gain = gain;
        request.skip = 0;
        request.files = 1;
        const int result = startScan(*streamer.get(), request);
        setCalibrationInProgress(false);  // the scan is over: other calls are let in from here
        if (result != 0) return result;

        const CalibrationResult found = locateZeroPathDifference(streamer->workArea(), points);
        acquisitionParameters().skipPoints = found.skip;
        if (zpd != nullptr) *zpd = found.zpd;
        if (skip != nullptr) *skip = found.skip;
        logMessage("kovra_calibrationScan: points= %d; zpd= %d; _skipPoints= %d", points, found.zpd, found.skip);
        return 0;
    });
}

extern "C" KOVRA_API int kovra_start(int scans, int points, int gain, int skip, int files, void* scanCompleteEvent,
                                     void* coaddCompleteEvent, void* filesCompleteEvent, void* errorEvent,
                                     const wchar_t* fileName) {
    return guarded("kovra_start", -1, [&] {
        logMessage("KovraStreamer: kovra_start scans= %d; points= %d; gain= %d; skip= %d; files= %d", scans, points,
                   gain, skip, files);
        platform::ExclusiveHold commands(commandLock());
        StreamerUse streamer;
        if (!streamer) return -1;
        ScanThread* existing = existingScanThread();
        if (acquisitionRunning()) {
            const bool ended =
                !calibrationInProgress() && existing != nullptr && waitForEndingRun(*streamer.get(), *existing);
            if (!ended) return refuseWhileRunning(*streamer.get(), "kovra_start");
        }

        storeParameters(scans, points, gain, skip, files, scanCompleteEvent, coaddCompleteEvent, filesCompleteEvent,
                        errorEvent, fileName);
        ScanThread* worker = scanThreadCreatingIt();
        if (worker == nullptr) {
            logMessage("KovraStreamer: kovra_start could not create the scan thread");
            return streamer->setLastError(errorScanThreadNotStarted);
        }
        streamer->drainInput();
        worker->streamer = streamer.get();
        worker->request = scanRequestOf(acquisitionParameters());
        worker->hostEvents.open();
        // The previous run has ended by now (it was awaited above, or it was
        // not running): its ending mark must not stand for the run that starts
        // here, which clears it only once it begins, after Start has returned.
        // A start in that gap would otherwise take the new run for an ending
        // one and await it for the whole 5 s, holding the command lock.
        streamer->clearRunEnding();
        if (!worker->Start()) {
            worker->hostEvents.close();
            if (worker->isBusy()) return refuseWhileRunning(*streamer.get(), "kovra_start");
            logMessage("KovraStreamer: kovra_start could not start the scan thread");
            return streamer->setLastError(errorScanThreadNotStarted);
        }
        return 0;
    });
}

extern "C" KOVRA_API int kovra_stop(void) {
    return guarded("kovra_stop", -1, [] {
        logMessageW(L"KovraStreamer: kovra_stop");
        // Whatever call holds the command lock ends its wait at once.
        PendingStop pending;
        platform::ExclusiveHold commands(commandLock());
        pending.served();
        StreamerUse streamer;
        if (!streamer) return -1;
        streamer->setFileLimit(1);
        if (ScanThread* worker = existingScanThread()) {
            worker->Stop();
            // A worker that did not end in time loses its connection, so that
            // its reads fail at once; it closes the socket itself when it ends.
            if (worker->lastStopTimedOut()) streamer->abandonRunConnection();
            worker->hostEvents.close();
        }
        if (calibrationInProgress()) {
            // A calibration scan still uses the connection: it ends after its
            // one interferogram (the limit above) and keeps its socket until then.
            logMessage("KovraStreamer: kovra_stop leaves the connection to the running scan");
            return 0;
        }
        streamer->disconnect();
        return 0;
    });
}

extern "C" KOVRA_API int kovra_getData(double* buffer, unsigned int points, int* number, int* timestamp) {
    return guarded("kovra_getData", -1, [&] {
        logMessage("kovra_getData; points= %u", points);
        StreamerUse streamer;
        if (!streamer) return -1;
        if (points > streamer->workArea().wordCount.load() / 2) return -2;
        if (buffer == nullptr && points > 0) {
            logMessage("kovra_getData: no buffer for %u points", points);
            return -2;
        }
        return fetchNewest(buffer, points, number, timestamp);
    });
}

extern "C" int kovra_getScanCount(void) {
    return guarded("kovra_getScanCount", 0, [] {
        StreamerUse streamer;
        if (!streamer) return 0;
        const int count = streamer->workArea().scanCount.load();
        logMessageW(L"kovra_getScanCount %d", count);
        return count;
    });
}

extern "C" int kovra_setScanDelay(int milliseconds) {
    return guarded("kovra_setScanDelay", -1, [&] {
        StreamerUse streamer;
        if (!streamer) return -1;
        return streamer->setScanDelay(milliseconds);
    });
}
