#pragma once
// One Winsock connection to the simulator program's control channel: a request
// line out, an answer line back.
#include <winsock2.h>

#include <optional>
#include <string>
#include <string_view>

namespace kovrasim::control {

class ControlConnection {
public:
    ControlConnection() = default;
    ~ControlConnection();
    ControlConnection(const ControlConnection&) = delete;
    ControlConnection& operator=(const ControlConnection&) = delete;

    // Connects to "a.b.c.d:port"; false with the reason in error.
    bool open(const std::string& address, std::string& error);
    bool isOpen() const { return socket_ != INVALID_SOCKET; }
    // Sends request and returns the answer line without its line end; nullopt
    // once the connection is broken (it is then closed).
    std::optional<std::string> exchange(std::string_view request);

private:
    void close();
    SOCKET socket_ = INVALID_SOCKET;
    std::string pending_;
};

}  // namespace kovrasim::control
