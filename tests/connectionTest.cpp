// The connection entry points against the simulator over real loopback TCP.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "api/internalEntryPoints.h"
#include "caseName.h"
#include "kovraDataStreamer.h"
#include "logCapture.h"
#include "platformExpectations.h"
#include "streamerFixture.h"

using kovrasim::Behaviour;
using kovrasim::Greeting;
using kovrasim::Reply;
using kovratest::LogCapture;
using kovratest::secondsTaken;

namespace {

// Adds to the shared fixture, which supplies the simulator, a reader for the library's error text.
// The tests call the C entry points directly. These work on one streamer for the process: a
// connect with a usable address creates it, a disconnect keeps it and a reboot deletes it.
class ConnectionTest : public kovratest::StreamerFixture {
protected:
    // Code 0 asks for the text of the stored error, another code for that code's own text. Use it
    // once a connect has created the streamer: without one, kovra_getLastError returns -1 and the
    // check inside fails.
    std::string lastErrorText(int code = 0) {
        char text[2048];
        EXPECT_EQ(kovra_getLastError(code, text, sizeof text), 0);
        return text;
    }
};

TEST_F(ConnectionTest, ConnectsAndIsGreeted) {
    EXPECT_EQ(kovra_connect(simulator.address().c_str()), 0);
    EXPECT_TRUE(simulator.waitForConnections(1, 2000));
    EXPECT_EQ(lastErrorText(), "No Error");
}

TEST_F(ConnectionTest, ConnectWhenConnectedSendsNothingAndReturnsZero) {
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);
    EXPECT_EQ(kovra_connect(simulator.address().c_str()), 0);
    EXPECT_EQ(simulator.connectionCount(), 1);
    EXPECT_EQ(simulator.received(), "");
}

TEST_F(ConnectionTest, SecondAddressIsIgnoredOnceTheStreamerExists) {
    kovrasim::InstrumentSimulator other;
    // Port 0 lets the system choose a free port, so both simulators can listen side by side.
    ASSERT_TRUE(other.start("127.0.0.1", 0));
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);
    // Disconnecting keeps the streamer and its address. The next connect names the other simulator
    // but reaches the first one again, which then counts 2 connections while the other stays at 0.
    EXPECT_EQ(kovra_disconnect(), 0);
    EXPECT_EQ(kovra_connect(other.address().c_str()), 0);
    EXPECT_TRUE(simulator.waitForConnections(2, 2000));
    EXPECT_EQ(other.connectionCount(), 0);
    // Whatever the argument holds, once there is a streamer.
    EXPECT_EQ(kovra_connect("not an address at all, and far too long to be one anyway........"), 0);
}

struct AcceptedGreeting {
    const char* name;
    Greeting greeting;
};

// ConnectionTest already derives from testing::Test, so the parameter comes through
// WithParamInterface. TestWithParam would bring in a second Test base.
class AcceptedGreetingTest : public ConnectionTest, public ::testing::WithParamInterface<AcceptedGreeting> {};

