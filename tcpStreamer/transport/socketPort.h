#pragma once
// The one narrow interface through which the streamer and the acquisition loop
// reach the network, the clock and their pauses. The system port forwards to
// the socket layer; tests and fuzzers put a scripted peer behind it, so that an
// input costs no real pause and no real 20 s wait.
#include <cstdint>

namespace kovra::platform {
class Event;
}

namespace kovra {

class SocketPort {
public:
    virtual int startup() = 0;
    virtual int openTcpSocket() = 0;
    virtual std::uint32_t dottedToAddress(const char* dotted) = 0;
    virtual int connectSocket(int socket, std::uint32_t address, std::uint16_t port, const platform::Event* cancel) = 0;
    virtual int closeWithLinger(int socket, int lingerSeconds) = 0;
    virtual int receive(int socket, char* buffer, int size) = 0;
    // receive, unless cancel is set: then cancelled is true and nothing is
    // read (the result is 0). The acquisition loop's read: it must not read
    // once its kill event is set. This form looks at the event first; the
    // system port folds that look into the receive's own readiness check.
    virtual int receiveUnlessSet(int socket, char* buffer, int size, const platform::Event* cancel, bool& cancelled);
    virtual int peekReceive(int socket, char* buffer, int size) = 0;
    virtual int sendText(int socket, const char* text) = 0;
    virtual int waitReadable(int socket, int timeoutMs, const platform::Event* cancel) = 0;
    virtual int shutdown(int socket) = 0;
    virtual int lastError() = 0;
    // Monotonic milliseconds for every time limit.
    virtual std::int64_t nowMs() = 0;
    // A pause of the loop that ends early once cancel is set. true when it was cut short.
    virtual bool pause(int milliseconds, const platform::Event* cancel) = 0;

protected:
    ~SocketPort() = default;
};

// The port over the real socket layer and clock.
SocketPort& systemSocketPort();

}  // namespace kovra
