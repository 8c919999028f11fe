#pragma once
// The simulator program's control channel: listens on a loopback address and
// serves each control connection on a thread of its own with a simulator of
// its own (controlSession.h), which stops when the connection closes.
#include <cstdint>
#include <memory>
#include <string>

#include "instrumentSimulator.h"

namespace kovrasim::control {

class ControlServer {
public:
    // initial: the behaviour every new simulator starts with.
    explicit ControlServer(Behaviour initial = {});
    ~ControlServer();  // stops
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Listens on host:port (port 0: an ephemeral port). false when it cannot.
    bool start(const std::string& host = "127.0.0.1", std::uint16_t port = 0);
    std::string startError() const;
    // Ends every control connection (and its simulator) and joins every thread.
    void stop();
    std::uint16_t port() const;   // 0 while not listening
    std::string address() const;  // "host:port"

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kovrasim::control
