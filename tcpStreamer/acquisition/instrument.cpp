// Instrument: its making and ending, its connection and commands, its last
// error. The acquisition calls are in instrumentAcquisition.cpp.
#include "acquisition/instrument.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "acquisition/acquisitionWorker.h"
#include "acquisition/instrumentRegistry.h"
#include "diagnostics/log.h"
#include "diagnostics/logSource.h"
#include "instrument/errorCodes.h"
#include "platform/libraryPin.h"
#include "platform/lockHold.h"

namespace kovra {

namespace {

void formatLabel(char (&label)[instrumentLabelCapacity], const InstrumentAddress& address) {
    std::snprintf(label, sizeof label, "%s:%d", address.host, address.port);
}

}  // namespace

Instrument::Instrument() : isDefault_(true) {}

Instrument::Instrument(const InstrumentAddress& address)
    : isDefault_(false),
      streamer_(new (std::nothrow) KovraStreamer(address.host, address.port)),
      run_(new (std::nothrow) InstrumentRun) {
    formatLabel(labelText_, address);
    label_.store(labelText_);
}

Instrument::~Instrument() {
    delete worker_.load();
    delete streamer_.load();
}

bool Instrument::valid() const { return isDefault_ || (streamer_.load() != nullptr && run_ != nullptr); }

AcquisitionWorker* Instrument::workerCreatingIt() {
    if (AcquisitionWorker* existing = worker_.load()) return existing;
    platform::ExclusiveHold guard(workerCreationLock_);
    if (AcquisitionWorker* existing = worker_.load()) return existing;
    // Once a worker may exist the library must stay mapped until the process ends.
    platform::pinLibraryInMemory();
    auto* created = new (std::nothrow) AcquisitionWorker(&label_);
    if (created != nullptr && !created->eventsValid()) {
        // Out of descriptors: not worth keeping; the next start tries afresh.
        delete created;
        created = nullptr;
    }
    worker_.store(created);
    return created;
}

KovraStreamer* Instrument::replaceStreamer(KovraStreamer* replacement) {
    platform::ExclusiveHold exclusive(lifetimeLock_);
    return streamer_.exchange(replacement);
}

KovraStreamer* Instrument::forgetStreamer() {
    KovraStreamer* forgotten = replaceStreamer(nullptr);
    if (run_ != nullptr) {
        run_->controls.reset();
        run_->work.scanCount.store(0);
        run_->work.wordCount.store(0);
    }
    if (isDefault_) releaseAddress(*this);
    return forgotten;
}

int Instrument::createStreamer(const char* address) {
    InstrumentAddress parsed;
    if (!parseInstrumentAddress(address, parsed)) {
        logMessage("KovraStreamer: kovra_connect refused address, not a.b.c.d[:port] of at most 63 characters");
        return errorBadAddress;
    }
    if (!claimAddress(*this, parsed)) {
        logMessage("KovraStreamer: kovra_connect refused address: an open instrument is at it");
        return errorInstrumentInUse;
    }
    if (run_ == nullptr) run_.reset(new (std::nothrow) InstrumentRun);
    std::unique_ptr<KovraStreamer> created(new (std::nothrow) KovraStreamer(parsed.host, parsed.port));
    std::unique_ptr<char[]> label(new (std::nothrow) char[instrumentLabelCapacity]);
    if (run_ == nullptr || created == nullptr || label == nullptr) {
        releaseAddress(*this);
        logMessage("KovraStreamer: kovra_connect could not allocate the streamer");
        return -1;
    }
    char text[instrumentLabelCapacity];
    formatLabel(text, parsed);
    std::memcpy(label.get(), text, sizeof text);
    // Kept with the instrument: a line on another thread may be formatting
    // the label that the next address replaces.
    formerLabels_.push_back(std::move(label));
    label_.store(formerLabels_.back().get());
    replaceStreamer(created.release());
    return 0;
}

bool Instrument::acquisitionRunning() const {
    if (calibrating_.load()) return true;
    const AcquisitionWorker* worker = worker_.load();
    return worker != nullptr && worker->isBusy();
}

int Instrument::refuseWhileRunning(KovraStreamer& streamer, const char* entryPoint) const {
    // The code of a run that failed is what a host reads on its error event,
    // and it may restart at once: a refusal beside that ending run does not
    // replace the code.
    if (run_->controls.ending() && streamer.getLastErrorCode() != errorNone) {
        logMessage("KovraStreamer: %s refused: the failed run has not ended yet", entryPoint);
        return static_cast<int>(errorAcquisitionRunning);
    }
    logMessage("KovraStreamer: %s refused: an acquisition is running", entryPoint);
    return streamer.setLastError(errorAcquisitionRunning);
}

int Instrument::connect(const char* address) {
    logsource::Scope source(&label_);
    if (!isDefault_) address = labelText_;
    logMessage("KovraStreamer: kovra_connect %s", address != nullptr ? address : "(null)");
    platform::ExclusiveHold commands(commandLock_);
    if (streamer_.load() == nullptr) {
        const int created = createStreamer(address);
        if (created != 0) return created;
    }
    StreamerUse streamer(*this);
    // A running acquisition owns the connection: while it holds one, the
    // streamer is connected. A run that is still connecting, or one that a
    // stop gave up waiting for (its connection was taken from it), leaves the
    // streamer unconnected until it has ended: that is refused, and a later
    // call connects afresh.
    if (acquisitionRunning()) {
        if (streamer->socket() != 0) return 0;
        return refuseWhileRunning(*streamer.get(), "kovra_connect");
    }
    // A stop on another thread ends the connect and the greeting wait.
    const int connected = streamer->connect(&pendingStops_.event());
    if (connected != connectCancelled) return connected;
    logMessage("KovraStreamer: kovra_connect interrupted by kovra_stop");
    return streamer->setLastError(interruptedByHost);
}

int Instrument::disconnect() {
    logsource::Scope source(&label_);
    platform::ExclusiveHold commands(commandLock_);
    StreamerUse streamer(*this);
    if (!streamer) return 0;
    if (acquisitionRunning()) {
        logMessage("KovraStreamer: kovra_disconnect does nothing: the connection belongs to the running acquisition");
        return 0;
    }
    streamer->disconnect();
    return 0;
}

int Instrument::sendCommand(const char* command, char* reply, int replySize) {
    logsource::Scope source(&label_);
    platform::ExclusiveHold commands(commandLock_);
    StreamerUse streamer(*this);
    if (!streamer) return -1;
    // From here on every result comes with the reply buffer made empty first,
    // a refusal too: a caller never mistakes an earlier reply for this one's.
    const bool replyWanted = reply != nullptr && replySize >= 1;
    if (replyWanted) reply[0] = '\0';
    if (acquisitionRunning()) return refuseWhileRunning(*streamer.get(), "kovra_sendCommand");
    return streamer->exchangeCommand(command != nullptr ? command : "", reply, replySize, &pendingStops_.event());
}

int Instrument::reboot() {
    logsource::Scope source(&label_);
    platform::ExclusiveHold commands(commandLock_);
    {
        StreamerUse streamer(*this);
        if (!streamer) return -1;
        if (acquisitionRunning()) return refuseWhileRunning(*streamer.get(), "kovra_reboot");
        const int sent = streamer->sendReboot();
        if (sent != 0) return sent;
    }
    KovraStreamer* rebooted = forgetStreamer();
    rebooted->disconnect();
    delete rebooted;
    return 0;
}

int Instrument::lastErrorText(int code, char* text, int textSize) {
    logsource::Scope source(&label_);
    if (text != nullptr && textSize >= 1) text[0] = '\0';
    StreamerUse streamer(*this);
    if (!streamer) return -1;
    return streamer->getLastErrorText(static_cast<std::uint32_t>(code), text, textSize);
}

int Instrument::lastErrorCode() {
    StreamerUse streamer(*this);
    return streamer ? streamer->getLastErrorCode() : 0;
}

bool Instrument::shutDown() {
    logsource::Scope source(&label_);
    stop();
    AcquisitionWorker* worker = worker_.load();
    if (worker != nullptr && !worker->waitUntilFinished(threadStopWaitMs)) {
        logMessage("KovraStreamer: kovra_closeInstrument leaves the instrument to its worker, which has not ended");
        return false;
    }
    return true;
}

}  // namespace kovra
