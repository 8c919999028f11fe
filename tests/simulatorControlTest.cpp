// The simulator program's control channel, through which the Windows tests
// (under Wine) drive the native simulator: the encoding of bytes and
// behaviours, the answers to each request, and the server that gives every
// control connection a simulator of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "caseName.h"
#include "controlProtocol.h"
#include "controlServer.h"
#include "controlSession.h"
#include "rawLoopbackClient.h"

namespace {

using kovrasim::Behaviour;
using kovrasim::FrameChunking;
using kovrasim::Greeting;
using kovrasim::Reply;
using kovrasim::control::ControlServer;
using kovrasim::control::ControlSession;
using kovrasim::control::decodeBehaviour;
using kovrasim::control::decodeToken;
using kovrasim::control::encodeBehaviour;
using kovrasim::control::encodeToken;
using kovratest::RawLoopbackClient;

// --- tokens -------------------------------------------------------------------

std::string allBytes() {
    std::string bytes;
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
}

struct TokenCase {
    const char* name;
    std::string bytes;
};

// Lets gtest print the case's name; the bytes themselves may hold zeros and control characters.
void PrintTo(const TokenCase& value, std::ostream* out) { *out << value.name; }

class TokenRoundTrip : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenRoundTrip, ComesBackUnchangedFromOneWordWithoutSeparators) {
    // A token travels as one argument of a request line or one value in a behaviour text, so it
    // must not be empty or hold a separator of either. The dash and percent cases use the
    // encoding's own marks as data: "%41" has to come back as those three characters and not as
    // "A".
    const std::string token = encodeToken(GetParam().bytes);
    EXPECT_FALSE(token.empty());
    EXPECT_EQ(token.find_first_of(" ,;=\r\n"), std::string::npos) << token;
    EXPECT_EQ(decodeToken(token), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Bytes, TokenRoundTrip,
                         ::testing::Values(TokenCase{"empty", ""}, TokenCase{"dash", "-"}, TokenCase{"percent", "%41"},
                                           TokenCase{"command", "valves 1 0 2\r\n"},
                                           TokenCase{"separators", "a=b,c;d e"},
                                           TokenCase{"zeros", std::string(3, '\0')},
                                           TokenCase{"everyByte", allBytes()}),
                         kovratest::CaseName{});

TEST(TokenDecoding, RefusesWhatNoEncodingGives) {
    // In turn: no text at all, two escapes cut short, an escape with a digit that is not
    // hexadecimal, three bare separators, and a dash that is not the whole token.
    for (const char* bad : {"", "%", "%4", "%G0", "a b", "a,b", "a=b", "x-"}) {
        EXPECT_FALSE(decodeToken(bad).has_value()) << bad;
    }
}

// --- behaviours ---------------------------------------------------------------

// Every field away from its default.
Behaviour unusualBehaviour() {
    // The combination need not make sense as conduct: it is encoded and decoded, and no simulator
    // runs with it.
    Behaviour b;
    b.greeting = Greeting::split;
    b.reply = Reply::okAndError;
    b.inputValues = std::vector<unsigned>(16, 7);
    // The largest 32-bit unsigned value, 2^32 - 1, which a parser that goes through a signed
    // 32-bit number would lose.
    b.inputValues[15] = 4294967295u;
    // Holds a space, a comma, an equals sign and a line end, so the text survives only if it is
    // escaped inside the behaviour's own key=value list.
    b.inputReplyOverride = "12 34,x=y\r\n";
    b.stream.scanIntervalMs = 0;
    b.stream.burstIndex = 77;
    b.stream.chunking = FrameChunking::byteByByte;
    b.stream.framesPerStart = 0;
    b.stream.silent = true;
    b.stream.closeMidFrame = true;
    b.stream.resetMidFrame = true;
    b.stream.closeAfterFrames = 3;
    b.stream.stallBeforeFrameMs = 250;
    b.stream.garbageBeforeFrame = 9;
    b.stream.badHeaderBeforeFrame = true;
    b.stream.oversizedFrameBytes = 4096;
    b.stream.sample = kovrasim::Sample::polystyrene;
    return b;
}

// Compares field by field, so a failure names the field. A field added to Behaviour needs a line
// here and a value in unusualBehaviour(), or its loss on the way goes unnoticed.
void expectSameBehaviour(const Behaviour& actual, const Behaviour& expected) {
    EXPECT_EQ(actual.greeting, expected.greeting);
    EXPECT_EQ(actual.reply, expected.reply);
    EXPECT_EQ(actual.inputValues, expected.inputValues);
    EXPECT_EQ(actual.inputReplyOverride, expected.inputReplyOverride);
    EXPECT_EQ(actual.stream.scanIntervalMs, expected.stream.scanIntervalMs);
    EXPECT_EQ(actual.stream.burstIndex, expected.stream.burstIndex);
    EXPECT_EQ(actual.stream.chunking, expected.stream.chunking);
    EXPECT_EQ(actual.stream.framesPerStart, expected.stream.framesPerStart);
    EXPECT_EQ(actual.stream.silent, expected.stream.silent);
    EXPECT_EQ(actual.stream.closeMidFrame, expected.stream.closeMidFrame);
    EXPECT_EQ(actual.stream.resetMidFrame, expected.stream.resetMidFrame);
    EXPECT_EQ(actual.stream.closeAfterFrames, expected.stream.closeAfterFrames);
    EXPECT_EQ(actual.stream.stallBeforeFrameMs, expected.stream.stallBeforeFrameMs);
    EXPECT_EQ(actual.stream.garbageBeforeFrame, expected.stream.garbageBeforeFrame);
    EXPECT_EQ(actual.stream.badHeaderBeforeFrame, expected.stream.badHeaderBeforeFrame);
    EXPECT_EQ(actual.stream.oversizedFrameBytes, expected.stream.oversizedFrameBytes);
    EXPECT_EQ(actual.stream.sample, expected.stream.sample);
}

TEST(BehaviourEncoding, EveryFieldTravels) {
    for (const Behaviour& behaviour : {Behaviour{}, unusualBehaviour()}) {
        const std::string text = encodeBehaviour(behaviour);
        // The text is a single argument of the "behaviour" request, where a space would split it.
        EXPECT_EQ(text.find(' '), std::string::npos) << text;
        const auto decoded = decodeBehaviour(text);
        // Must stop the test here, because the next line dereferences the optional.
        ASSERT_TRUE(decoded.has_value()) << text;
        expectSameBehaviour(*decoded, behaviour);
    }
}

TEST(BehaviourEncoding, NamedFieldsOnlyChangeThemselves) {
    // The fields not named in the text have to equal those of a default Behaviour.
    const auto decoded = decodeBehaviour("reply=none,garbage=5");
    ASSERT_TRUE(decoded.has_value());
    Behaviour expected;
    expected.reply = Reply::none;
    expected.stream.garbageBeforeFrame = 5;
    expectSameBehaviour(*decoded, expected);
}

TEST(BehaviourEncoding, RefusesUnknownKeysAndBadValues) {
    // In turn: an unknown key, an unknown word, a flag other than 0 or 1, a negative number, a
    // non-number, a bad element in a list, a key without a value, a size beyond what is accepted,
    // an empty field between two commas, and an unknown sample.
    for (const char* bad :
         {"colour=red", "reply=maybe", "silent=2", "scan-interval=-1", "scan-interval=x", "inputs=1;2;x", "greeting",
          "oversized-frame=999999999", "reply=ok,,silent=1", "sample=water"}) {
        EXPECT_FALSE(decodeBehaviour(bad).has_value()) << bad;
    }
}

// --- the answers of one control session ----------------------------------------

TEST(ControlSessionAnswers, RefuseWhatIsNotARequest) {
    ControlSession session;
    // Besides unknown words, the list has a missing port, a port above 65535, a surplus argument,
    // a bad behaviour, a time that is not a number and a token that does not decode.
    for (const char* bad : {"", "bogus", "start 127.0.0.1", "start 127.0.0.1 70000", "stop now",
                            "behaviour reply=maybe", "wait-received x -", "wait-command 10 %G0"}) {
        // rfind with position 0 looks at the start of the string alone, so this is a "begins with"
        // test; the wording after "error " is left open.
        EXPECT_EQ(session.answer(bad).rfind("error ", 0), 0u) << bad;
    }
}

TEST(ControlSessionAnswers, StartListensAndTheSimulatorRecordsWhatItGets) {
    ControlSession session;
    EXPECT_EQ(session.answer("connections"), "ok 0");
    // Set before the start, and seen below in the reply to the valves command.
    EXPECT_EQ(session.answer("behaviour reply=error"), "ok");
    // Port 0 lets the system choose a free port, so tests do not collide; the answer carries the
    // port really in use, as "ok " and the number.
    const std::string started = session.answer("start 127.0.0.1 0");
    // Guards the line below: std::stoi would throw on an error answer.
    ASSERT_EQ(started.rfind("ok ", 0), 0u) << started;
    const int port = std::stoi(started.substr(3));
    ASSERT_GT(port, 0);
    // "-" is the token for no bytes: there was no start error.
    EXPECT_EQ(session.answer("start-error"), "ok -");
    EXPECT_EQ(session.answer("start 127.0.0.1 0").rfind("error ", 0), 0u);  // already listening

    RawLoopbackClient client(static_cast<std::uint16_t>(port));
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.readUntil("ready\r\n", 5000), "ready\r\n");
    ASSERT_TRUE(client.send("valves 1 0 2\r\n"));
    EXPECT_EQ(client.readUntil("\r\n", 5000), "ERROR\r\n");  // the behaviour that was set

