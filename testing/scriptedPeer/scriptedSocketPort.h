#pragma once
// A scripted instrument behind the socket port: tests and fuzzers hand the
// streamer this port instead of the real socket layer and play the
// instrument's side from a script of byte chunks, with a virtual clock, so
// that no input costs a real pause or a real time limit.
//
// The script is a queue of entries, played in order:
//  - chunk: bytes that arrive together. A receive() takes at most the caller's
//    size of the chunk at the head; the rest of it stays queued for the next
//    receive. So the chunks are the read sizes the library sees.
//  - silence: nothing has arrived. receive() and peekReceive() give 0 and
//    leave it queued; the next waitReadable() takes it and times out, which
//    costs that wait's full time on the virtual clock.
//  - stall(ms): nothing arrives for ms on the virtual clock. A wait that would
//    outlast it ends where it ends, and sees what comes behind it; polls that
//    find nothing use it up a millisecond at a time.
//  - awaitSends(n): the entries behind it arrive only once the library has
//    sent n texts in all (since reset()): the instrument answers what it is
//    asked, so a reply or a frame never lands in a drain read made before the
//    command. Until then it acts as a silence that no wait takes away.
// Once every entry has been played the instrument counts as gone: receive()
// and peekReceive() give -1 (closed), sendText() gives -1, waitReadable()
// reports the socket readable (end of stream), as the socket layer does.
//
// The clock is virtual: nowMs() moves only when a wait times out or pauses
// (by its full time) and by 1 ms for every receive or peek that finds nothing,
// so that a caller polling without waiting still sees time pass.
//
// startup(), openTcpSocket() and connectSocket() succeed; the socket is always
// scriptedSocketHandle. Operations on any other handle, or on the socket after
// closeWithLinger(), fail as on a closed socket. Every text the library sends
// is recorded (the first maxRecordedSends of them, each cut to
// maxRecordedSendChars). One mutex guards the port, so a host thread and a
// worker may use it together.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "transport/socketPort.h"

namespace kovratest {

inline constexpr int scriptedSocketHandle = 7;
inline constexpr std::size_t maxRecordedSends = 256;
inline constexpr std::size_t maxRecordedSendChars = 256;
// Where the virtual clock starts: not 0, so nothing can pass for "no time yet".
inline constexpr std::int64_t scriptedClockStartMs = 86400000;

class ScriptedSocketPort final : public kovra::SocketPort {
public:
    ScriptedSocketPort();
    ScriptedSocketPort(const ScriptedSocketPort&) = delete;
    ScriptedSocketPort& operator=(const ScriptedSocketPort&) = delete;

    // Empties the script and the record of sends, closes the socket and sets
    // the clock back to scriptedClockStartMs.
    void reset();

    // Script building; each appends behind what is queued.
    ScriptedSocketPort& chunk(std::string_view bytes);  // an empty chunk is left out
    ScriptedSocketPort& chunk(const unsigned char* bytes, std::size_t count);
    // bytes cut into chunks of readSize (at least 1) bytes, the last one shorter.
    ScriptedSocketPort& chunks(std::string_view bytes, std::size_t readSize);
    ScriptedSocketPort& silence(int count = 1);
    ScriptedSocketPort& stall(int milliseconds);
    ScriptedSocketPort& awaitSends(int totalSends);

    // What the library did.
    std::vector<std::string> sentTexts() const;
    int sendCount() const;           // every successful send, recorded or not
    int closeCount() const;          // closeWithLinger() calls on the open socket
    bool scriptFinished() const;     // every entry played: the instrument is gone
    std::int64_t elapsedMs() const;  // virtual time since reset()

    // kovra::SocketPort
    int startup() override;
    int openTcpSocket() override;
    std::uint32_t dottedToAddress(const char* dotted) override;
    int connectSocket(int socket, std::uint32_t address, std::uint16_t port,
                      const kovra::platform::Event* cancel) override;
    int closeWithLinger(int socket, int lingerSeconds) override;
    int receive(int socket, char* buffer, int size) override;
    int peekReceive(int socket, char* buffer, int size) override;
    int sendText(int socket, const char* text) override;
    int waitReadable(int socket, int timeoutMs, const kovra::platform::Event* cancel) override;
    int shutdown(int socket) override;
    int lastError() override;
    std::int64_t nowMs() override;
    bool pause(int milliseconds, const kovra::platform::Event* cancel) override;

private:
    enum class Kind { chunk, silence, stall, awaitSends };
    struct Entry {
        Kind kind;
        std::string bytes;  // chunk: what is still queued of it
        int count = 0;      // silence: waits it lasts; stall: milliseconds left; awaitSends: total sends
    };
    enum class Head { bytes, nothing, gone };

    bool usable(int socket) const;
    // Drops satisfied awaitSends entries and tells what is at the head.
    Head head();
    // What receive() and peekReceive() share: the same answers, the bytes
    // taken off the script only by a receive.
    int receiveOrPeek(int socket, char* buffer, int size, bool consume);
    int take(char* buffer, int size, bool consume);
    void advance(int milliseconds);
    // Time that passes with nothing read: it also runs down a stall at the head.
    void idle(int milliseconds);

    mutable std::mutex mutex_;
    std::deque<Entry> script_;
    std::vector<std::string> sent_;
    int sendCount_ = 0;
    int closeCount_ = 0;
    bool open_ = false;
    std::int64_t clockMs_ = scriptedClockStartMs;
};

}  // namespace kovratest
