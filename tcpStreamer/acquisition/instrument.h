#pragma once
// Instrument: everything the library keeps for one instrument. Its address and
// streamer (the connection, the command channel and the last error), its
// worker thread, its run (the controls the host and the run share, and the
// work area), the two result slots, the processing state of its runs, the run's data file name, the
// stops that wait for its command lock and the label of its log lines. Two
// instruments share nothing of it, so they acquire at the same time.
//
// The entry points are one call each on one of these: the handle-less
// functions on the process's default instrument (defaultInstrument(),
// instrumentRegistry.h), the handle-based ones on the handle's. The default
// instrument has no streamer until its first connect creates one with that
// call's address, which then stays until a reboot (its run is made with the
// first streamer and kept; a reboot puts its controls back); an opened
// instrument gets its streamer and run, with its address, when it is opened.
//
// Locks, in the order a thread takes them: the command lock (serialises
// connect, commands, reboot, disconnect, the start of a calibration scan,
// start and stop, so two replies never mix); the lifetime lock (held shared by
// every call that uses the streamer, exclusive while it is created or
// deleted); the worker's creation lock; then the short locks of the layers
// below. The worker takes neither the command nor the lifetime lock: it runs
// on a streamer that cannot be deleted while it runs, since a reboot is
// refused during an acquisition.
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "acquisition/instrumentRun.h"
#include "acquisition/interferogramProcessing.h"
#include "acquisition/pendingStop.h"
#include "acquisition/resultSlots.h"
#include "instrument/instrumentAddress.h"
#include "instrument/kovraStreamer.h"
#include "platform/lock.h"
#include "platform/lockHold.h"
#include "platform/readWriteLock.h"
#include "platform/threadSafety.h"

namespace kovra {

class AcquisitionWorker;
class Instrument;

namespace reference {
// For the tests, with no acquisition running: deletes the instrument's
// streamer as a reboot would, without talking to the instrument, and puts its
// result slots' indices back to 0, as a new instrument has them. Defined with
// the tests, not in the library.
void discardStreamer(Instrument& instrument);
}  // namespace reference

constexpr std::size_t fileNameCapacity = 552;
constexpr std::size_t fileNameLimit = 520;  // characters kept of a longer name
// "a.b.c.d:port" and its terminator.
constexpr std::size_t instrumentLabelCapacity = ipAddressCapacity + 8;

// A run's parameters as kovra_start hands them over.
struct StartParameters {
    int scans = 1;
    int points = 0;
    int gain = 0;
    int skip = 0;
    int interferograms = 0;  // to take; 0: until stopped
    void* scanCompleteEvent = nullptr;
    void* coaddCompleteEvent = nullptr;
    void* filesCompleteEvent = nullptr;
    void* errorEvent = nullptr;
    const wchar_t* fileName = nullptr;
};

class Instrument {
public:
    // The default instrument: no streamer and no run yet.
    Instrument();
    // An instrument at address; connects nothing. Check valid() before use.
    explicit Instrument(const InstrumentAddress& address);
    // Deletes the streamer and the worker; the worker must have ended.
    ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    // Whether an opened instrument got the memory it needs.
    bool valid() const;

    // The calls of the interface, each with the result of its entry point.
    // address: the default instrument's first connect creates its streamer
    // with it; an opened instrument has its own and ignores it.
    int connect(const char* address);
    int disconnect();
    int sendCommand(const char* command, char* reply, int replySize);
    int reboot();
    int calibrationScan(int points, int gain, int* skip, int* zpd);
    int start(const StartParameters& parameters);
    int stop();
    int getData(double* buffer, unsigned int points, int* number, int* timestamp);
    int lastErrorText(int code, char* text, int textSize);
    int lastErrorCode();
    int scanCount();
    int setScanDelay(int milliseconds);

    // Stops a run, disconnects and waits (as long as a stop does) for the
    // worker to end: true once nothing runs on this object any more.
    bool shutDown();

    // The worker, or null before the first start; the one created at the
    // first call (null when it could not be, and a later call tries again).
    AcquisitionWorker* existingWorker() const { return worker_.load(); }
    AcquisitionWorker* workerCreatingIt();

    // What the lines logged for this instrument begin with while more than
    // one is open: its address, or null while it has none.
    const std::atomic<const char*>& logLabel() const { return label_; }

    // A shared hold on the lifetime lock and the streamer it protects.
    class SCOPED_CAPABILITY StreamerUse {
    public:
        explicit StreamerUse(Instrument& instrument) ACQUIRE_SHARED(instrument.lifetimeLock_)
            : hold_(instrument.lifetimeLock_), streamer_(instrument.streamer_.load()) {}
        ~StreamerUse() RELEASE_GENERIC() {}
        StreamerUse(const StreamerUse&) = delete;
        StreamerUse& operator=(const StreamerUse&) = delete;
        KovraStreamer* get() const { return streamer_; }
        KovraStreamer* operator->() const { return streamer_; }
        explicit operator bool() const { return streamer_ != nullptr; }

    private:
        platform::SharedHold<platform::ReadWriteLock> hold_;
        KovraStreamer* streamer_;
    };

private:
    friend void reference::discardStreamer(Instrument& instrument);

    // The default instrument's first connect: parses address, claims it and
    // creates the streamer. 0 or the code of the refusal.
    int createStreamer(const char* address) REQUIRES(commandLock_);
    // Replaces the streamer (under both locks) and gives back the old one.
    KovraStreamer* replaceStreamer(KovraStreamer* replacement) REQUIRES(commandLock_);
    // A reboot's end: takes the streamer away and gives it back, puts the
    // run's controls and counters back to a new instrument's and frees the
    // default instrument's address.
    KovraStreamer* forgetStreamer() REQUIRES(commandLock_);

    // true while a calibration scan or a background run goes on.
    bool acquisitionRunning() const;
    // Logs the refusal, stores 17 and returns it; beside a failed run that is
    // still ending, returns 17 and keeps that run's stored code.
    int refuseWhileRunning(KovraStreamer& streamer, const char* entryPoint) const;
    // A run that has set its files or error event only sends "stop" and
    // closes its file: a start on that event is let in once it has ended. A
    // stop on another thread ends the wait.
    bool waitForEndingRun(AcquisitionWorker& worker);
    void storeFileName(const wchar_t* fileName) REQUIRES(commandLock_);

    const bool isDefault_;
    platform::Lock commandLock_;
    platform::ReadWriteLock lifetimeLock_;
    // Read under the lifetime lock; replaced under both locks.
    std::atomic<KovraStreamer*> streamer_{nullptr};
    platform::Lock workerCreationLock_;
    std::atomic<AcquisitionWorker*> worker_{nullptr};
    // Made before the first streamer is published (the default instrument's
    // at its first connect, an opened one's with it) and kept: whoever sees a
    // streamer sees the run.
    std::unique_ptr<InstrumentRun> run_;
    // The run's data file name: written before the worker starts, read by it
    // through its request while it runs.
    wchar_t fileName_[fileNameCapacity] GUARDED_BY(commandLock_) = {};
    std::atomic<bool> calibrating_{false};
    PendingStops pendingStops_;
    // The label of the log lines; the default instrument's changes with its
    // address, an opened instrument's is labelText_. Every text the label has
    // pointed at is kept as long as the instrument, since a line on another
    // thread may still be formatting the old one.
    std::atomic<const char*> label_{nullptr};
    char labelText_[instrumentLabelCapacity] = {};
    std::vector<std::unique_ptr<char[]>> formerLabels_ GUARDED_BY(commandLock_);
};

}  // namespace kovra
