/*
 * Plays a socket from a script, with a simulated clock instead of real waiting. The test queues
 * chunks, silences, stalls and send conditions; the code under test then opens the socket and
 * consumes them from the front through receive and waitReadable. An empty script means that the
 * peer has closed. The mutex guards the script, the records and the clock. The helpers usable,
 * head, take, advance and idle do not lock and need the caller to hold it.
 */
#include "scriptedSocketPort.h"

#include <algorithm>
#include <cstring>

#include "platform/event.h"

namespace kovratest {

namespace {

constexpr int closedStatus = -1;  // the socket layer's status for a closed peer
constexpr std::uint32_t loopbackAddress = 0x7F000001u;

bool isSet(const kovra::platform::Event* cancel) { return cancel != nullptr && cancel->isSet(); }

}  // namespace

ScriptedSocketPort::ScriptedSocketPort() = default;

void ScriptedSocketPort::reset() {
    std::lock_guard<std::mutex> hold(mutex_);
    script_.clear();
    sent_.clear();
    sendCount_ = 0;
    closeCount_ = 0;
    open_ = false;
    clockMs_ = scriptedClockStartMs;
}

ScriptedSocketPort& ScriptedSocketPort::chunk(std::string_view bytes) {
    if (bytes.empty()) return *this;
    std::lock_guard<std::mutex> hold(mutex_);
    script_.push_back(Entry{Kind::chunk, std::string(bytes), 0});
    return *this;
}

ScriptedSocketPort& ScriptedSocketPort::chunk(const unsigned char* bytes, std::size_t count) {
    return chunk(std::string_view(reinterpret_cast<const char*>(bytes), count));
}

// Cuts bytes into pieces of readSize: abcdefg with 3 gives abc, def and g. It takes no lock
// itself, since chunk() locks for each piece and the mutex is not recursive.
ScriptedSocketPort& ScriptedSocketPort::chunks(std::string_view bytes, std::size_t readSize) {
    const std::size_t step = std::max<std::size_t>(readSize, 1);
    for (std::size_t at = 0; at < bytes.size(); at += step) chunk(bytes.substr(at, step));
    return *this;
}

ScriptedSocketPort& ScriptedSocketPort::silence(int count) {
    if (count <= 0) return *this;
    std::lock_guard<std::mutex> hold(mutex_);
    // Neighbouring silences are one entry: a fuzzer may ask for many.
    if (!script_.empty() && script_.back().kind == Kind::silence)
        script_.back().count += count;
    else
        script_.push_back(Entry{Kind::silence, {}, count});
    return *this;
}

ScriptedSocketPort& ScriptedSocketPort::stall(int milliseconds) {
    if (milliseconds <= 0) return *this;
    std::lock_guard<std::mutex> hold(mutex_);
    script_.push_back(Entry{Kind::stall, {}, milliseconds});
    return *this;
}

// totalSends counts from the last reset(), not from this entry: after two sends, awaitSends(3)
// waits for one more.
ScriptedSocketPort& ScriptedSocketPort::awaitSends(int totalSends) {
    std::lock_guard<std::mutex> hold(mutex_);
    script_.push_back(Entry{Kind::awaitSends, {}, totalSends});
    return *this;
}

std::vector<std::string> ScriptedSocketPort::sentTexts() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return sent_;
}

int ScriptedSocketPort::sendCount() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return sendCount_;
}

int ScriptedSocketPort::closeCount() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return closeCount_;
}

bool ScriptedSocketPort::scriptFinished() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return script_.empty();
}

std::int64_t ScriptedSocketPort::elapsedMs() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return clockMs_ - scriptedClockStartMs;
}

bool ScriptedSocketPort::usable(int socket) const { return open_ && socket == scriptedSocketHandle; }

// Drops send conditions already met, then classifies the front entry. Callers must use this before
// they touch script_.front(), as it also rules out an empty script. A pending send condition
// counts as nothing, which keeps the connection open.
ScriptedSocketPort::Head ScriptedSocketPort::head() {
    while (!script_.empty() && script_.front().kind == Kind::awaitSends && sendCount_ >= script_.front().count)
        script_.pop_front();
    if (script_.empty()) return Head::gone;
    return script_.front().kind == Kind::chunk ? Head::bytes : Head::nothing;
}

// Needs a chunk at the front and a positive size. One call never joins two chunks: reading abcdef
// with size 4 gives abcd and leaves ef for the next call, while a peek leaves all six.
int ScriptedSocketPort::take(char* buffer, int size, bool consume) {
    Entry& front = script_.front();
    const std::size_t count = std::min(front.bytes.size(), static_cast<std::size_t>(size));
    std::memcpy(buffer, front.bytes.data(), count);
    if (consume) {
        front.bytes.erase(0, count);
        if (front.bytes.empty()) script_.pop_front();
    }
    return static_cast<int>(count);
}

