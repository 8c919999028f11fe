// The socket layer over Winsock against real loopback sockets: the Winsock
// numbers, the handle-0 rule, reads that never wait, the cancellable waits and
// connect, and a linger close that stays within its second.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/event.h"
#include "transport/wil.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// In host byte order: Listener converts it with htonl, while wilConnectSocket gets it as it
// stands.
constexpr std::uint32_t loopback = 0x7F000001;  // 127.0.0.1

// The cast drops the fraction, so 199.9 ms counts as 199 and fails a check for at least 200.
long long elapsedMs(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// A Winsock listener on 127.0.0.1 on an ephemeral port; bound only, its port
// refuses every connect.
class Listener {
public:
    explicit Listener(bool listening = true) {
        // Comes before the first raw Winsock call, which would fail without a startup.
        EXPECT_EQ(kovra::wilStartup(), 1);
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // The port stays 0, which asks the system for a free one; getsockname then tells which it
        // chose.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(loopback);
        int length = sizeof address;
        // The chain stops at the first failing call, so WSAGetLastError reports that call's
        // number. A constructor cannot use ASSERT macros, hence ADD_FAILURE and a return that
        // leaves port_ at 0.
        if (socket_ == INVALID_SOCKET || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            (listening && ::listen(socket_, 16) != 0) ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no listener: " << WSAGetLastError();
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~Listener() {
        closeAccepted();
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
    }
    // The destructor closes the sockets, so a copy would close them twice.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    std::uint16_t port() const { return port_; }
    // Takes the pending connection (bounded wait).
    bool accept() {
        // select waits up to 5 s for a pending connection, so the accept after it does not hang
        // when none comes. Winsock ignores the first argument.
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(socket_, &ready);
        timeval limit{5, 0};
        if (::select(0, &ready, nullptr, nullptr, &limit) != 1) return false;
        accepted_ = ::accept(socket_, nullptr, nullptr);
        return accepted_ != INVALID_SOCKET;
    }
    bool send(const std::string& bytes) {
        return ::send(accepted_, bytes.data(), static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size());
    }
    // TCP may deliver the bytes in pieces, so it reads on until count is reached. It asks for no
    // more than is still due: for 300 bytes first 256, then at most 44 if all 256 came. An end or
    // error returns the shorter text.
    std::string receive(std::size_t count) {
        std::string bytes;
        while (bytes.size() < count) {
            char buffer[256];
            const int got =
                ::recv(accepted_, buffer, static_cast<int>(std::min(count - bytes.size(), sizeof buffer)), 0);
            if (got <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }
    void closeAccepted() {
        if (accepted_ != INVALID_SOCKET) closesocket(accepted_);
        // Marks the socket as gone, so the destructor's call after a test's own does not close it
        // again.
        accepted_ = INVALID_SOCKET;
    }

private:
    SOCKET socket_ = INVALID_SOCKET;
    SOCKET accepted_ = INVALID_SOCKET;
    std::uint16_t port_ = 0;
};

// A socket of the layer, connected to a listener that has accepted it.
class Connected : public ::testing::Test {
protected:
    void SetUp() override {
        socket = kovra::wilOpenTcpSocket();
        ASSERT_GT(socket, 0);
        // The system completes the handshake from the listen backlog, so one thread can connect
        // first and accept afterwards.
        ASSERT_EQ(kovra::wilConnectSocket(socket, loopback, listener.port()), 1);
        ASSERT_TRUE(listener.accept());
    }
    void TearDown() override {
        // Skips a socket that never opened and one a test closed itself and set to 0.
        if (socket > 0) kovra::wilCloseWithLinger(socket, 0);
    }
    // Reads until count bytes came or the peer stopped sending (bounded).
    std::string receiveSome(std::size_t count) {
        // At most 100 rounds of 100 ms, about 10 s without data. Each receive takes up to 64
        // bytes, so the result can be longer than count.
        std::string bytes;
        for (int round = 0; round < 100 && bytes.size() < count; ++round) {
            // wilReceive does not wait, so without this wait the rounds would be used up before
            // the data arrives.
            if (kovra::wilWaitReadable(socket, 100, nullptr) != 1) continue;
            char buffer[64];
            const int got = kovra::wilReceive(socket, buffer, sizeof buffer);
            if (got < 0) break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }

    Listener listener;
    int socket = 0;
};

TEST(WinsockLayer, StartupIsHarmlessWhenRepeated) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(kovra::wilStartup(), 1);
}

TEST(WinsockLayer, ARefusedConnectGivesTheWinsockNumber) {
    // Stays in scope for the whole test: it keeps the port bound, so no other program can listen
    // there.
    Listener boundOnly(false);
    const int socket = kovra::wilOpenTcpSocket();
    ASSERT_GT(socket, 0);
    // A failed connect returns the negated Winsock number, while wilLastError gives it positive.
    // The handle stays open: it is used for another connect and must still be closed.
    EXPECT_EQ(kovra::wilConnectSocket(socket, loopback, boundOnly.port()), -WSAECONNREFUSED);
    EXPECT_EQ(kovra::wilLastError(), WSAECONNREFUSED);
    EXPECT_EQ(kovra::wilConnectSocket(socket, 0, 443), -WSAEADDRNOTAVAIL);
    EXPECT_EQ(kovra::wilCloseWithLinger(socket, 500), 1);
}

TEST(WinsockLayer, HandleZeroFailsAsAClosedSocket) {
    char buffer[4];
    // wilEof here is no Winsock failure, so the last error reads 0 after it.
    EXPECT_EQ(kovra::wilReceive(0, buffer, sizeof buffer), kovra::wilEof);
    EXPECT_EQ(kovra::wilLastError(), 0);
    EXPECT_EQ(kovra::wilPeekReceive(0, buffer, sizeof buffer), kovra::wilEof);
    EXPECT_EQ(kovra::wilSendText(0, "stop"), kovra::wilEof);
    EXPECT_EQ(kovra::wilWaitReadable(0, 10, nullptr), kovra::wilEof);
    EXPECT_EQ(kovra::wilCloseWithLinger(0, 1), kovra::wilEof);
    EXPECT_EQ(kovra::wilShutdown(0), kovra::wilEof);
    EXPECT_EQ(kovra::wilConnectSocket(0, loopback, 443), kovra::wilEof);
}

TEST(WinsockLayer, ASetCancelEndsAConnectAttemptAtOnce) {
    kovra::platform::Event cancel;
    // Set before the connect starts, so the result does not depend on whether something listens on
    // port 443.
    cancel.set();
    const int socket = kovra::wilOpenTcpSocket();
    ASSERT_GT(socket, 0);
    EXPECT_EQ(kovra::wilConnectSocket(socket, loopback, 443, &cancel), -kovra::wsaInterrupted);
    EXPECT_EQ(kovra::wilLastError(), kovra::wsaInterrupted);
    EXPECT_EQ(kovra::wilCloseWithLinger(socket, 0), 1);
}

TEST_F(Connected, ReceiveNeverWaitsAndPeekKeepsTheBytes) {
    char buffer[16];
    const auto start = Clock::now();
    // 0 means an open connection with no data yet, unlike wilEof, which marks its end.
    EXPECT_EQ(kovra::wilReceive(socket, buffer, sizeof buffer), 0);  // nothing yet
    EXPECT_LT(elapsedMs(start), 1000);

    ASSERT_TRUE(listener.send("ready\r\n"));
    ASSERT_EQ(kovra::wilWaitReadable(socket, 5000, nullptr), 1);
    // Peeks at 5 of the 7 bytes; the later receive must still deliver all 7.
    EXPECT_EQ(kovra::wilPeekReceive(socket, buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "ready");
    EXPECT_EQ(receiveSome(7), "ready\r\n");  // the peeked bytes are still there
}

TEST_F(Connected, SendTextGoesOutWholeWithoutItsTerminator) {
    // The text has 16 characters; a terminator sent along would make it 17.
    EXPECT_EQ(kovra::wilSendText(socket, "start 1 1024 0 0"), 16);
    EXPECT_EQ(listener.receive(16), "start 1 1024 0 0");
    EXPECT_EQ(kovra::wilSendText(socket, ""), 0);
}

TEST_F(Connected, APeerThatClosedReadsAsTheEnd) {
    listener.closeAccepted();
    // The wait gives 1 for data and for the end alike, so only the receive after it tells them
    // apart.
    ASSERT_EQ(kovra::wilWaitReadable(socket, 5000, nullptr), 1);  // the end is "readable"
    char buffer[4];
    EXPECT_EQ(kovra::wilReceive(socket, buffer, sizeof buffer), kovra::wilEof);
}

TEST_F(Connected, WaitTimesOutNoEarlierThanItsLimit) {
    // Taken before the call, so the measured time cannot be shorter than the wait itself.
    const auto start = Clock::now();
    EXPECT_EQ(kovra::wilWaitReadable(socket, 200, nullptr), 0);
    EXPECT_GE(elapsedMs(start), 200);
}

TEST_F(Connected, WaitEndsSoonAfterTheCancelIsSet) {
    kovra::platform::Event cancel;
    std::thread canceller([&] {
        // The delay lets the wait begin first, so the cancel has to wake it and is not merely
        // found already set.
        std::this_thread::sleep_for(100ms);
        cancel.set();
    });
    const auto start = Clock::now();
    // 2 means cancelled. The 20 s limit lies far above the 5 s bound below, so a wait that ignored
    // the cancel would fail both checks.
    EXPECT_EQ(kovra::wilWaitReadable(socket, 20000, &cancel), 2);
    EXPECT_LT(elapsedMs(start), 5000);
    canceller.join();
    // A kill request wins over data that came with it.
    ASSERT_TRUE(listener.send("s_1\r\n"));
    // Gives the bytes time to arrive, so data and the still-set cancel are both present when the
    // next wait starts.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(kovra::wilWaitReadable(socket, 1000, &cancel), 2);
}

TEST_F(Connected, LingerCloseOfUnsentDataStaysWithinItsSecond) {
    // The peer reads nothing: what does not fit its window stays queued here.
    const std::string chunk(64 * 1024, 'x');
    // Up to 64 x 64 KiB, or 4 MiB; a failed send ends the filling early.
    for (int i = 0; i < 64; ++i) {
        if (kovra::wilSendText(socket, chunk.c_str()) < 0) break;
    }
    const auto start = Clock::now();
    EXPECT_EQ(kovra::wilCloseWithLinger(socket, 500), 1);
    EXPECT_LT(elapsedMs(start), 5000);  // the 500 s asked for are capped at 1 s
    // Already closed here, so TearDown must not close the handle again.
    socket = 0;
}

}  // namespace
