// kovra_connect, kovra_disconnect, kovra_sendCommand, kovra_reboot: thin shims
// over the streamer, serialised by the command lock.
#include <new>

#include "api/acquisitionGuard.h"
#include "api/guardedEntry.h"
#include "api/internalEntryPoints.h"
#include "api/pendingStop.h"
#include "api/streamerRegistry.h"
#include "diagnostics/log.h"
#include "instrument/errorCodes.h"
#include "instrument/instrumentAddress.h"
#include "kovraDataStreamer.h"

using namespace kovra;

namespace {

// Creates the streamer for address; the caller holds the command lock.
int createStreamer(const char* address) REQUIRES(commandLock()) {
    InstrumentAddress parsed;
    if (!parseInstrumentAddress(address, parsed)) {
        logMessage("KovraStreamer: kovra_connect refused address, not a.b.c.d[:port] of at most 63 characters");
        return errorBadAddress;
    }
    KovraStreamer* created = new (std::nothrow) KovraStreamer(parsed.host, parsed.port);
    if (created == nullptr) {
        logMessage("KovraStreamer: kovra_connect could not allocate the streamer");
        return -1;
    }
    platform::ExclusiveHold exclusive(streamerLifetimeLock());
    replaceStreamer(created);
    return 0;
}

}  // namespace

extern "C" KOVRA_API int kovra_connect(const char* address) {
    return guarded("kovra_connect", -1, [&] {
        logMessage("KovraStreamer: kovra_connect %s", address != nullptr ? address : "(null)");
        platform::ExclusiveHold commands(commandLock());
        if (currentStreamer() == nullptr) {
            const int created = createStreamer(address);
            if (created != 0) return created;
        }
        StreamerUse streamer;
        // A running acquisition owns the connection: while it holds one, the
        // streamer is connected. A run that is still connecting, or one that a
        // kovra_stop gave up waiting for (its connection was taken from it),
        // leaves the streamer unconnected until it has ended: that is refused,
        // and a later call connects afresh.
        if (acquisitionRunning()) {
            if (streamer->socket() != 0) return 0;
            return refuseWhileRunning(*streamer.get(), "kovra_connect");
        }
        // A kovra_stop on another thread ends the connect and the greeting wait.
        const int connected = streamer->connect(&pendingStopEvent());
        if (connected != connectCancelled) return connected;
        logMessage("KovraStreamer: kovra_connect interrupted by kovra_stop");
        return streamer->setLastError(interruptedByHost);
    });
}

extern "C" KOVRA_API int kovra_disconnect(void) {
    return guarded("kovra_disconnect", 0, [] {
        platform::ExclusiveHold commands(commandLock());
        StreamerUse streamer;
        if (!streamer) return 0;
        if (acquisitionRunning()) {
            logMessage(
                "KovraStreamer: kovra_disconnect does nothing: the connection belongs to the running acquisition");
            return 0;
        }
        streamer->disconnect();
        return 0;
    });
}

extern "C" KOVRA_API int kovra_sendCommand(const char* command, char* reply, int replySize) {
    return guarded("kovra_sendCommand", -1, [&] {
        platform::ExclusiveHold commands(commandLock());
        StreamerUse streamer;
        if (!streamer) return -1;
        // From here on every result comes with the reply buffer made empty first,
        // a refusal too: a caller never mistakes an earlier reply for this one's.
        const bool replyWanted = reply != nullptr && replySize >= 1;
        if (replyWanted) reply[0] = '\0';
        if (acquisitionRunning()) return refuseWhileRunning(*streamer.get(), "kovra_sendCommand");
        return streamer->exchangeCommand(command != nullptr ? command : "", reply, replySize, &pendingStopEvent());
    });
}

extern "C" int kovra_reboot(void) {
    return guarded("kovra_reboot", -1, [] {
        platform::ExclusiveHold commands(commandLock());
        {
            StreamerUse streamer;
            if (!streamer) return -1;
            if (acquisitionRunning()) return refuseWhileRunning(*streamer.get(), "kovra_reboot");
            const int sent = streamer->sendReboot();
            if (sent != 0) return sent;
        }
        platform::ExclusiveHold exclusive(streamerLifetimeLock());
        KovraStreamer* rebooted = currentStreamer();
        replaceStreamer(nullptr);
        exclusive.unlock();
        rebooted->disconnect();
        delete rebooted;
        return 0;
    });
}