void ScriptedSocketPort::advance(int milliseconds) {
    if (milliseconds > 0) clockMs_ += milliseconds;
}

// Lets time pass against a stall at the front. Each empty receive or peek costs 1 ms, so a stall
// of 5 is over after five of them and the sixth sees what follows. Silences do not shrink here;
// waitReadable counts them.
void ScriptedSocketPort::idle(int milliseconds) {
    advance(milliseconds);
    if (milliseconds <= 0 || script_.empty() || script_.front().kind != Kind::stall) return;
    Entry& front = script_.front();
    front.count -= milliseconds;
    if (front.count <= 0) script_.pop_front();
}

int ScriptedSocketPort::startup() { return 1; }

int ScriptedSocketPort::openTcpSocket() {
    std::lock_guard<std::mutex> hold(mutex_);
    open_ = true;
    return scriptedSocketHandle;
}

std::uint32_t ScriptedSocketPort::dottedToAddress(const char*) { return loopbackAddress; }

int ScriptedSocketPort::connectSocket(int socket, std::uint32_t, std::uint16_t, const kovra::platform::Event*) {
    std::lock_guard<std::mutex> hold(mutex_);
    return usable(socket) ? 1 : closedStatus;
}

int ScriptedSocketPort::closeWithLinger(int socket, int) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!usable(socket)) return closedStatus;
    open_ = false;
    ++closeCount_;
    return 1;
}

int ScriptedSocketPort::receive(int socket, char* buffer, int size) {
    return receiveOrPeek(socket, buffer, size, true);
}

int ScriptedSocketPort::peekReceive(int socket, char* buffer, int size) {
    return receiveOrPeek(socket, buffer, size, false);
}

int ScriptedSocketPort::receiveOrPeek(int socket, char* buffer, int size, bool consume) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!usable(socket)) return closedStatus;
    switch (head()) {
        case Head::gone: return closedStatus;
        case Head::nothing: idle(1); return 0;
        case Head::bytes: break;
    }
    if (size <= 0) return 0;
    return take(buffer, size, consume);
}

int ScriptedSocketPort::sendText(int socket, const char* text) {
    std::lock_guard<std::mutex> hold(mutex_);
    // The check comes before this send is counted, so a send that meets a final awaitSends still
    // succeeds and the next one finds the peer closed.
    if (!usable(socket) || head() == Head::gone) return closedStatus;
    const std::size_t length = text != nullptr ? std::strlen(text) : 0;
    if (sent_.size() < maxRecordedSends)
        sent_.emplace_back(text != nullptr ? text : "", std::min(length, maxRecordedSendChars));
    ++sendCount_;
    return static_cast<int>(length);
}

// Returns 1 for bytes or a closed peer, 0 for a wait that ran out and 2 for a cancel, which uses
// up neither script nor time. With a stall of 50 before a chunk, two waits of 20 return 0 and
// leave 10; the third moves the clock by just 10 and returns 1.
int ScriptedSocketPort::waitReadable(int socket, int timeoutMs, const kovra::platform::Event* cancel) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!usable(socket)) return closedStatus;
    if (isSet(cancel)) return 2;
    const Head now = head();
    if (now != Head::nothing) return 1;  // bytes, or the end of the stream
    Entry& front = script_.front();
    if (front.kind == Kind::stall && timeoutMs >= front.count) {
        advance(front.count);  // the wait ends where the stall does
        script_.pop_front();
        // Looked at afresh, because another stall, a silence or an unmet send condition may
        // follow.
        return head() == Head::nothing ? 0 : 1;
    }
    if (front.kind == Kind::stall) {
        idle(timeoutMs);
        return 0;
    }
    // A silence counts waits, not milliseconds: each one uses up its whole timeout. An unmet
    // awaitSends also lets the timeout pass but stays in place until the sends come.
    if (front.kind == Kind::silence && --front.count <= 0) script_.pop_front();
    advance(timeoutMs);
    return 0;
}

int ScriptedSocketPort::shutdown(int socket) {
    std::lock_guard<std::mutex> hold(mutex_);
    return usable(socket) ? 1 : closedStatus;
}

int ScriptedSocketPort::lastError() { return 0; }  // a closed peer has no system error behind it

std::int64_t ScriptedSocketPort::nowMs() {
    std::lock_guard<std::mutex> hold(mutex_);
    return clockMs_;
}

// True means cancelled, with the clock left as it was. A pause moves the clock without shortening
// a stall.
bool ScriptedSocketPort::pause(int milliseconds, const kovra::platform::Event* cancel) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (isSet(cancel)) return true;
    advance(milliseconds);
    return false;
}

}  // namespace kovratest
