// Every line form of the error texts, on a streamer that never connects.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "instrument/kovraStreamer.h"
#include "logCapture.h"
#include "platformExpectations.h"
#include "scriptedSocketPort.h"

namespace {

// One row: systemError is stored in the streamer first, then code is asked for, and line is the
// whole text expected back. logged is kept apart from code because the two differ from 0x8000 up,
// where 0x8001 is logged as -1.
struct TextCase {
    std::uint32_t code;
    int systemError;
    std::string line;
    std::string logged;  // the number in "KovraTCP spectrometer_getLastError %d %s"
};

// Built at run time from both the Winsock number and the errno constant, so the rows hold no fixed
// wording for a refused connection.
std::string refused() { return kovratest::expectedWinsockText(10061, ECONNREFUSED); }

class ErrorTextTest : public ::testing::TestWithParam<TextCase> {
protected:
    // GoogleTest builds a new fixture for each row, so a code stored by one row cannot reach the
    // next.
    std::unique_ptr<kovra::KovraStreamer> streamer = std::make_unique<kovra::KovraStreamer>("127.0.0.1");
};

TEST_P(ErrorTextTest, LineAndLogFollowTheCode) {
    const TextCase& c = GetParam();
    // Stored before the capture begins, so the log line of setLastError itself stays out of it.
    // The stored code is 0 in every row; only the system error varies.
    streamer->setLastError(0, c.systemError);
    kovratest::LogCapture log;
    char text[1024];
    // The filler exposes a missing terminator: the string would run on into the x's and fail the
    // comparison.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(streamer->getLastErrorText(c.code, text, sizeof text), 0);
    EXPECT_EQ(std::string(text), c.line);
    EXPECT_TRUE(log.contains("KovraTCP spectrometer_getLastError " + c.logged + " " + c.line))
        << (log.texts().empty() ? "" : log.texts().back());
}

// The low statuses above 0x8000 are logged negative, 0x8010 as -16, while 0x8000 + 10061 is logged
// as 10061. 0xFFFFFFFF read as a signed int is -1, and -1 - 32768 gives the -32769 of its line.
// The test name comes from the code alone and GoogleTest requires unique names, so a second row
// for the same code, say with another systemError, needs a different name scheme.
INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorTextTest,
    ::testing::Values(
        TextCase{0, 0, "No Error", "0"},  // code 0 describes the stored code, here 0
        TextCase{3, 0, "Timed out waiting for OK", "3"}, TextCase{11, 0, "Deadman Timeout", "11"},
        TextCase{17, 0, "An acquisition is running", "17"}, TextCase{18, 0, "Could not write the data file", "18"},
        TextCase{15, 0, "unkown KovraTCP error 15", "15"}, TextCase{23, 0, "unkown KovraTCP error 23", "23"},
        TextCase{19, 0, "Bad spectrum settings", "19"},
        TextCase{20, 0, "Not an interferogram that can be transformed", "20"},
        TextCase{21, 0, "The spectrum buffer is too small", "21"}, TextCase{16, 0, "unkown KovraTCP error 16", "16"},
        TextCase{4, 10061, "An error occured on the spectrometer winerror  10061 " + refused(), "4"},
        TextCase{0x8000, 10061, "WIL_CANNOT_COMPLY Cannot comply", "0"},
        TextCase{0x8001, 0, "WIL_EOF Socket has been closed.", "-1"}, TextCase{0x8002, 0, "WIL_ALREADY_IN_USE ", "-2"},
        TextCase{0x8006, 0, "WIL_BAD_DOTTED Bad dotted decimal address.", "-6"},
        TextCase{0x8008, 0, "WIL_TIMED_OUT Socket timed out.", "-8"}, TextCase{0x8010, 0, "WIL_AWAITING ", "-16"},
        TextCase{0x8000 + 10061, 0, "winerror 10061 " + refused(), "10061"},
        TextCase{0x8000 + 9999, 0, "winerror 9999 ", "9999"},  // no status row, no system text
        TextCase{0xFFFFFFFFu, 0, "winerror -32769 ", "-32769"}),
    [](const ::testing::TestParamInfo<TextCase>& row) { return "code_" + std::to_string(row.param.code); });

// "No Error" has eight characters and needs a ninth byte for its terminator, so the last letter
// gives way to the zero.
TEST(ErrorTextBufferTest, EightBytesTakeTheFirstSevenCharacters) {
    auto streamer = std::make_unique<kovra::KovraStreamer>("127.0.0.1");
    char text[8];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(streamer->getLastErrorText(0, text, sizeof text), 0);
    EXPECT_EQ(std::string(text), "No Erro");
}

