// The command side of the connection: one command and its reply, the unasked
// text before it, and the reboot request that awaits no reply.
#include <cstring>

#include "diagnostics/log.h"
#include "instrument/errorCodes.h"
#include "instrument/kovraStreamer.h"
#include "transport/socketPort.h"

namespace kovra {

// The bytes read are thrown away: response_ is only scratch here, and read_until empties it before
// gathering the next reply.
void KovraStreamer::drainInput() { port_->receive(socketHandle_.load(), response_, drainBytes); }

int KovraStreamer::exchangeCommand(const char* command, char* reply, int replySize, const platform::Event* cancel) {
    const bool replyWanted = reply != nullptr && replySize >= 1;
    if (replyWanted) reply[0] = '\0';
    const int socket = socketHandle_.load();
    // An "OK" left over from an earlier command would otherwise be taken by waitForOK as the
    // answer to this one.
    drainInput();
    const int sent = port_->sendText(socket, command);
    if (sent < 0) {
        const int systemError = port_->lastError();
        logMessage("KovraStreamer could not write to tcp socket: error %d", sent);
        return setLastError(socketLibraryCode(sent), systemError);
    }
    const int result = waitForOK(socket, cancel);
    // The text is copied whatever waitForOK returned, so the caller also sees an "ERROR" reply or
    // a partial one. strncpy writes no terminator when the reply fills the buffer, hence the line
    // after it; it pads a short reply with zeros up to replySize.
    if (replyWanted) {
        std::strncpy(reply, response_, static_cast<std::size_t>(replySize));
        reply[replySize - 1] = '\0';
    }
    return result;
}

int KovraStreamer::sendReboot() {
    const int socket = socketHandle_.load();
    // A handle of 0 means there is no connection, so nothing is sent.
    if (socket == 0) return setLastError(errorNoCommandSocket);
    const int sent = port_->sendText(socket, "reboot\r\n");
    if (sent < 0) {
        const int systemError = port_->lastError();
        logMessage("KovraStreamer reboot: write failed: error %d", sent);
        return setLastError(socketLibraryCode(sent), systemError);
    }
    return 0;
}

}  // namespace kovra
