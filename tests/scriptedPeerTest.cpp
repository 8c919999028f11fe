// The acquisition loop and the greeting check over the transport seam, against
// a scripted instrument with a virtual clock: the faults that need a peer's
// exact read sizes or a 20 s silence cost no real time here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/resultSlots.h"
#include "acquisition/scanRequest.h"
#include "acquisition/scanRun.h"
#include "api/processState.h"
#include "caseName.h"
#include "frameEncoder.h"
#include "instrument/kovraStreamer.h"
#include "logCapture.h"
#include "platform/event.h"
#include "scriptedSocketPort.h"
#include "streamerFixture.h"

namespace {

using kovratest::ScriptedSocketPort;
using kovratest::secondsTaken;

constexpr int closedCode = 0x8001;
constexpr double hangLimitSeconds = 10.0;  // a generous bound: each case takes milliseconds

// ---------------------------------------------------------------------------
// The peer itself: the fuzzers rely on exactly these rules.

TEST(ScriptedSocketPortTest, ReadsFollowTheScriptsChunksAndTheCallersSize) {
    ScriptedSocketPort port;
    ASSERT_EQ(port.openTcpSocket(), kovratest::scriptedSocketHandle);
    const int socket = kovratest::scriptedSocketHandle;
    port.chunk("abcdef").silence().chunk("gh");
    char buffer[16] = {};

    EXPECT_EQ(port.peekReceive(socket, buffer, 16), 6);
    EXPECT_EQ(port.receive(socket, buffer, 4), 4);  // a partial chunk stays queued
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(port.receive(socket, buffer, 16), 2);  // never past the chunk's end
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(port.receive(socket, buffer, 16), 0);        // the silence: nothing now ...
    EXPECT_EQ(port.waitReadable(socket, 10, nullptr), 0);  // ... and a wait that times out
    EXPECT_EQ(port.waitReadable(socket, 10, nullptr), 1);  // the next chunk is there
    EXPECT_EQ(port.receive(socket, buffer, 16), 2);
    EXPECT_TRUE(port.scriptFinished());
    EXPECT_EQ(port.receive(socket, buffer, 16), -1);  // the instrument is gone
    EXPECT_EQ(port.sendText(socket, "stop"), -1);
    EXPECT_EQ(port.receive(0, buffer, 16), -1);  // any other handle is closed
}

TEST(ScriptedSocketPortTest, ClockMovesOnlyByWaitsPausesAndEmptyPolls) {
    ScriptedSocketPort port;
    const int socket = port.openTcpSocket();
    port.silence(2).chunk("x");
    const std::int64_t start = port.nowMs();
    char byte = 0;
    EXPECT_EQ(port.receive(socket, &byte, 1), 0);
    EXPECT_EQ(port.nowMs() - start, 1);
    EXPECT_EQ(port.waitReadable(socket, 20000, nullptr), 0);
    EXPECT_FALSE(port.pause(15, nullptr));
    EXPECT_EQ(port.nowMs() - start, 1 + 20000 + 15);
    EXPECT_EQ(port.waitReadable(socket, 500, nullptr), 0);
    EXPECT_EQ(port.waitReadable(socket, 500, nullptr), 1);  // data: no time passes
    EXPECT_EQ(port.receive(socket, &byte, 1), 1);
    EXPECT_EQ(port.nowMs() - start, 1 + 20000 + 15 + 500);

    kovra::platform::Event cancel;
    cancel.set();
    EXPECT_TRUE(port.pause(1000, &cancel));
    EXPECT_EQ(port.nowMs() - start, 1 + 20000 + 15 + 500);
}

TEST(ScriptedSocketPortTest, AwaitedBytesArriveOnlyAfterTheCommand) {
    ScriptedSocketPort port;
    const int socket = port.openTcpSocket();
    port.chunk("ready").awaitSends(1).chunk("frame");
    char buffer[16] = {};
    EXPECT_EQ(port.receive(socket, buffer, 16), 5);
    EXPECT_EQ(port.receive(socket, buffer, 16), 0);        // a drain before the command finds nothing
    EXPECT_EQ(port.waitReadable(socket, 10, nullptr), 0);  // however long it waits
    EXPECT_EQ(port.receive(socket, buffer, 16), 0);
    EXPECT_EQ(port.sendText(socket, "start 1 4 0 0"), 13);
    EXPECT_EQ(port.receive(socket, buffer, 16), 5);
    EXPECT_EQ(port.sentTexts(), std::vector<std::string>{"start 1 4 0 0"});
}

TEST(ScriptedSocketPortTest, StallEndsALongerWaitAtItsEndAndRunsDownByPolls) {
    ScriptedSocketPort port;
    const int socket = port.openTcpSocket();
    port.stall(1000).chunk("x").stall(5);
    const std::int64_t start = port.nowMs();
    char byte = 0;
    EXPECT_EQ(port.waitReadable(socket, 400, nullptr), 0);  // shorter than the stall: times out
    EXPECT_EQ(port.nowMs() - start, 400);
    EXPECT_EQ(port.waitReadable(socket, 20000, nullptr), 1);  // ends with the stall, the byte is there
    EXPECT_EQ(port.nowMs() - start, 1000);
    EXPECT_EQ(port.receive(socket, &byte, 1), 1);
    for (int poll = 0; poll < 5; ++poll) EXPECT_EQ(port.receive(socket, &byte, 1), 0);
    EXPECT_TRUE(port.scriptFinished());  // five empty polls used up the 5 ms
    EXPECT_EQ(port.nowMs() - start, 1005);
}

// ---------------------------------------------------------------------------
// The acquisition loop over the seam

constexpr int points = 8;  // q: sample pairs per half

class ScriptedRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        kovra::resetProcessStateForTests();
        // The first channel stands above the burst threshold everywhere, so
        // the whole half is burst and takes the second channel as it is.
        std::vector<std::int32_t> first(2 * points, 30000);
        for (int i = 0; i < 2 * points; ++i) secondChannel.push_back(100 * i - 700);
        frame = kovrasim::encodeFrame(77, 0xC0000001u, kovrasim::arrangePayload(first, secondChannel));
        port.chunk("ready\r\n").awaitSends(1);
    }

    int run(int files = 1) {
        kovra::ScanRequest request;
        request.points = points;
        request.interferograms = files;
        request.errorEvent = errorEvent.hostHandle();
        request.filesCompleteEvent = filesEvent.hostHandle();
        int result = -1;
        realSeconds = secondsTaken([&] { result = kovra::runAcquisition(*streamer, request); });
        return result;
    }

    ScriptedSocketPort port;
    std::unique_ptr<kovra::KovraStreamer> streamer =
        std::make_unique<kovra::KovraStreamer>("127.0.0.1", kovra::defaultInstrumentPort, &port);
    kovra::platform::Event errorEvent;
    kovra::platform::Event filesEvent;
    std::vector<std::int32_t> secondChannel;
    std::string frame;
    double realSeconds = 0;
};