TEST_P(AcceptedGreetingTest, IsAccepted) {
    Behaviour behaviour;
    behaviour.greeting = GetParam().greeting;
    // The greeting belongs to the start of a connection, so the behaviour has to be set before the
    // connect.
    simulator.setBehaviour(behaviour);
    EXPECT_EQ(kovra_connect(simulator.address().c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(Greetings, AcceptedGreetingTest,
                         ::testing::Values(AcceptedGreeting{"ready", Greeting::ready},
                                           AcceptedGreeting{"split", Greeting::split},
                                           AcceptedGreeting{"prefixed", Greeting::prefixed}),
                         kovratest::CaseName{});

struct RefusedGreeting {
    const char* name;
    Greeting greeting;
    int code;
    // The start of the log line that opens the refusal, compared as a prefix.
    const char* firstLine;
};

class RefusedGreetingTest : public ConnectionTest, public ::testing::WithParamInterface<RefusedGreeting> {};

// Waits out the real 10 s greeting limit: the greeting limit's one real-time
// case. A greeting without the token, and the same refusal's log lines, run on
// the scripted instrument's virtual clock (scriptedPeerTest,
// ScriptedGreetingTest).
TEST_P(RefusedGreetingTest, FailsAfterTheFullGreetingWaitAndCloses) {
    Behaviour behaviour;
    behaviour.greeting = GetParam().greeting;
    simulator.setBehaviour(behaviour);
    LogCapture log;
    int result = -1;
    const double seconds = secondsTaken([&] { result = kovra_connect(simulator.address().c_str()); });
    EXPECT_EQ(result, GetParam().code);
    // The lower bound leaves 0.05 s below the 10 s limit for timer tolerance. The upper one is
    // wide so that a busy machine does not fail the test.
    EXPECT_GE(seconds, 9.95);
    EXPECT_LT(seconds, 30.0);
    EXPECT_EQ(kovra_getLastErrorCode(), GetParam().code);

    const std::vector<std::string> lines = log.texts();
    // The steps of the connect are logged ahead of the refusal, so the test looks for the line
    // where the refusal begins instead of counting from the top.
    auto first = std::find_if(lines.begin(), lines.end(),
                              [&](const std::string& line) { return line.rfind(GetParam().firstLine, 0) == 0; });
    ASSERT_NE(first, lines.end());
    // The count includes the line found: 4 means that first[1] to first[3] exist. It has to be an
    // ASSERT, because the lines below index without a check.
    ASSERT_GE(lines.end() - first, 4);
    EXPECT_EQ(first[1], "KovraStreamer: Could not connect to tcp socket");
    EXPECT_EQ(first[2], "KovraStreamer: disconnect");
    EXPECT_EQ(first[3], "KovraStreamer: setLastError " + std::to_string(GetParam().code));
    // Not connected: a command fails in its send.
    char reply[16];
    // The code is not the -1 of a call without a streamer: the failed connect has left the
    // streamer in place, just unconnected.
    EXPECT_EQ(kovra_sendCommand("valves 1 2 3\r\n", reply, sizeof reply), 32769);
}

INSTANTIATE_TEST_SUITE_P(Greetings, RefusedGreetingTest,
                         ::testing::Values(RefusedGreeting{"none", Greeting::none, 2,
                                                           "KovraStreamer: Could not connect to data socket"}),
                         kovratest::CaseName{});

TEST_F(ConnectionTest, RefusedConnectionStoresTheWinsockCodeAndItsText) {
    LogCapture log;
    // 42829 is 32768 + 10061. The log and the error text below show the bare Winsock number, while
    // the return value and the stored code carry the sum.
    EXPECT_EQ(kovra_connect(kovratest::refusedLoopbackAddress().c_str()), 42829);
    EXPECT_EQ(kovra_getLastErrorCode(), 42829);
    EXPECT_EQ(lastErrorText(), std::string("winerror 10061 ") + kovratest::expectedWinsockText(10061, ECONNREFUSED));
    EXPECT_TRUE(log.contains("KovraStreamer: connect could not create socket, error= -10061"));
    EXPECT_TRUE(log.contains("KovraStreamer: open connect to TCP socket FAIL 42829"));
    // The stored system error rides along on the library's own codes.
    EXPECT_EQ(lastErrorText(4), std::string("An error occured on the spectrometer winerror  10061 ") +
                                    kovratest::expectedWinsockText(10061, ECONNREFUSED));
}

struct RefusedAddress {
    const char* name;
    std::string address;
};

class RefusedAddressTest : public ConnectionTest, public ::testing::WithParamInterface<RefusedAddress> {};

// The first address stays for the process, so one that can never connect is
// refused before it creates the streamer: a later call can still give a good one.
TEST_P(RefusedAddressTest, CreatesNoStreamer) {
    LogCapture log;
    // The same 32774 is expected for each address in the list, and for a null one in
    // NullAddressIsRefused.
    EXPECT_EQ(kovra_connect(GetParam().address.c_str()), 32774);
    char reply[8] = "kept";
    // -1 is the sign that no streamer exists. Had the refused address created one, the command
    // would have got as far as its send and returned another code.
    EXPECT_EQ(kovra_sendCommand("valves 1 2 3\r\n", reply, sizeof reply), -1);
    EXPECT_STREQ(reply, "kept");
    // With no streamer there is nowhere to keep the refusal, so 32774 is seen in the return value
    // alone and the stored code reads 0.
    EXPECT_EQ(kovra_getLastErrorCode(), 0);
    EXPECT_EQ(simulator.connectionCount(), 0);
    EXPECT_EQ(kovra_connect(simulator.address().c_str()), 0) << "a later call creates it with its own address";
}

// The cases mark the edges of the accepted form: four decimal parts up to 255 without leading
// zeros, and a port within 1 to 65535, so 0 and 65536 fall just outside. "1" and "127.0.1" are
// forms that inet_aton would take, but they are refused here. Host names are refused as well, even
// localhost.
INSTANTIATE_TEST_SUITE_P(
    Addresses, RefusedAddressTest,
    ::testing::Values(
        RefusedAddress{"sixtyFourCharacters", std::string(64, '1')}, RefusedAddress{"emptyPort", "127.0.0.1:"},
        RefusedAddress{"portZero", "127.0.0.1:0"}, RefusedAddress{"port65536", "127.0.0.1:65536"},
        RefusedAddress{"portWithLetters", "127.0.0.1:12a"}, RefusedAddress{"negativePort", "127.0.0.1:-1"},
        RefusedAddress{"spaceBeforePort", "127.0.0.1: 80"}, RefusedAddress{"hostName", "instrument.local"},
        RefusedAddress{"hostNameWithPort", "localhost:4443"}, RefusedAddress{"partAbove255", "256.0.0.1"},
        RefusedAddress{"leadingBlank", " 127.0.0.1"}, RefusedAddress{"onePart", "1"},
        RefusedAddress{"threeParts", "127.0.1"}, RefusedAddress{"leadingZeroPart", "127.0.0.01"},
        RefusedAddress{"empty", ""}, RefusedAddress{"emptyHostWithPort", ":443"}),
    kovratest::CaseName{});

TEST_F(ConnectionTest, NullAddressIsRefused) { EXPECT_EQ(kovra_connect(nullptr), 32774); }

struct CommandCase {
    const char* name;
    Reply reply;
    int result;
    // The least time the call has to take; 0.0 sets no lower bound.
    double minSeconds;
};

class CommandReplyTest : public ConnectionTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandReplyTest, ResultFollowsTheReply) {
    Behaviour behaviour;
    behaviour.reply = GetParam().reply;
    simulator.setBehaviour(behaviour);
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);
    char reply[64];
    // A start value that none of the cases expects, so a result that was not assigned can't pass.
    int result = -99;
    const double seconds = secondsTaken([&] { result = kovra_sendCommand("valves 1 0 2\r\n", reply, sizeof reply); });
    EXPECT_EQ(result, GetParam().result);
    EXPECT_GE(seconds, GetParam().minSeconds);
    EXPECT_LT(seconds, 20.0);
    // Checked for the unanswered command too: it went out once, byte for byte, and was not
    // repeated during the wait.
    EXPECT_EQ(simulator.received(), "valves 1 0 2\r\n");
}

// "none" waits out the real 5 s reply limit: the limit's one real-time case
// here. "ERROR" does not shorten the wait for "OK"; that, and every reply form,
// run on the scripted instrument's virtual clock (scriptedPeerTest,
// ScriptedReplyTest).
INSTANTIATE_TEST_SUITE_P(Replies, CommandReplyTest,
                         ::testing::Values(CommandCase{"ok", Reply::ok, 0, 0.0},
                                           CommandCase{"okAndError", Reply::okAndError, 0, 0.0},
                                           CommandCase{"none", Reply::none, 3, 4.95}),
                         kovratest::CaseName{});

TEST_F(ConnectionTest, ReplyIsCutToTheBufferAndAlwaysTerminated) {
    Behaviour behaviour;
    // The array counts from 0 and the command from 1: element 0 is what "input 1" reports.
    behaviour.inputValues[0] = 1234;
    simulator.setBehaviour(behaviour);
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);

    char whole[64];
    ASSERT_EQ(kovra_sendCommand("input 1\r\n", whole, sizeof whole), 0);
    EXPECT_EQ(std::string(whole), "1234\r\nOK\r\n");

    // Five bytes hold four characters and the terminator, so "1234\r\nOK\r\n" is cut to "1234".
    // The call still returns 0 although "OK" did not fit, as the result follows the reply received
    // and not the part copied out.
    char cut[5];
    // Filled with 'x' so that a terminator found later must have been written by the library.
    std::memset(cut, 'x', sizeof cut);
    ASSERT_EQ(kovra_sendCommand("input 1\r\n", cut, sizeof cut), 0);
    EXPECT_EQ(std::string(cut), "1234");

    char single = 'x';
    // A buffer of one byte has room for the terminator alone.
    EXPECT_EQ(kovra_sendCommand("input 1\r\n", &single, 1), 0);
    EXPECT_EQ(single, '\0');

    char untouched = 'x';
    // With size 0 not even the terminator may be written, and the command still counts as
    // answered. The null buffer below is accepted in the same way, even with a size of 64.
    EXPECT_EQ(kovra_sendCommand("input 1\r\n", &untouched, 0), 0);
    EXPECT_EQ(untouched, 'x');
    EXPECT_EQ(kovra_sendCommand("input 1\r\n", nullptr, 64), 0);
}