    EXPECT_EQ(session.answer("wait-connections 1 5000"), "ok 1");
    // The argument is a token, in which %20 is a space, so it reads "valves 1 0 2". A command is
    // matched without its line end.
    EXPECT_EQ(session.answer("wait-command 5000 valves%201%200%202"), "ok 1");
    EXPECT_EQ(session.answer("wait-received 5000 valves"), "ok 1");
    // A wait that finds nothing is not an error but "ok 0"; with 0 ms it comes at once.
    EXPECT_EQ(session.answer("wait-received 0 reboot"), "ok 0");
    // The same input in three views: all bytes as one token, then a count of connections with a
    // token for each, then a count of commands with a token for each. The first two keep the line
    // end, the third drops it.
    EXPECT_EQ(session.answer("received"), "ok " + encodeToken("valves 1 0 2\r\n"));
    EXPECT_EQ(session.answer("received-per-connection"), "ok 1 " + encodeToken("valves 1 0 2\r\n"));
    EXPECT_EQ(session.answer("commands"), "ok 1 " + encodeToken("valves 1 0 2"));
    EXPECT_EQ(session.answer("connections"), "ok 1");

    EXPECT_EQ(session.answer("clear"), "ok");
    EXPECT_EQ(session.answer("received"), "ok -");
    EXPECT_EQ(session.answer("commands"), "ok 0");
    EXPECT_EQ(session.answer("received-per-connection"), "ok 1 -");  // the connection keeps its place