// Read sizes of the instrument's bytes: 0 is all of them in one chunk.
class WholeFrameTest : public ScriptedRunTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(WholeFrameTest, GivesTheInterferogramInTheResultSlot) {
    const std::string stream = "s_1\r\n" + frame;
    if (GetParam() == 0)
        port.chunk(stream);
    else
        port.chunks(stream, GetParam());
    port.silence();  // the instrument stays connected and hears "stop"

    ASSERT_EQ(run(), 0);
    EXPECT_TRUE(filesEvent.isSet());
    EXPECT_FALSE(errorEvent.isSet());
    std::vector<double> values(2 * points, -1.0);
    std::int32_t number = -1;
    std::int32_t timestamp = 0;
    ASSERT_EQ(kovra::fetchNewest(values.data(), 2 * points, &number, &timestamp), 0);
    EXPECT_EQ(number, 0);  // the run's own count, not the frame's 77
    EXPECT_EQ(static_cast<std::uint32_t>(timestamp), 0xC0000001u);
    for (int i = 0; i < 2 * points; ++i) EXPECT_DOUBLE_EQ(values[i], secondChannel[i]) << "point " << i;
    EXPECT_EQ(port.sentTexts(), (std::vector<std::string>{"start 1 8 0 0", "stop"}));
}

INSTANTIATE_TEST_SUITE_P(ReadSizes, WholeFrameTest, ::testing::Values(0, 1, 3, 20, 21, 1000), [](const auto& row) {
    return row.param == 0 ? std::string("inOneRead") : "inReadsOf" + std::to_string(row.param);
});

struct SilentCase {
    const char* name;
    bool awaitAnotherCommand;  // true: the instrument waits for a command that never comes
};

class SilentScriptTest : public ScriptedRunTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentScriptTest, EndsWithDeadmanTimeoutInVirtualTime) {
    if (GetParam().awaitAnotherCommand)
        port.awaitSends(2).chunk(frame);
    else
        port.silence(3000).chunk(frame);

    const std::int64_t before = port.elapsedMs();
    EXPECT_EQ(run(), 11);
    const std::int64_t waited = port.elapsedMs() - before;
    EXPECT_GT(waited, kovra::deadmanTimeoutMs);
    EXPECT_LT(waited, kovra::deadmanTimeoutMs + 100);  // ended at the first idle pass past the limit
    EXPECT_LT(realSeconds, hangLimitSeconds);
    EXPECT_TRUE(errorEvent.isSet());
    EXPECT_EQ(port.sentTexts().back(), "stop");
    EXPECT_EQ(streamer->socket(), 0);  // a failed run leaves no connection
}

