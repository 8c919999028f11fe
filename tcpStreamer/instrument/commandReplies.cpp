// The reply side of the command channel: gathering the instrument's text and
// judging a command's reply.
#include <cstring>

#include "diagnostics/log.h"
#include "instrument/errorCodes.h"
#include "instrument/kovraStreamer.h"
#include "transport/socketPort.h"

namespace kovra {

int KovraStreamer::gatherUntil(int socket, const char* token, double timeLimitMs, const platform::Event* cancel) {
    response_[0] = '\0';
    const std::int64_t start = port_->nowMs();
    responseLength_ = 0;
    textBuffer_[0] = '\0';

    for (;;) {
        const double elapsed = static_cast<double>(port_->nowMs() - start);
        if (!(elapsed < timeLimitMs)) break;

        // How much is waiting; the response area serves as scratch, it is rewritten below.
        const int waiting = port_->peekReceive(socket, response_, readUntilLimit);
        if (responseLength_ + waiting >= readUntilLimit) break;

        const int got = port_->receive(socket, textBuffer_ + responseLength_, readUntilLimit - responseLength_);
        if (got > 0) responseLength_ += got;
        textBuffer_[responseLength_] = '\0';

        if (std::strstr(textBuffer_, token) != nullptr) {
            logMessage("KovraStreamer: read_until found %s in %s", token, textBuffer_);
            break;
        }
        // A closed or failed connection brings nothing more: waiting out the
        // limit on it would only delay the caller.
        if (got < 0 || waiting < 0) break;
        if (got == 0) {
            const double remaining = timeLimitMs - static_cast<double>(port_->nowMs() - start);
            if (remaining <= 0) break;
            const int waitMs = remaining > 2147483647.0 ? 2147483647 : static_cast<int>(remaining) + 1;
            const int ready = port_->waitReadable(socket, waitMs, cancel);
            if (ready == 2 || ready < 0) break;
        }
    }

    textBuffer_[responseLength_] = '\0';
    std::memcpy(response_, textBuffer_, static_cast<std::size_t>(responseLength_) + 1);
    return responseLength_;
}

int KovraStreamer::waitForOK(int socket, const platform::Event* cancel) {
    gatherUntil(socket, "OK", replyTimeoutMs, cancel);
    if (std::strstr(response_, "OK") != nullptr) return 0;
    if (std::strstr(response_, "ERROR") != nullptr) return setLastError(errorInstrumentReported);
    if (cancelled(cancel)) return setLastError(interruptedByHost);
    return setLastError(errorReplyTimeout);
}

}  // namespace kovra