    EXPECT_EQ(session.answer("stop"), "ok");
    // The port was free to connect to a moment ago, so a refused connection shows that stop closed
    // the listener.
    EXPECT_FALSE(RawLoopbackClient(static_cast<std::uint16_t>(port)).connected());
}

// The session starts with the wrong greeting and is then told to use the right one. After the
// reset the wrong one is back, so reset returns to the constructor's behaviour and not to the last
// one set.
TEST(ControlSessionAnswers, ResetGivesAFreshStoppedSimulatorWithTheFirstBehaviour) {
    Behaviour initial;
    initial.greeting = Greeting::wrong;
    ControlSession session(initial);
    EXPECT_EQ(session.answer("behaviour greeting=ready"), "ok");
    const std::string started = session.answer("start 127.0.0.1 0");
    ASSERT_EQ(started.rfind("ok ", 0), 0u);
    const auto oldPort = static_cast<std::uint16_t>(std::stoi(started.substr(3)));
    EXPECT_EQ(session.answer("reset"), "ok");
    // The simulator was still listening when reset came, so reset has to stop it as well as
    // replace it.
    EXPECT_FALSE(RawLoopbackClient(oldPort).connected());

    const std::string restarted = session.answer("start 127.0.0.1 0");
    ASSERT_EQ(restarted.rfind("ok ", 0), 0u);
    RawLoopbackClient client(static_cast<std::uint16_t>(std::stoi(restarted.substr(3))));
    EXPECT_EQ(client.readUntil("\r\n", 5000), "hello v0.9\r\n");
    // The count begins anew with the fresh simulator.
    EXPECT_EQ(session.answer("connections"), "ok 1");
}

