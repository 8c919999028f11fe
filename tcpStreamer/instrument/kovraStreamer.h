#pragma once
// KovraStreamer: the library's link to one instrument. It owns the single TCP
// connection (text commands and, after "start", the binary data stream) behind
// its methods, the acquisition work area (allocated once with the object so
// that acquisition never allocates), and the last-error record.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "instrument/acquisitionWorkArea.h"
#include "platform/lock.h"
#include "platform/threadSafety.h"

namespace kovra::platform {
class Event;
}

namespace kovra {

class SocketPort;

constexpr int defaultInstrumentPort = 443;
constexpr int readUntilLimit = 16384;  // bytes that gatherUntil gathers at most
// What gatherUntil gathers, and its terminator.
constexpr std::size_t responseCapacity = readUntilLimit + 1;
constexpr std::size_t textBufferCapacity = 16392;
constexpr std::size_t ipAddressCapacity = 64;
constexpr int greetingTimeoutMs = 10000;
constexpr int replyTimeoutMs = 5000;
constexpr int disconnectLingerSeconds = 500;  // the socket layer caps it
// What drainInput takes in at most: more than the instrument says unasked
// between two commands.
constexpr int drainBytes = 10000;
// connect() and awaitGreeting() give this, and store nothing, when their
// cancel event ended the attempt: a kill request, not an instrument error.
constexpr int connectCancelled = -100;

class KovraStreamer {
public:
    // address: the dotted IPv4 text (at most 63 characters; longer is cut, the
    // entry points refuse it before); port: the instrument's TCP port.
    explicit KovraStreamer(const char* address, int port = defaultInstrumentPort, SocketPort* socketPort = nullptr);
    ~KovraStreamer();
    KovraStreamer(const KovraStreamer&) = delete;
    KovraStreamer& operator=(const KovraStreamer&) = delete;

    // Opens the connection if there is none and checks the greeting. 0, or the
    // stored error code. A set cancel event ends the connect or the greeting
    // wait at once (the caller then sees cancel set and treats it as a kill).
    int connect(const platform::Event* cancel = nullptr);
    // Closes the connection if there is one. Always 1.
    int disconnect();
    // The connected socket, 0 when there is none.
    int socket() const { return socketHandle_.load(); }
    // Takes in whatever the instrument sent unasked since the last exchange
    // (up to drainBytes), so that it is not read as the next reply.
    void drainInput();
    // One command on the connection: drains, sends command, awaits "OK" (see
    // waitForOK; cancel ends the wait). 0, errorReplyTimeout, errorInstrumentReported,
    // interruptedByHost or the socket-library code of a failed send, each
    // stored. reply (when not null and replySize >= 1) is made empty first and
    // receives the reply text, cut to replySize - 1 characters.
    int exchangeCommand(const char* command, char* reply, int replySize, const platform::Event* cancel = nullptr);
    // Sends "reboot" without awaiting a reply. 0, errorNoCommandSocket
    // (unconnected) or the socket-library code of a failed send, stored.
    int sendReboot();
    // Creates a socket and connects it; on success stores it in slot. 0 or a
    // socket-library code. The last-error record is not touched.
    int openSocket(std::atomic<int>& slot, const char* address, int port, const platform::Event* cancel = nullptr);
    // Waits for the greeting: 0, errorNoGreeting (nothing arrived) or
    // errorWrongFirmware (no token in it).
    int awaitGreeting(int socket, const char* token, const platform::Event* cancel = nullptr);
    // Gathers text until token arrives, the area is full, the peer closed or the
    // limit (ms) passed. Returns responseLength; the text is in response.
    int gatherUntil(int socket, const char* token, double timeLimitMs, const platform::Event* cancel = nullptr);
    // Awaits "OK": 0, errorReplyTimeout (neither OK nor ERROR) or
    // errorInstrumentReported (ERROR), both stored.
    // A set cancel event ends the wait: interruptedByHost, stored, unless
    // the reply so far holds "OK" or "ERROR".
    int waitForOK(int socket, const platform::Event* cancel = nullptr);
    // The text the last gatherUntil gathered and its length.
    const char* response() const { return response_; }
    int responseLength() const { return responseLength_; }
    // Records a code and the system error behind it (0 when no system call
    // failed); returns code.
    int setLastError(int code, int systemError = 0);
    int getLastErrorCode() const { return lastError_.load(); }
    int getLastSystemError() const { return lastSystemError_.load(); }
    // The pause (ms) a run makes before each further interferogram; always 0.
    int setScanDelay(int milliseconds);
    int scanDelay() const { return scanDelay_.load(); }
    // One line for code (0: the stored code) into text; always 0.
    int getLastErrorText(std::uint32_t code, char* text, int size);

    SocketPort& socketPort() { return *port_; }
    AcquisitionWorkArea& workArea() { return work_; }
    const AcquisitionWorkArea& workArea() const { return work_; }

    // The connection of a running acquisition. A run registers its socket; a
    // host that gives up waiting for the run's worker abandons it: the socket
    // is shut down, so the worker's reads fail at once, and the worker closes
    // it when it ends, so its descriptor number is never reused under it.
    void beginRunConnection(int socket);
    // At the end of a run: closes the connection when closeIt, or when it was
    // abandoned meanwhile.
    void endRunConnection(bool closeIt);
    // true when a run was going on and its connection has been taken from it.
    bool abandonRunConnection();
    // Marked once a run has set its files or error event: it only sends "stop"
    // and closes its file before it ends. Cleared by kovra_start before it
    // starts the next run's worker, and by a run (a calibration scan's) when it
    // begins.
    void markRunEnding() { runEnding_.store(true); }
    void clearRunEnding() { runEnding_.store(false); }
    bool runIsEnding() const { return runEnding_.load(); }

    // The socket layer codes a negative status s as |s| with bit 15 set.
    static int socketLibraryCode(int status);

    // Interferograms a run takes before it ends (0: until killed); kovra_stop
    // sets 1 to end a run after its current interferogram.
    void setInterferogramLimit(std::int32_t files) { interferogramLimit_.store(files); }
    std::int32_t interferogramLimit() const { return interferogramLimit_.load(); }

private:
    bool cancelled(const platform::Event* cancel) const;

    char ipAddress_[ipAddressCapacity];
    int instrumentPort_;
    SocketPort* port_;
    std::atomic<int> socketHandle_{0};
    int responseLength_ = 0;
    char response_[responseCapacity];
    char textBuffer_[textBufferCapacity];
    AcquisitionWorkArea work_;
    int openSystemError_ = 0;  // system error behind openSocket's last failure
    // Written by the host's calls and the run's worker, read by both.
    std::atomic<bool> runEnding_{false};
    std::atomic<std::int32_t> interferogramLimit_{0};
    std::atomic<std::int32_t> lastError_{0};
    std::atomic<std::int32_t> lastSystemError_{0};
    std::atomic<std::int32_t> scanDelay_{0};
    platform::Lock runConnectionMutex_;
    bool runActive_ GUARDED_BY(runConnectionMutex_) = false;
    int runSocket_ GUARDED_BY(runConnectionMutex_) = 0;
};

}  // namespace kovra
