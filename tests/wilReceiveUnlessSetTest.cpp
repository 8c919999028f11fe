// The acquisition loop's read: a receive that looks at the kill event in the
// same zero-time check and reads nothing once it is set.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "caseName.h"
#include "platform/event.h"
#include "transport/wil.h"

namespace {

// A loopback pair: client through the socket layer, peer a plain socket.
class ReceivePair : public ::testing::Test {
protected:
    // The connection is made in one thread: the listener's backlog completes the client's connect
    // before accept4 is called. Port 0 lets the system pick a free port, which getsockname then
    // reads back.
    void SetUp() override {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        client = kovra::wilOpenTcpSocket();
        ASSERT_GT(client, 0);
        // This call takes address and port in host byte order, hence no htonl here and ntohs on
        // the port.
        ASSERT_EQ(kovra::wilConnectSocket(client, INADDR_LOOPBACK, ntohs(address.sin_port)), 1);
        peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(peer, 0);
    }
    void TearDown() override {
        for (int descriptor : {client, peer, listener})
            if (descriptor >= 0) ::close(descriptor);
    }
    // Returns only once the client can read the bytes. The receive under test does not wait, so
    // without this it could run before they arrive and see nothing.
    void peerSends(const std::string& bytes) {
        ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        ASSERT_EQ(kovra::wilWaitReadable(client, 5000, nullptr), 1);
    }

    // -1 marks a descriptor that is not open, which TearDown skips; that also covers a SetUp that
    // stopped halfway.
    int listener = -1;
    int client = -1;
    int peer = -1;
    kovra::platform::Event kill;
};

// The state of the event handed to the receive: no event (a null pointer), one that is clear, or
// one already set.
enum class KillEvent { none, clear, set };

struct ReceiveCase {
    const char* name;
    KillEvent event;
    int expected;  // result
    bool cancelled;
    std::string leftQueued;  // what a plain receive finds afterwards
};

std::ostream& operator<<(std::ostream& out, const ReceiveCase& c) { return out << c.name; }

// Six bytes are sent and at most four asked for. A read takes "abcd" and leaves "ef"; with the
// event set the result is 0 and all six stay queued.
const ReceiveCase receiveCases[] = {
    {"noEventReads", KillEvent::none, 4, false, "ef"},
    {"clearEventReads", KillEvent::clear, 4, false, "ef"},
    {"setEventReadsNothing", KillEvent::set, 0, true, "abcdef"},
};

class ReceiveUnlessSet : public ReceivePair, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(ReceiveUnlessSet, ReadsOnlyWhileTheEventIsClear) {
    const ReceiveCase& c = GetParam();
    ASSERT_TRUE(kill.valid());
    if (c.event == KillEvent::set) kill.set();
    peerSends("abcdef");
    char buffer[16] = {};
    // Starts as the opposite of what is expected, so the check passes only if the call itself
    // writes the flag in either outcome.
    bool cancelled = !c.cancelled;
    const int got =
        kovra::wilReceiveUnlessSet(client, buffer, 4, c.event == KillEvent::none ? nullptr : &kill, cancelled);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(cancelled, c.cancelled);
    if (got > 0) {
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), "abcd");
    }
    // Shows that a cancelled call took nothing from the stream. Every case leaves bytes queued, so
    // this read has something to find.
    const int rest = kovra::wilReceive(client, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, rest > 0 ? static_cast<std::size_t>(rest) : 0), c.leftQueued);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReceiveUnlessSet, ::testing::ValuesIn(receiveCases), kovratest::CaseName{});

// A result of 0 has two meanings, told apart by the flag: cancelled when it is true, no data yet
// when it is false. It starts as true so that the call has to clear it.
TEST_F(ReceivePair, NothingWaitingWithTheEventClearIsNothingYet) {
    char buffer[8];
    bool cancelled = true;
    EXPECT_EQ(kovra::wilReceiveUnlessSet(client, buffer, sizeof buffer, &kill, cancelled), 0);
    EXPECT_FALSE(cancelled);
}

TEST_F(ReceivePair, AClosedPeerIsStillReportedWhileTheEventIsClear) {
    ::close(peer);
    // Keeps TearDown from closing the same number a second time.
    peer = -1;
    // The end of the stream also counts as readable; waiting for it makes sure the receive meets
    // the close and not an empty queue, which would give 0.
    ASSERT_EQ(kovra::wilWaitReadable(client, 5000, nullptr), 1);
    char buffer[8];
    bool cancelled = true;
    EXPECT_EQ(kovra::wilReceiveUnlessSet(client, buffer, sizeof buffer, &kill, cancelled), -1);
    EXPECT_FALSE(cancelled);
}

// Handle 0 is not usable, so with the event clear the result is -1. Once the event is set the same
// call gives 0 and reports the cancel, which shows that the event is looked at before the handle's
// error is reported.
TEST(ReceiveUnlessSetHandle, ASetEventWinsOverABadHandleAsTheLoopLooksFirst) {
    kovra::platform::Event kill;
    char buffer[8];
    bool cancelled = false;
    EXPECT_EQ(kovra::wilReceiveUnlessSet(0, buffer, sizeof buffer, &kill, cancelled), -1);
    EXPECT_FALSE(cancelled);
    kill.set();
    EXPECT_EQ(kovra::wilReceiveUnlessSet(0, buffer, sizeof buffer, &kill, cancelled), 0);
    EXPECT_TRUE(cancelled);
}

}  // namespace
