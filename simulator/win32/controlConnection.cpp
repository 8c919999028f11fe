/*
 * Keeps one blocking socket on which each request line is answered by one line. Opening drops any
 * earlier connection, starts Winsock if need be, checks the address and connects; exchange then
 * sends a line and reads until a line end arrives. Bytes read beyond that line stay in pending_
 * for the next exchange, so calls must not overlap. A failed exchange closes the socket, and later
 * ones return nullopt until open succeeds again.
 */
#include "win32/controlConnection.h"

#include <ws2tcpip.h>

#include <charconv>
#include <mutex>

#include "controlProtocol.h"

namespace kovrasim::control {
namespace {

// An answer never takes this long (the longest wait a client asks for is
// short); a simulator that has gone away must not hang the test.
constexpr DWORD kAnswerLimitMs = 30000;

// Winsock is started once for the whole process, and the result is kept: after a failure each
// later call reports the same error without trying again.
bool startWinsock(std::string& error) {
    static std::once_flag once;
    static int result = 0;
    std::call_once(once, [] {
        WSADATA data;
        result = WSAStartup(MAKEWORD(2, 2), &data);
    });
    if (result != 0) error = "WSAStartup failed: " + std::to_string(result);
    return result == 0;
}

}  // namespace

ControlConnection::~ControlConnection() { close(); }

void ControlConnection::close() {
    if (socket_ != INVALID_SOCKET) {
        closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }
    // Left-over bytes of the old connection must not be taken for an answer on the next one.
    pending_.clear();
}

bool ControlConnection::open(const std::string& address, std::string& error) {
    close();
    if (!startWinsock(error)) return false;
    const std::size_t colon = address.rfind(':');
    unsigned port = 0;
    // Without a colon this points at the end of the text, so the parse fails on an empty range.
    // For "a.b.c.d:5000" the colon is at 7 and the port text starts at 8; the parse must reach the
    // end, so "5000x" is refused.
    const char* portText = address.data() + (colon == std::string::npos ? address.size() : colon + 1);
    auto [end, failure] = std::from_chars(portText, address.data() + address.size(), port);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    if (colon == std::string::npos || failure != std::errc{} || end != address.data() + address.size() || port == 0 ||
        port > 65535 || inet_pton(AF_INET, address.substr(0, colon).c_str(), &peer.sin_addr) != 1) {
        error = "not an a.b.c.d:port address: " + address;
        return false;
    }
    peer.sin_port = htons(static_cast<u_short>(port));
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET) {
        error = "socket failed: " + std::to_string(WSAGetLastError());
        return false;
    }
    if (::connect(socket_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        // The error code is read before close(), whose own socket call may replace it.
        error = "cannot reach the simulator's control channel at " + address + ": " + std::to_string(WSAGetLastError());
        close();
        return false;
    }
    // The limit holds for each send or recv call, not for the whole exchange, and does not cover
    // the connect above.
    const DWORD limit = kAnswerLimitMs;
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    BOOL noDelay = TRUE;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    return true;
}

std::optional<std::string> ControlConnection::exchange(std::string_view request) {
    if (socket_ == INVALID_SOCKET) return std::nullopt;
    std::string line(request);
    line += '\n';
    for (std::size_t sent = 0; sent < line.size();) {
        const int moved = ::send(socket_, line.data() + sent, static_cast<int>(line.size() - sent), 0);
        if (moved <= 0) {
            close();
            return std::nullopt;
        }
        sent += static_cast<std::size_t>(moved);
    }
    for (;;) {
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string answer = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return answer;
        }
        // Checked only after the search for a line end, so an endless line stops the exchange with
        // pending_ at most one buffer over the limit.
        if (pending_.size() > kMaxLineBytes) break;
        char buffer[16384];
        const int got = ::recv(socket_, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
    // Closing also covers a timeout: a late answer would otherwise be read as the reply to the
    // next request.
    close();
    return std::nullopt;
}

}  // namespace kovrasim::control