TEST_F(ConnectionTest, CommandWithoutStreamerLeavesTheReplyAlone) {
    char reply[8] = "kept";
    EXPECT_EQ(kovra_sendCommand("valves 1 2 3\r\n", reply, sizeof reply), -1);
    EXPECT_STREQ(reply, "kept");
    // Disconnecting without a streamer counts as success, unlike a command or a reboot, which
    // return -1.
    EXPECT_EQ(kovra_disconnect(), 0);
    EXPECT_EQ(kovra_reboot(), -1);
    EXPECT_EQ(kovra_getLastErrorCode(), 0);
    char text[8] = "kept";
    // Here the two calls differ: without a streamer kovra_getLastError empties the caller's text,
    // while kovra_sendCommand leaves the reply as it was.
    EXPECT_EQ(kovra_getLastError(0, text, sizeof text), -1);
    EXPECT_STREQ(text, "");
}

TEST_F(ConnectionTest, MoreThanTheGatheringAreaWaitingEndsTheReplyWithoutReadingIt) {
    Behaviour behaviour;
    behaviour.inputReplyOverride = std::string(20000, 'v') + "\r\n";
    simulator.setBehaviour(behaviour);
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);
    char reply[32];
    // The result is the same 3 as for a command that gets no reply at all.
    EXPECT_EQ(kovra_sendCommand("input 2\r\n", reply, sizeof reply), 3);
    EXPECT_EQ(std::string(reply).find("OK"), std::string::npos);
}