INSTANTIATE_TEST_SUITE_P(Silences, SilentScriptTest,
                         ::testing::Values(SilentCase{"nothingArrives", false}, SilentCase{"commandAwaited", true}),
                         kovratest::CaseName{});

// Nothing before the frame for a while: a silence short of the dead-man time
// is waited out, a longer one ends the run with the dead-man time-out.
struct StallCase {
    const char* name;
    int stallMs;
    int result;
};

class StallBeforeTheFrameTest : public ScriptedRunTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StallBeforeTheFrameTest, EndsTheRunOnlyPastTheDeadmanTime) {
    port.stall(GetParam().stallMs).chunk("s_1\r\n" + frame).silence();
    const std::int64_t before = port.elapsedMs();
    EXPECT_EQ(run(), GetParam().result);
    const std::int64_t waited = port.elapsedMs() - before;
    EXPECT_LT(realSeconds, hangLimitSeconds);
    if (GetParam().result == 0) {
        EXPECT_GE(waited, GetParam().stallMs);
        EXPECT_TRUE(filesEvent.isSet());
        EXPECT_FALSE(errorEvent.isSet());
        EXPECT_EQ(port.sentTexts(), (std::vector<std::string>{"start 1 8 0 0", "stop"}));
    } else {
        EXPECT_GT(waited, kovra::deadmanTimeoutMs);
        EXPECT_LT(waited, kovra::deadmanTimeoutMs + 100);
        EXPECT_TRUE(errorEvent.isSet());
        EXPECT_FALSE(filesEvent.isSet());
        EXPECT_EQ(streamer->socket(), 0);  // a failed run leaves no connection
    }
}

INSTANTIATE_TEST_SUITE_P(Stalls, StallBeforeTheFrameTest,
                         ::testing::Values(StallCase{"justUnderTheDeadmanTime", 19000, 0},
                                           StallCase{"justOverTheDeadmanTime", 21000, 11}),
                         kovratest::CaseName{});

// The scan delay is a pause of the run's own, not a silence of the instrument.
TEST_F(ScriptedRunTest, ScanDelayBeyondTheDeadmanTimeDoesNotEndTheRun) {
    streamer->setScanDelay(21000);
    port.chunk(frame).awaitSends(2).chunk(frame).silence();
    const std::int64_t before = port.elapsedMs();
    EXPECT_EQ(run(2), 0);
    EXPECT_GE(port.elapsedMs() - before, 21000);
    EXPECT_LT(realSeconds, hangLimitSeconds);
    EXPECT_TRUE(filesEvent.isSet());
    EXPECT_FALSE(errorEvent.isSet());
    EXPECT_EQ(port.sentTexts(), (std::vector<std::string>{"start 1 8 0 0", "start 1 8 0 0", "stop"}));
}

// Where the script ends: the instrument closes the connection there.
struct CutCase {
    const char* name;
    std::size_t bytes;     // of "s_1\r\n" + frame
    std::size_t readSize;  // 0: one chunk
};

class ScriptEndTest : public ScriptedRunTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(ScriptEndTest, MidStreamGivesTheClosedConnectionsCode) {
    const std::string stream = ("s_1\r\n" + frame).substr(0, GetParam().bytes);
    if (GetParam().readSize == 0)
        port.chunk(stream);
    else
        port.chunks(stream, GetParam().readSize);

