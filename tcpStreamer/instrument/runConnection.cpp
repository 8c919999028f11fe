// The hand-over of the connection between a running acquisition and a host
// that stops it.
#include "diagnostics/log.h"
#include "instrument/kovraStreamer.h"
#include "platform/lockHold.h"
#include "transport/socketPort.h"

namespace kovra {

void KovraStreamer::beginRunConnection(int socket) {
    platform::ExclusiveHold hold(runConnectionMutex_);
    runActive_ = true;
    runSocket_ = socket;
}

void KovraStreamer::endRunConnection(bool closeIt) {
    platform::ExclusiveHold hold(runConnectionMutex_);
    runActive_ = false;
    int expected = runSocket_;
    if (socketHandle_.load() != runSocket_) {
        // Abandoned: it was shut down and left for this run to close.
        port_->closeWithLinger(runSocket_, 0);
    } else if (closeIt && socketHandle_.compare_exchange_strong(expected, 0)) {
        // The same line as every other close of the streamer's connection.
        logMessageW(L"KovraStreamer: disconnect");
        port_->closeWithLinger(runSocket_, disconnectLingerSeconds);
    }
    runSocket_ = 0;
}

bool KovraStreamer::abandonRunConnection() {
    platform::ExclusiveHold hold(runConnectionMutex_);
    if (!runActive_) return false;
    int expected = runSocket_;
    if (socketHandle_.compare_exchange_strong(expected, 0)) port_->shutdown(runSocket_);
    return true;
}

}  // namespace kovra
