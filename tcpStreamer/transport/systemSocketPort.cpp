// The socket port over the real socket layer and the system's clock.
#include "platform/clock.h"
#include "platform/event.h"
#include "transport/socketPort.h"
#include "transport/wil.h"

namespace kovra {

namespace {

class SystemSocketPort final : public SocketPort {
public:
    int startup() override { return wilStartup(); }
    int openTcpSocket() override { return wilOpenTcpSocket(); }
    std::uint32_t dottedToAddress(const char* dotted) override { return wilDottedToAddress(dotted); }
    int connectSocket(int socket, std::uint32_t address, std::uint16_t port, const platform::Event* cancel) override {
        return wilConnectSocket(socket, address, port, cancel);
    }
    int closeWithLinger(int socket, int lingerSeconds) override { return wilCloseWithLinger(socket, lingerSeconds); }
    int receive(int socket, char* buffer, int size) override { return wilReceive(socket, buffer, size); }
    int receiveUnlessSet(int socket, char* buffer, int size, const platform::Event* cancel, bool& cancelled) override {
        return wilReceiveUnlessSet(socket, buffer, size, cancel, cancelled);
    }
    int peekReceive(int socket, char* buffer, int size) override { return wilPeekReceive(socket, buffer, size); }
    int sendText(int socket, const char* text) override { return wilSendText(socket, text); }
    int waitReadable(int socket, int timeoutMs, const platform::Event* cancel) override {
        return wilWaitReadable(socket, timeoutMs, cancel);
    }
    int shutdown(int socket) override { return wilShutdown(socket); }
    int lastError() override { return wilLastError(); }
    std::int64_t nowMs() override { return platform::monotonicMs(); }
    bool pause(int milliseconds, const platform::Event* cancel) override {
        // A negative pause is no pause; Event::wait would take it as "no limit".
        const int pauseMs = milliseconds > 0 ? milliseconds : 0;
        // An event that could not be created never becomes set, and its wait
        // returns at once: sleep instead, or the caller's loop would spin.
        if (cancel != nullptr && cancel->valid()) return cancel->wait(pauseMs);
        platform::sleepMs(pauseMs);
        return false;
    }
};

}  // namespace

SocketPort& systemSocketPort() {
    static SystemSocketPort port;
    return port;
}

}  // namespace kovra