    EXPECT_EQ(run(), closedCode);
    EXPECT_EQ(streamer->getLastErrorCode(), closedCode);
    EXPECT_TRUE(errorEvent.isSet());
    EXPECT_FALSE(filesEvent.isSet());
    EXPECT_EQ(streamer->socket(), 0);
    EXPECT_EQ(port.closeCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cuts, ScriptEndTest,
                         ::testing::Values(CutCase{"beforeAnyByte", 0, 0}, CutCase{"insideTheNotifier", 3, 0},
                                           CutCase{"insideTheHeader", 5 + 12, 0},
                                           CutCase{"midPayloadInOneRead", 5 + 20 + 4 * 16, 0},
                                           CutCase{"midPayloadByteByByte", 5 + 20 + 4 * 16, 1},
                                           CutCase{"oneByteShort", 5 + 20 + 4 * 4 * points - 1, 7}),
                         kovratest::CaseName{});

// Two interferograms: the second frame comes only after the second "start".
TEST_F(ScriptedRunTest, EveryFurtherInterferogramFollowsItsOwnStartCommand) {
    port.chunk(frame).awaitSends(2).chunks(frame, 50).silence();
    ASSERT_EQ(run(2), 0);
    EXPECT_EQ(port.sentTexts(), (std::vector<std::string>{"start 1 8 0 0", "start 1 8 0 0", "stop"}));
    std::int32_t number = -1;
    double value = 0;
    ASSERT_EQ(kovra::fetchNewest(&value, 1, &number, nullptr), 0);
    EXPECT_EQ(number, 1);
}

// ---------------------------------------------------------------------------
// The greeting over the seam

struct GreetingCase {
    const char* name;
    std::vector<std::string> chunks;  // empty strings are silences
    int expected;
    std::int64_t minimumVirtualMs;      // what the check must have waited
    const char* refusalLine = nullptr;  // how a refused greeting starts its lines
};

class ScriptedGreetingTest : public ::testing::TestWithParam<GreetingCase> {};

TEST_P(ScriptedGreetingTest, ConnectJudgesTheGreeting) {
    ScriptedSocketPort port;
    for (const std::string& piece : GetParam().chunks) {
        if (piece.empty())
            port.silence();
        else
            port.chunk(piece);
    }
    kovra::KovraStreamer streamer("127.0.0.1", kovra::defaultInstrumentPort, &port);
    kovratest::LogCapture log;
    double seconds = 0;
    int result = -1;
    seconds = secondsTaken([&] { result = streamer.connect(); });
    EXPECT_EQ(result, GetParam().expected);
    EXPECT_GE(port.elapsedMs(), GetParam().minimumVirtualMs);
    EXPECT_LT(seconds, hangLimitSeconds);
    EXPECT_EQ(streamer.socket() != 0, GetParam().expected == 0);
    if (GetParam().refusalLine == nullptr) return;
    // A refusal says why, gives up the connection and records the code.
    EXPECT_EQ(port.closeCount(), 1);
    const std::vector<std::string> lines = log.texts();
    auto first = std::find_if(lines.begin(), lines.end(),
                              [&](const std::string& line) { return line.rfind(GetParam().refusalLine, 0) == 0; });
    ASSERT_NE(first, lines.end());
    ASSERT_GE(lines.end() - first, 4);
    EXPECT_EQ(first[1], "KovraStreamer: Could not connect to tcp socket");
    EXPECT_EQ(first[2], "KovraStreamer: disconnect");
    EXPECT_EQ(first[3], "KovraStreamer: setLastError " + std::to_string(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Greetings, ScriptedGreetingTest,
    ::testing::Values(
        GreetingCase{"whole", {"ready\r\n"}, 0, 0}, GreetingCase{"splitInsideTheToken", {"rea", "dy\r\n"}, 0, 0},
        GreetingCase{"afterOtherText", {"Kovra fw 2 ", "ready"}, 0, 0},
        GreetingCase{"withoutTheToken",
                     {"hello v0.9\r\n", ""},
                     16,
                     kovra::greetingTimeoutMs,
                     "KovraStreamer: Wrong firmware version hello v0.9"},
        GreetingCase{"nothing", {""}, 2, kovra::greetingTimeoutMs, "KovraStreamer: Could not connect to data socket"}),
    kovratest::CaseName{});

// ---------------------------------------------------------------------------
// A command and its reply over the seam

struct ReplyCase {
    const char* name;
    const char* reply;  // empty: the instrument never answers
    int result;
    std::int64_t minimumVirtualMs;  // "ERROR" does not shorten the wait for "OK"
};

class ScriptedReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ScriptedReplyTest, ResultFollowsTheReply) {
    ScriptedSocketPort port;
    port.chunk("ready\r\n").awaitSends(1).chunk(GetParam().reply).silence(1000);
    kovra::KovraStreamer streamer("127.0.0.1", kovra::defaultInstrumentPort, &port);
    ASSERT_EQ(streamer.connect(), 0);
    const std::int64_t before = port.elapsedMs();
    char reply[64] = "kept";
    int result = -1;
    const double seconds = secondsTaken([&] { result = streamer.exchangeCommand("valves 1 0 2\r\n", reply, 64); });
    EXPECT_EQ(result, GetParam().result);
    EXPECT_EQ(streamer.getLastErrorCode(), GetParam().result);
    EXPECT_GE(port.elapsedMs() - before, GetParam().minimumVirtualMs);
    EXPECT_LT(seconds, hangLimitSeconds);
    EXPECT_STREQ(reply, GetParam().reply);
    EXPECT_EQ(port.sentTexts(), std::vector<std::string>{"valves 1 0 2\r\n"});
}

INSTANTIATE_TEST_SUITE_P(Replies, ScriptedReplyTest,
                         ::testing::Values(ReplyCase{"ok", "OK\r\n", 0, 0},
                                           ReplyCase{"errorThenOk", "ERROR OK\r\n", 0, 0},
                                           ReplyCase{"error", "ERROR\r\n", 4, kovra::replyTimeoutMs},
                                           ReplyCase{"none", "", 3, kovra::replyTimeoutMs}),
                         kovratest::CaseName{});

}  // namespace