// --- the server ------------------------------------------------------------------

// One control connection: a request line out, its answer line back.
class ControlClient {
public:
    explicit ControlClient(std::uint16_t port) : connection_(port) {}
    bool connected() const { return connection_.connected(); }
    // Sends one request and reads one answer line. A request with line breaks inside is several
    // requests, whose further answers stay queued and are returned by the next calls.
    std::string ask(const std::string& request) {
        if (!connection_.send(request + "\n")) return "";
        std::string line = connection_.readUntil("\n", 10000);
        // The check for an empty line comes first because back() on an empty string is undefined.
        if (!line.empty() && line.back() == '\n') line.pop_back();
        return line;
    }
    void close() { connection_.close(); }

private:
    RawLoopbackClient connection_;
};

// Takes the number after "ok ", so "ok 40123" gives 40123. Any other beginning gives 0, which the
// callers' ASSERT_GT turns into a failure.
std::uint16_t startedPort(const std::string& answer) {
    return answer.rfind("ok ", 0) == 0 ? static_cast<std::uint16_t>(std::stoi(answer.substr(3))) : 0;
}

// true once nothing accepts connections on port any more (bounded).
bool stopsListening(std::uint16_t port) {
    // At most 100 tries with 20 ms between them, so about 2 s and the time the connection attempts
    // take.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The client is a temporary that is gone at the end of the condition, so no probe stays
        // connected.
        if (!RawLoopbackClient(port).connected()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(ControlServerTest, EachConnectionHasASimulatorOfItsOwnThatEndsWithIt) {
    Behaviour initial;
    initial.reply = Reply::error;
    ControlServer server(initial);
    ASSERT_TRUE(server.start("127.0.0.1", 0)) << server.startError();
    ASSERT_GT(server.port(), 0);
    EXPECT_EQ(server.address(), "127.0.0.1:" + std::to_string(server.port()));

    // Both connections are open at the same time, so two simulators must exist side by side, each
    // listening on a port of its own.
    ControlClient first(server.port());
    ControlClient second(server.port());
    ASSERT_TRUE(first.connected());
    ASSERT_TRUE(second.connected());
    const std::uint16_t firstPort = startedPort(first.ask("start 127.0.0.1 0"));
    const std::uint16_t secondPort = startedPort(second.ask("start 127.0.0.1 0"));
    ASSERT_GT(firstPort, 0);
    ASSERT_GT(secondPort, 0);
    EXPECT_NE(firstPort, secondPort);

    // The server's behaviour is where every simulator begins.
    RawLoopbackClient instrument(firstPort);
    EXPECT_EQ(instrument.readUntil("ready\r\n", 5000), "ready\r\n");
    ASSERT_TRUE(instrument.send("savesafe 1 2 3 4\r\n"));
    EXPECT_EQ(instrument.readUntil("\r\n", 5000), "ERROR\r\n");
    EXPECT_EQ(first.ask("wait-connections 1 5000"), "ok 1");
    EXPECT_EQ(second.ask("connections"), "ok 0");  // the other simulator saw nothing

    // Answers to pipelined requests come back in order.
    ControlClient third(server.port());
    ASSERT_TRUE(third.connected());
    // Three requests go out in one send, but ask reads one line, the "ok 0" of the first. The next
    // two calls send "connections" again and get the waiting answers: "ok" for clear, then the
    // error for bogus.
    EXPECT_EQ(third.ask("connections\nclear\nbogus"), "ok 0");
    EXPECT_EQ(third.ask("connections"), "ok");
    EXPECT_EQ(third.ask("connections").rfind("error ", 0), 0u);

    first.close();
    // Polls instead of checking once, because the server learns of the closed connection in its
    // own time.
    EXPECT_TRUE(stopsListening(firstPort));
    EXPECT_EQ(second.ask("connections"), "ok 0");  // the other one still runs

    // The second control connection is still open here, so stop itself has to end that simulator
    // and free its port.
    server.stop();
    EXPECT_EQ(server.port(), 0);
    EXPECT_TRUE(stopsListening(secondPort));
}

}  // namespace