TEST(ErrorTextBufferTest, NoBufferOrNoRoomWritesNothing) {
    auto streamer = std::make_unique<kovra::KovraStreamer>("127.0.0.1");
    char text[4] = "abc";
    EXPECT_EQ(streamer->getLastErrorText(0, text, 0), 0);
    EXPECT_EQ(streamer->getLastErrorText(0, text, -5), 0);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(streamer->getLastErrorText(0, nullptr, 64), 0);
    // With room for one byte, the terminator is all that fits, so the x must become zero.
    char one = 'x';
    EXPECT_EQ(streamer->getLastErrorText(0, &one, 1), 0);
    EXPECT_EQ(one, '\0');
}

TEST(ErrorRecordTest, SetLastErrorLogsAndStoresCodeAndSystemError) {
    auto streamer = std::make_unique<kovra::KovraStreamer>("127.0.0.1");
    kovratest::LogCapture log;
    // 42829 is 0x8000 + 10061, and the code comes back as the return value.
    EXPECT_EQ(streamer->setLastError(42829, 10061), 42829);
    EXPECT_EQ(streamer->getLastErrorCode(), 42829);
    EXPECT_EQ(streamer->getLastSystemError(), 10061);
    EXPECT_TRUE(log.contains("KovraStreamer: setLastError 42829"));
    // A second failure overwrites the first.
    streamer->setLastError(3);
    EXPECT_EQ(streamer->getLastErrorCode(), 3);
    // Leaving out the second argument stores 0, so the earlier 10061 does not linger beside an
    // unrelated code.
    EXPECT_EQ(streamer->getLastSystemError(), 0);
}

TEST(ErrorRecordTest, SocketCodesNeverOverflow) {
    using kovra::KovraStreamer;
    EXPECT_EQ(KovraStreamer::socketLibraryCode(-1), 0x8001);
    EXPECT_EQ(KovraStreamer::socketLibraryCode(-10061), 42829);
    // INT32_MIN has no positive int counterpart, so the expected value is formed in unsigned
    // arithmetic: 0x80000000 | 0x8000 is 0x80008000.
    EXPECT_EQ(static_cast<unsigned>(KovraStreamer::socketLibraryCode(INT32_MIN)), 0x80000000u | 0x8000u);
}

TEST(ReadUntilTest, ZeroLimitReadsNothing) {
    // Declared ahead of the streamer that is given its address, so it is destroyed after it.
    kovratest::ScriptedSocketPort port;
    ASSERT_EQ(port.openTcpSocket(), kovratest::scriptedSocketHandle);
    port.chunk("old");
    auto streamer = std::make_unique<kovra::KovraStreamer>("127.0.0.1", kovra::defaultInstrumentPort, &port);
    ASSERT_EQ(streamer->gatherUntil(kovratest::scriptedSocketHandle, "old", 1000), 3);  // an earlier reply
    EXPECT_EQ(streamer->gatherUntil(kovratest::scriptedSocketHandle, "ready", 0), 0);
    // The three bytes of the earlier reply must be gone too; otherwise a caller would take "old"
    // for the answer to the new wait.
    EXPECT_STREQ(streamer->response(), "");
}

// The connection is closed once, by the first disconnect; a disconnect with no
// connection closes nothing, and each one logs and returns 1.
TEST(DisconnectTest, ClosesTheConnectionOnceAndLogsEveryCall) {
    kovratest::ScriptedSocketPort port;
    port.chunk("ready\r\n");
    auto streamer = std::make_unique<kovra::KovraStreamer>("127.0.0.1", kovra::defaultInstrumentPort, &port);
    ASSERT_EQ(streamer->connect(), 0);
    ASSERT_NE(streamer->socket(), 0);
    // Started after connect, because the last check compares the entire list of captured lines and
    // any extra one would fail it.
    kovratest::LogCapture log;
    EXPECT_EQ(streamer->disconnect(), 1);
    EXPECT_EQ(port.closeCount(), 1);
    EXPECT_EQ(streamer->socket(), 0);
    EXPECT_EQ(streamer->disconnect(), 1);
    EXPECT_EQ(port.closeCount(), 1);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"KovraStreamer: disconnect", "KovraStreamer: disconnect"}));
}

}  // namespace
