/*
 * Opens, checks and closes the instrument's connection, and records the last error. connect starts
 * the socket library, has openSocket put a connected socket into the atomic handle, then has
 * awaitGreeting look for "ready" in the gathered text. A handle of 0 means unconnected, and every
 * later step depends on that. Failures pass through setLastError, while a cancelled attempt
 * returns its own code and leaves the record alone.
 */
#include "instrument/kovraStreamer.h"

#include <cstring>

#include "diagnostics/log.h"
#include "instrument/errorCodes.h"
#include "platform/event.h"
#include "transport/socketPort.h"

namespace kovra {

// The port is borrowed: the destructor still closes through it, so a port passed in must outlive
// the streamer.
KovraStreamer::KovraStreamer(const char* address, int instrumentPort, SocketPort* socketPort)
    : instrumentPort_(instrumentPort), port_(socketPort != nullptr ? socketPort : &systemSocketPort()) {
    response_[0] = '\0';
    textBuffer_[0] = '\0';
    ipAddress_[0] = '\0';
    if (address != nullptr) {
        // At most 63 characters are taken, so the terminator lands at index 63 at the latest.
        const std::size_t length = strnlen(address, ipAddressCapacity - 1);
        std::memcpy(ipAddress_, address, length);
        ipAddress_[length] = '\0';
    }
}

KovraStreamer::~KovraStreamer() {
    logMessageW(L"KovraStreamer: destructor");
    disconnect();
}

// A status of -5 gives 5 | 0x8000 = 32773. Status 0 gives 32768, so even a connect result of 0
// becomes a non-zero failure code.
int KovraStreamer::socketLibraryCode(int status) {
    // Widened first: negating INT_MIN must not overflow.
    const long long magnitude = status < 0 ? -static_cast<long long>(status) : status;
    return static_cast<int>(static_cast<unsigned>(magnitude) | 0x8000u);
}

bool KovraStreamer::cancelled(const platform::Event* cancel) const { return cancel != nullptr && cancel->isSet(); }

int KovraStreamer::connect(const platform::Event* cancel) {
    logMessageW(L"KovraStreamer: connect attach");
    const int started = port_->startup();
    if (started < 0) {
        const int systemError = port_->lastError();
        return setLastError(socketLibraryCode(started), systemError);
    }
    // An existing connection is taken as already greeted, so no handle may remain after a failed
    // greeting.
    if (socketHandle_.load() != 0) return 0;

    logMessage("KovraStreamer: open connect to TCP socket");
    const int opened = openSocket(socketHandle_, ipAddress_, instrumentPort_, cancel);
    if (opened != 0) {
        const int systemError = openSystemError_;
        if (cancelled(cancel)) return connectCancelled;
        logMessage("KovraStreamer: open connect to TCP socket FAIL %d", opened);
        disconnect();
        return setLastError(opened, systemError);
    }

    const int greeted = awaitGreeting(socketHandle_.load(), "ready", cancel);
    if (greeted == connectCancelled) {
        // The socket is already in the handle here; left there, the next connect would return 0
        // without a checked greeting.
        disconnect();
        return connectCancelled;
    }
    if (greeted != 0) {
        logMessageW(L"KovraStreamer: Could not connect to tcp socket");
        disconnect();
        return setLastError(greeted);
    }
    return 0;
}

int KovraStreamer::openSocket(std::atomic<int>& slot, const char* address, int instrumentPort,
                              const platform::Event* cancel) {
    openSystemError_ = 0;
    logMessage("KovraStreamer: connect creating socket for port %d", instrumentPort);
    const int socket = port_->openTcpSocket();
    if (socket < 0) {
        openSystemError_ = port_->lastError();
        logMessage("KovraStreamer: connect could not create socket, error= %d", socket);
        return socketLibraryCode(socket);
    }
    const std::uint32_t dotted = port_->dottedToAddress(address);
    logMessage("KovraStreamer: connect, connecting...");
    const int connected = port_->connectSocket(socket, dotted, static_cast<std::uint16_t>(instrumentPort), cancel);
    if (connected != 1) {
        // Read before the close below, which may replace the system's last error.
        openSystemError_ = port_->lastError();
        // The streamer keeps no failed socket, so release it here.
        port_->closeWithLinger(socket, 0);
        logMessage("KovraStreamer: connect could not create socket, error= %d", connected);
        return socketLibraryCode(connected);
    }
    // Stored only once connected, so a failed attempt leaves the slot as it was.
    slot.store(socket);
    return 0;
}

int KovraStreamer::awaitGreeting(int socket, const char* token, const platform::Event* cancel) {
    logMessageW(L"KovraStreamer: checking data socket");
    const int gathered = gatherUntil(socket, token, greetingTimeoutMs, cancel);
    // Tested before the result, since a wait cut short by cancel could otherwise pass for a silent
    // instrument.
    if (cancelled(cancel)) return connectCancelled;
    if (gathered == 0) {
        logMessageW(L"KovraStreamer: Could not connect to data socket");
        return errorNoGreeting;
    }
    if (std::strstr(response_, token) != nullptr) return 0;

    // The greeting is 8-bit text; each byte becomes one wide character. The
    // line is cut at 1022 characters anyway.
    wchar_t wide[1024];
    std::size_t i = 0;
    // Stops at index 1023 at the latest, leaving room for the terminator. Going through unsigned
    // char keeps byte 0xE9 at 233 instead of a negative value.
    for (; i + 1 < sizeof wide / sizeof wide[0] && response_[i] != '\0'; ++i)
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(response_[i]));
    wide[i] = L'\0';
    logMessageW(L"KovraStreamer: Wrong firmware version %s", wide);
    return errorWrongFirmware;
}

int KovraStreamer::disconnect() {
    logMessageW(L"KovraStreamer: disconnect");
    // Taking the handle and clearing it is one step, so two overlapping calls cannot both close
    // the same socket.
    const int socket = socketHandle_.exchange(0);
    if (socket != 0) port_->closeWithLinger(socket, disconnectLingerSeconds);
    return 1;
}

int KovraStreamer::setLastError(int code, int systemError) {
    logMessageW(L"KovraStreamer: setLastError %d", code);
    lastError_.store(code);
    // Overwritten every time, so a code without a system error does not keep an older one's
    // number.
    lastSystemError_.store(systemError);
    return code;
}

int KovraStreamer::setScanDelay(int milliseconds) {
    scanDelay_.store(milliseconds);
    return 0;
}

}  // namespace kovra