TEST_F(ConnectionTest, PeerThatClosesEndsTheReplyWaitAtOnce) {
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);
    char reply[16];
    int result = -99;
    // The simulator closes on "reboot" without a reply.
    const double seconds = secondsTaken([&] { result = kovra_sendCommand("reboot\r\n", reply, sizeof reply); });
    EXPECT_EQ(result, 3);
    // 4 s lies below the 5 s reply limit. The code is 3 in both cases, so the time alone shows
    // that the close ended the wait and not the limit.
    EXPECT_LT(seconds, 4.0);
}

TEST_F(ConnectionTest, RebootSendsTheCommandAndDeletesTheStreamer) {
    kovrasim::InstrumentSimulator other;
    ASSERT_TRUE(other.start("127.0.0.1", 0));
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);
    // Capturing starts after the connect, so the exact comparison below sees the lines of the
    // reboot and nothing of the connect.
    LogCapture log;
    EXPECT_EQ(kovra_reboot(), 0);
    // The command may still be on its way when the call returns, so the test waits for it before
    // comparing all that was received.
    EXPECT_TRUE(simulator.waitForReceived("reboot\r\n", 2000));
    EXPECT_EQ(simulator.received(), "reboot\r\n");
    // The streamer disconnects once for the reboot and again while it is being destroyed, hence
    // the same line on both sides of the destructor's.
    const std::vector<std::string> expected{"KovraStreamer: disconnect", "KovraStreamer: destructor",
                                            "KovraStreamer: disconnect"};
    EXPECT_EQ(log.texts(), expected);

    char reply[8];
    EXPECT_EQ(kovra_sendCommand("valves 1 2 3\r\n", reply, sizeof reply), -1);
    // A new streamer takes the new address.
    EXPECT_EQ(kovra_connect(other.address().c_str()), 0);
    EXPECT_TRUE(other.waitForConnections(1, 2000));
}

TEST_F(ConnectionTest, RebootWithoutConnectionStoresOne) {
    // A connect that fails on the network still creates the streamer, unlike one with a malformed
    // address. That is why the reboot below returns 1 and not -1.
    ASSERT_EQ(kovra_connect(kovratest::refusedLoopbackAddress().c_str()), 42829);
    EXPECT_EQ(kovra_reboot(), 1);
    EXPECT_EQ(kovra_getLastErrorCode(), 1);
    // No system call failed behind code 1: no stale system error rides along.
    EXPECT_EQ(lastErrorText(), "Could not connect to command socket");
}

TEST_F(ConnectionTest, ConnectLogsEveryStep) {
    LogCapture log;
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);
    const std::vector<std::string> lines = log.texts();
    const std::vector<std::string> expected{
        "KovraStreamer: kovra_connect " + simulator.address(),
        "KovraStreamer: connect attach",
        "KovraStreamer: open connect to TCP socket",
        "KovraStreamer: connect creating socket for port " + std::to_string(simulator.port()),
        "KovraStreamer: connect, connecting...",
        "KovraStreamer: checking data socket",
        "KovraStreamer: read_until found ready in ready\r\n",
    };
    // The whole list is compared, so an added, dropped or reordered log line fails the test.
    EXPECT_EQ(lines, expected);
}

TEST_F(ConnectionTest, ConcurrentCommandsFromSeveralThreadsNeverMix) {
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);
    constexpr int threads = 4;
    constexpr int commandsEach = 10;
    std::vector<std::thread> workers;
    // Sized before the threads start. Each thread changes its own element alone, so the counters
    // need no lock, and they are read after the joins.
    std::vector<int> failures(threads, 0);
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // worker runs.
        workers.emplace_back([t, &failures] {
            for (int i = 0; i < commandsEach; ++i) {
                char reply[32];
                // Each command is unique, from "valves 0 0 0\r\n" to "valves 3 9 0\r\n". Finding
                // all 40 whole in the received bytes shows that no two were interleaved; their
                // order across threads is left open.
                const std::string command = "valves " + std::to_string(t) + " " + std::to_string(i) + " 0\r\n";
                if (kovra_sendCommand(command.c_str(), reply, sizeof reply) != 0) ++failures[t];
                // Reading the error text between commands makes a second entry point compete for
                // the streamer.
                char text[64];
                kovra_getLastError(0, text, sizeof text);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    for (int t = 0; t < threads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
    const std::string received = simulator.received();
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < commandsEach; ++i)
            EXPECT_NE(received.find("valves " + std::to_string(t) + " " + std::to_string(i) + " 0\r\n"),
                      std::string::npos);
}

TEST_F(ConnectionTest, RebootRacingOtherCallsNeverUsesADeletedStreamer) {
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        char text[64];
        // The results are not checked, because the streamer comes and goes under this loop and
        // either answer is right. What counts is that the calls get through.
        while (!stop.load()) {
            kovra_getLastError(0, text, sizeof text);
            kovra_getLastErrorCode();
        }
    });
    // Each reboot deletes the streamer and the next connect creates another, so the reader meets
    // 20 creations and deletions.
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);
        ASSERT_EQ(kovra_reboot(), 0);
    }
    // The flag must be set before the join, as the reader's loop has no other way to end.
    stop.store(true);
    reader.join();
}

}  // namespace
