// The instrument simulator's command side over real loopback TCP, with a raw
// client: greetings, replies, what it records, connections and stopping. Tests of
// the library rest on these behaviours, so each one is pinned down here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "caseName.h"
#include "commandParser.h"
#include "instrumentSimulator.h"
#include "rawLoopbackClient.h"

namespace {

using kovrasim::Behaviour;
using kovrasim::Command;
using kovrasim::CommandKind;
using kovrasim::CommandParser;
using kovrasim::Greeting;
using kovrasim::InstrumentSimulator;
using kovrasim::Reply;
using kovratest::RawLoopbackClient;

constexpr int kArrivalMs = 2000;  // generous bound for bytes that are due now
// A silent case passes only after this whole time, and a reply that comes later goes unnoticed, so
// the value trades test speed against certainty.
constexpr int kQuietMs = 300;     // how long "nothing arrives" is watched

// ---------------------------------------------------------------------------
// Parsing the byte stream into commands

struct ParserCase {
    const char* name;
    std::vector<std::string> pieces;  // fed one after another
    // When false, the flush step is skipped, so a bare start whose last number might still grow is
    // expected to yield nothing.
    bool pauseAtEnd;                  // no byte follows the last piece for a while
    std::vector<Command> expected;
};
// GoogleTest finds this overload through the namespace of ParserCase, so it must stay beside the
// type. Without it, a failing case would be printed as raw bytes.
void PrintTo(const ParserCase& c, std::ostream* out) { *out << c.name; }

class CommandParserTest : public ::testing::TestWithParam<ParserCase> {};

// Each piece stands for one network read. The parser is drained after every piece, so a case also
// shows that nothing is reported too early: with "start 3 16 0 1" and then "2", a hasty parser
// would report 1 as the last number and fail against the expected 12.
TEST_P(CommandParserTest, SplitsTheStreamIntoCommands) {
    const ParserCase& c = GetParam();
    CommandParser parser;
    std::vector<Command> commands;
    for (const std::string& piece : c.pieces) {
        parser.feed(piece);
        while (auto command = parser.next()) commands.push_back(*command);
    }
    if (c.pauseAtEnd) {
        // After a flush the loop goes back to next(), because taking a pending command out may
        // leave further ones ready. It ends only when both calls have nothing, which is also how
        // "sta" and "start 1 40" are shown to stay pending.
        for (;;) {
            auto command = parser.next();
            if (!command) command = parser.flushAtPause();
            if (!command) break;
            commands.push_back(*command);
        }
    }
    EXPECT_EQ(commands, c.expected);
}

// One character over the limit and without a line end, so that only the length can make the parser
// give it up. It has to be defined above the case list that copies it, since objects in one source
// file are initialised from top to bottom.
const std::string kLongLine(CommandParser::kMaxLineLength + 1, 'x');

// Two rules run through these cases. Commands with a line end are judged as whole lines, so a
// wrong argument count, a number such as 99999999999 that does not fit 32 bits, or a trailing
// blank after a sample name turns the line into an unknown command with its text kept. Bare start
// and stop are cut out of the stream: "start 1 4096 0 0stop" gives two commands in one read,
// because the letter after the last 0 proves that number complete.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandParserTest,
    ::testing::Values(
        ParserCase{"valves", {"valves 1 2 3\r\n"}, false, {{CommandKind::valves, {1, 2, 3}, "valves 1 2 3"}}},
        ParserCase{"splitAcrossReads",
                   {"val", "ves 1 2", " 3\r", "\n"},
                   false,
                   {{CommandKind::valves, {1, 2, 3}, "valves 1 2 3"}}},
        ParserCase{"savesafe",
                   {"savesafe 5 1 2 3\r\n"},
                   false,
                   {{CommandKind::savesafe, {5, 1, 2, 3}, "savesafe 5 1 2 3"}}},
        ParserCase{"input", {"input 16\r\n"}, false, {{CommandKind::input, {16}, "input 16"}}},
        ParserCase{"reboot", {"reboot\r\n"}, false, {{CommandKind::reboot, {}, "reboot"}}},
        ParserCase{
            "sampleByName",
            {"sample polystyrene\r\n"},
            false,
            {{CommandKind::sample, {static_cast<std::int32_t>(kovrasim::Sample::polystyrene)}, "sample polystyrene"}}},
        ParserCase{"lineFeedAloneAndBlankLines",
                   {"\r\n\r\nvalves 1 2 3\n"},
                   false,
                   {{CommandKind::valves, {1, 2, 3}, "valves 1 2 3"}}},
        // The data-stream commands come without a line end.
        ParserCase{"bareStopAtOnce", {"stop"}, false, {{CommandKind::stop, {}, "stop"}}},
        ParserCase{"bareStartWaitsForPause", {"start 1 4096 0 0"}, false, {}},
        ParserCase{"bareStartAtPause",
                   {"start 1 4096 0 0"},
                   true,
                   {{CommandKind::start, {1, 4096, 0, 0}, "start 1 4096 0 0"}}},
        ParserCase{"startThenStopInOneRead",
                   {"start 1 4096 0 0stop"},
                   false,
                   {{CommandKind::start, {1, 4096, 0, 0}, "start 1 4096 0 0"}, {CommandKind::stop, {}, "stop"}}},
        ParserCase{"startLastDigitInNextRead",
                   {"start 3 16 0 1", "2", "stop"},
                   false,
                   {{CommandKind::start, {3, 16, 0, 12}, "start 3 16 0 12"}, {CommandKind::stop, {}, "stop"}}},
        ParserCase{"withLineEndsToo",
                   {"stop\r\nstart 2 8 1 0\r\n"},
                   false,
                   {{CommandKind::stop, {}, "stop"}, {CommandKind::start, {2, 8, 1, 0}, "start 2 8 1 0"}}},
        ParserCase{"negativeArgument",
                   {"start -1 16 0 0"},
                   true,
                   {{CommandKind::start, {-1, 16, 0, 0}, "start -1 16 0 0"}}},
        ParserCase{"startMissingNumbersStaysPending", {"start 1 40"}, true, {}},
        ParserCase{"prefixOfStartStaysPending", {"sta"}, true, {}},
        ParserCase{"startAfterStartMidRead",
                   {"start 1 2 3 4start 5 6 7 8"},
                   true,
                   {{CommandKind::start, {1, 2, 3, 4}, "start 1 2 3 4"},
                    {CommandKind::start, {5, 6, 7, 8}, "start 5 6 7 8"}}},
        // Anything else is an unknown command, which the instrument refuses.
        ParserCase{"unknownWord", {"hello\r\n"}, false, {{CommandKind::unknown, {}, "hello"}}},
        ParserCase{"tooFewArguments", {"valves 1 2\r\n"}, false, {{CommandKind::unknown, {}, "valves 1 2"}}},
        ParserCase{"notANumber", {"valves 1 2 x\r\n"}, false, {{CommandKind::unknown, {}, "valves 1 2 x"}}},
        ParserCase{"numberBeyond32Bits",
                   {"input 99999999999\r\n"},
                   false,
                   {{CommandKind::unknown, {}, "input 99999999999"}}},
        ParserCase{"sampleWithoutName", {"sample\r\n"}, false, {{CommandKind::unknown, {}, "sample"}}},
        ParserCase{"sampleUnknownName", {"sample water\r\n"}, false, {{CommandKind::unknown, {}, "sample water"}}},
        ParserCase{"sampleNameWithTrailingBlank",
                   {"sample background \r\n"},
                   false,
                   {{CommandKind::unknown, {}, "sample background "}}},
        ParserCase{"malformedStartIsALine", {"start now\r\n"}, false, {{CommandKind::unknown, {}, "start now"}}},
        ParserCase{"endlessLineIsDroppedNotHoarded",
                   {kLongLine, "valves 1 2 3\r\n"},
                   false,
                   {{CommandKind::unknown, {}, kLongLine}, {CommandKind::valves, {1, 2, 3}, "valves 1 2 3"}}}),
    kovratest::CaseName{});

// ---------------------------------------------------------------------------
// A simulator on an ephemeral loopback port

class SimulatorTest : public ::testing::Test {
protected:
    // Every fixture test begins with a running simulator in default behaviour. A test that needs
    // another behaviour from the first connection on calls startWith again.
    void SetUp() override { startWith({}); }

    // Port 0 lets the system pick a free port, so a restart may land on a different one: read
    // simulator.port() only after this call. The ASSERT macros leave just this helper, so a test
    // body that calls it carries on after a failure here.
    void startWith(const Behaviour& behaviour) {
        // A simulator that is already listening refuses a second start, so it is stopped first. On
        // the call from SetUp it has not been started yet, and stop must tolerate that.
        simulator.stop();
        simulator.setBehaviour(behaviour);
        ASSERT_TRUE(simulator.start("127.0.0.1", 0)) << simulator.startError();
        ASSERT_NE(simulator.port(), 0);
    }

    // A client that has read its "ready" greeting.
    std::unique_ptr<RawLoopbackClient> greetedClient() {
        // Uses EXPECT instead of ASSERT, because a fatal assertion can only be used in a function
        // that returns void. Reading the greeting here also keeps it out of the replies that a
        // test compares later, and shows that the simulator is already serving this connection.
        auto client = std::make_unique<RawLoopbackClient>(simulator.port());
        EXPECT_TRUE(client->connected());
        EXPECT_EQ(client->readUntil("\r\n", kArrivalMs), "ready\r\n");
        return client;
    }

    // GoogleTest builds a new fixture for each test, so connection counts and recordings start
    // empty. Clients are locals of the test body and are therefore gone before this member is
    // destroyed.
    InstrumentSimulator simulator;
};

TEST_F(SimulatorTest, AddressIsHostAndPort) {
    EXPECT_EQ(simulator.address(), "127.0.0.1:" + std::to_string(simulator.port()));
}

// ---------------------------------------------------------------------------
// Greetings

struct GreetingCase {
    const char* name;
    Greeting greeting;
    std::string text;          // everything the greeting consists of
    bool holdsToken;           // "ready" somewhere in it
    // Left empty when the case makes no claim about how the bytes are divided.
    std::string firstArrival;  // the first piece on its own, when it comes in pieces
};
void PrintTo(const GreetingCase& c, std::ostream* out) { *out << c.name; }

// SimulatorTest already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class GreetingTest : public SimulatorTest, public ::testing::WithParamInterface<GreetingCase> {};

// Connects with a plain client instead of greetedClient, which would insist on "ready" as the
// whole greeting and fail for the modes "none", "wrong" and "prefixed".
TEST_P(GreetingTest, GreetsEachNewConnection) {
    const GreetingCase& c = GetParam();
    Behaviour behaviour;
    behaviour.greeting = c.greeting;
    startWith(behaviour);
    RawLoopbackClient client(simulator.port());
    ASSERT_TRUE(client.connected());
    // With no text to wait for, the only possible check is that the line stays quiet, and the
    // checks below would have nothing to look at.
    if (c.text.empty()) {
        EXPECT_EQ(client.readFor(kQuietMs), "");
        return;
    }
    std::string greeting = client.readUntil("\r\n", kArrivalMs);
    EXPECT_EQ(greeting, c.text);
    // Guards the table itself: "Kovra FTIR fw 2.1 ready" must contain the token and "hello v0.9"
    // must not, whatever the text comparison says.
    EXPECT_EQ(greeting.find("ready") != std::string::npos, c.holdsToken);
    if (!c.firstArrival.empty()) {
        ASSERT_FALSE(client.arrivals().empty());
        // Compares sizes, not text. For the split mode the first arrival must be the 3 bytes of
        // "rea"; an undivided greeting would show 7, the length of "ready" with its line end.
        EXPECT_EQ(client.arrivals().front(), c.firstArrival.size()) << "the greeting came in one piece";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, GreetingTest,
                         ::testing::Values(GreetingCase{"ready", Greeting::ready, "ready\r\n", true, ""},
                                           GreetingCase{"none", Greeting::none, "", false, ""},
                                           GreetingCase{"wrong", Greeting::wrong, "hello v0.9\r\n", false, ""},
                                           GreetingCase{"split", Greeting::split, "ready\r\n", true, "rea"},
                                           GreetingCase{"prefixed", Greeting::prefixed, "Kovra FTIR fw 2.1 ready\r\n",
                                                        true, ""}),
                         kovratest::CaseName{});

// ---------------------------------------------------------------------------
// Replies to the commands that await "OK"

struct ReplyCase {
    const char* name;
    Reply reply;
    std::string command;
    std::string expected;  // "" means silence
    // When set, it takes the place of the value line in the answer to an input command. The
    // closing OK still follows, as the inputOverride case shows.
    std::string inputReplyOverride = {};
    void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }
};

class ReplyTest : public SimulatorTest, public ::testing::WithParamInterface<ReplyCase> {};

// The same input values are set for every case, so that the table alone decides what is asked for.
// Inputs are numbered from 1 on the wire and from 0 in the array: "input 3" reads inputValues[2]
// and "input 16" reads inputValues[15].
TEST_P(ReplyTest, AnswersAsTheReplyModeSays) {
    const ReplyCase& c = GetParam();
    Behaviour behaviour;
    behaviour.reply = c.reply;
    behaviour.inputValues[2] = 4711;  // input 3
    // The largest unsigned 32-bit value. Handled as a signed number anywhere on the way, it would
    // be printed as -1.
    behaviour.inputValues[15] = 4294967295u;
    behaviour.inputReplyOverride = c.inputReplyOverride;
    startWith(behaviour);
    auto client = greetedClient();
    ASSERT_TRUE(client->send(c.command));
    if (c.expected.empty()) {
        EXPECT_EQ(client->readFor(kQuietMs), "");
    } else {
        // Reads by length because an answer may span two lines: "4711" and "OK", each with its
        // line end, make 10 bytes. The short read afterwards catches a second answer that a length
        // check alone would miss.
        EXPECT_EQ(client->readExactly(c.expected.size(), kArrivalMs), c.expected);
        EXPECT_EQ(client->readFor(50), "") << "more than the one reply";
    }
    // Neither a refusal nor silence may end the connection. Of the commands tested here, only
    // reboot does that.
    EXPECT_FALSE(client->peerClosed());
}

// The reply mode governs commands the simulator can carry out. Inputs 0 and 17 lie outside 1 to 16
// and get ERROR even in ok mode, without a value line. The mode "none" silences refusals as well,
// and okAndError still sends the value line before "ERROR OK".
INSTANTIATE_TEST_SUITE_P(
    Modes, ReplyTest,
    ::testing::Values(ReplyCase{"valvesOk", Reply::ok, "valves 1 2 3\r\n", "OK\r\n"},
                      ReplyCase{"valvesError", Reply::error, "valves 1 2 3\r\n", "ERROR\r\n"},
                      ReplyCase{"valvesNone", Reply::none, "valves 1 2 3\r\n", ""},
                      ReplyCase{"valvesOkAndError", Reply::okAndError, "valves 1 2 3\r\n", "ERROR OK\r\n"},
                      ReplyCase{"savesafeOk", Reply::ok, "savesafe 1 4 5 6\r\n", "OK\r\n"},
                      ReplyCase{"savesafeError", Reply::error, "savesafe 1 4 5 6\r\n", "ERROR\r\n"},
                      ReplyCase{"savesafeNone", Reply::none, "savesafe 1 4 5 6\r\n", ""},
                      ReplyCase{"savesafeOkAndError", Reply::okAndError, "savesafe 1 4 5 6\r\n", "ERROR OK\r\n"},
                      ReplyCase{"inputOk", Reply::ok, "input 3\r\n", "4711\r\nOK\r\n"},
                      ReplyCase{"inputError", Reply::error, "input 3\r\n", "ERROR\r\n"},
                      ReplyCase{"inputNone", Reply::none, "input 3\r\n", ""},
                      ReplyCase{"inputOkAndError", Reply::okAndError, "input 3\r\n", "4711\r\nERROR OK\r\n"},
                      ReplyCase{"sampleOk", Reply::ok, "sample polystyrene\r\n", "OK\r\n"},
                      ReplyCase{"sampleError", Reply::error, "sample background\r\n", "ERROR\r\n"},
                      ReplyCase{"sampleNone", Reply::none, "sample none\r\n", ""},
                      // The value line in detail.
                      ReplyCase{"inputUnsetIsZero", Reply::ok, "input 1\r\n", "0\r\nOK\r\n"},
                      ReplyCase{"inputLargestUnsigned", Reply::ok, "input 16\r\n", "4294967295\r\nOK\r\n"},
                      ReplyCase{"inputOverride", Reply::ok, "input 3\r\n", "garbage\r\nOK\r\n", "garbage\r\n"},
                      // What the instrument cannot carry out.
                      ReplyCase{"inputZeroRefused", Reply::ok, "input 0\r\n", "ERROR\r\n"},
                      ReplyCase{"inputSeventeenRefused", Reply::ok, "input 17\r\n", "ERROR\r\n"},
                      ReplyCase{"unknownRefused", Reply::ok, "hello\r\n", "ERROR\r\n"},
                      ReplyCase{"unknownSampleRefused", Reply::ok, "sample water\r\n", "ERROR\r\n"},
                      ReplyCase{"unknownSilentUnderNone", Reply::none, "hello\r\n", ""},
                      ReplyCase{"noLineEndNoReply", Reply::ok, "valves 1 2 3", ""},
                      // The data-stream commands are never answered.
                      ReplyCase{"stopUnanswered", Reply::ok, "stop", ""}),
    kovratest::CaseName{});

TEST_F(SimulatorTest, NewBehaviourAppliesToTheNextCommand) {
    auto client = greetedClient();
    ASSERT_TRUE(client->send("valves 1 2 3\r\n"));
    // Waiting for this answer makes sure the first command was handled under the old behaviour
    // before it is replaced. The client stays connected, so the change is shown to reach an open
    // connection without a restart.
    EXPECT_EQ(client->readUntil("\r\n", kArrivalMs), "OK\r\n");
    Behaviour behaviour;
    behaviour.reply = Reply::error;
    simulator.setBehaviour(behaviour);
    EXPECT_EQ(simulator.behaviour().reply, Reply::error);
    ASSERT_TRUE(client->send("valves 1 2 3\r\n"));
    EXPECT_EQ(client->readUntil("\r\n", kArrivalMs), "ERROR\r\n");
}

TEST_F(SimulatorTest, SeveralCommandsInOneSendAreAnsweredInOrder) {
    Behaviour behaviour;
    behaviour.inputValues[1] = 22;
    startWith(behaviour);
    auto client = greetedClient();
    // The refused command in the middle must neither stop the later one nor overtake the earlier
    // one.
    ASSERT_TRUE(client->send("input 2\r\nhello\r\nvalves 0 0 0\r\n"));
    const std::string expected = "22\r\nOK\r\nERROR\r\nOK\r\n";
    // Reads the full 19 bytes, since stopping at the first line end would return just the value
    // line.
    EXPECT_EQ(client->readExactly(expected.size(), kArrivalMs), expected);
}

// ---------------------------------------------------------------------------
// Reboot

TEST_F(SimulatorTest, RebootClosesAtOnceAndTheNextConnectionIsGreetedAgain) {
    auto client = greetedClient();
    // What follows the reboot in the same send is never answered.
    ASSERT_TRUE(client->send("reboot\r\nvalves 1 2 3\r\n"));
    // The close has to come before the read below. Only then does an empty result prove that the
    // valves command was dropped and not merely late.
    EXPECT_TRUE(client->waitForClose(kArrivalMs));
    EXPECT_EQ(client->readFor(0), "");
    auto next = greetedClient();
    ASSERT_TRUE(next->send("valves 1 2 3\r\n"));
    EXPECT_EQ(next->readUntil("\r\n", kArrivalMs), "OK\r\n");
    // The count covers connections made so far, not those still open, so the rebooted one is
    // included.
    EXPECT_EQ(simulator.connectionCount(), 2);
}

// ---------------------------------------------------------------------------
// What it records

TEST_F(SimulatorTest, RecordsEveryByteExactlyAndRecognisesBareCommands) {
    Behaviour behaviour;
    behaviour.stream.silent = true;  // this test is about what comes in
    startWith(behaviour);
    auto client = greetedClient();
    // The length is given because the text begins with a zero byte, at which a plain C string
    // would end.
    const std::string binaryLine("\x00\xff\x05\r\n", 5);
    // Covers a line command, both bare commands, a command divided over two sends and a line of
    // binary bytes. The pieces "inp" and "ut 2" must be recorded as one command, "input 2".
    const std::vector<std::string> sends = {"valves 1 2 3\r\n", "start 1 4096 0 0", "stop", "inp",
                                            "ut 2\r\n",         binaryLine};
    std::string all;
    for (const std::string& bytes : sends) {
        ASSERT_TRUE(client->send(bytes));
        all += bytes;
        // One send at a time, so that the bare start is followed by a pause.
        ASSERT_TRUE(simulator.waitForReceived(all, kArrivalMs));
    }
    // waitForReceived vouches for the bytes alone. This second wait makes sure the last line has
    // also been recorded as a command before the list is compared.
    ASSERT_TRUE(simulator.waitForCommand(std::string("\x00\xff\x05", 3), kArrivalMs));
    EXPECT_EQ(simulator.received(), all);
    EXPECT_EQ(simulator.receivedPerConnection(), std::vector<std::string>{all});
    // Commands are recorded without their line ends, so the five binary bytes appear here as
    // three, while received() keeps all five.
    EXPECT_EQ(simulator.commands(), (std::vector<std::string>{"valves 1 2 3", "start 1 4096 0 0", "stop", "input 2",
                                                              std::string("\x00\xff\x05", 3)}));
}

TEST_F(SimulatorTest, ClearReceivedKeepsTheConnectionsInPlace) {
    auto client = greetedClient();
    ASSERT_TRUE(client->send("valves 1 2 3\r\n"));
    ASSERT_TRUE(simulator.waitForCommand("valves 1 2 3", kArrivalMs));
    simulator.clearReceived();
    EXPECT_EQ(simulator.received(), "");
    EXPECT_TRUE(simulator.commands().empty());
    EXPECT_EQ(simulator.connectionCount(), 1);
    ASSERT_TRUE(client->send("input 1\r\n"));
    ASSERT_TRUE(simulator.waitForReceived("input 1\r\n", kArrivalMs));
    // The open connection keeps its one entry, now holding only what came after the clearing. A
    // second entry, or the old valves line, would mean the clearing had disturbed the bookkeeping.
    EXPECT_EQ(simulator.receivedPerConnection(), std::vector<std::string>{"input 1\r\n"});
}

// No client connects in this test, so none of the three waits can succeed. Only the first is
// timed, and against a lower limit alone, because a busy machine may wake the thread late.
TEST_F(SimulatorTest, BoundedWaitsEndAtTheirLimit) {
    auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(simulator.waitForReceived("never sent", 200));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(200));
    EXPECT_FALSE(simulator.waitForConnections(1, 50));
    EXPECT_FALSE(simulator.waitForCommand("stop", 50));
}

// ---------------------------------------------------------------------------
// Connections

TEST_F(SimulatorTest, SequentialConnectionsAreEachGreetedAndRecordedApart) {
    std::vector<std::string> expected;
    // Each client is destroyed at the end of its round, so the entries compared below belong to
    // closed connections. Reading the OK first ensures the command was taken in before the
    // connection goes away.
    for (int i = 0; i < 3; ++i) {
        auto client = greetedClient();
        std::string command = "valves " + std::to_string(i) + " 0 0\r\n";
        ASSERT_TRUE(client->send(command));
        EXPECT_EQ(client->readUntil("\r\n", kArrivalMs), "OK\r\n");
        expected.push_back(command);
    }
    ASSERT_TRUE(simulator.waitForConnections(3, kArrivalMs));
    EXPECT_EQ(simulator.connectionCount(), 3);
    // The number in each command differs, "valves 0 0 0" then "valves 1 0 0", so entries that were
    // swapped or merged would show up.
    EXPECT_EQ(simulator.receivedPerConnection(), expected);
    EXPECT_EQ(simulator.received(), expected[0] + expected[1] + expected[2]);
}

TEST_F(SimulatorTest, ConcurrentConnectionsAreServedIndependently) {
    Behaviour behaviour;
    behaviour.inputValues[0] = 1;
    behaviour.inputValues[1] = 2;
    startWith(behaviour);
    auto first = greetedClient();
    auto second = greetedClient();
    // The later connection speaks first on purpose. Recordings must follow the order of
    // connecting, not of sending, so "input 1" still comes first in the comparison below.
    ASSERT_TRUE(second->send("input 2\r\n"));
    // Waits for "OK" with its line end, because a bare line end would already match after the
    // value line.
    EXPECT_EQ(second->readUntil("OK\r\n", kArrivalMs), "2\r\nOK\r\n");
    ASSERT_TRUE(first->send("input 1\r\n"));
    EXPECT_EQ(first->readUntil("OK\r\n", kArrivalMs), "1\r\nOK\r\n");
    EXPECT_EQ(simulator.receivedPerConnection(), (std::vector<std::string>{"input 1\r\n", "input 2\r\n"}));
}

TEST_F(SimulatorTest, StartFailsOnABusyPortAndSaysWhy) {
    InstrumentSimulator other;
    // The fixture's simulator holds this port. A failed start must leave a reason in startError
    // and the port at 0.
    EXPECT_FALSE(other.start("127.0.0.1", simulator.port()));
    EXPECT_NE(other.startError(), "");
    EXPECT_EQ(other.port(), 0);
    EXPECT_FALSE(other.start("not an address", 0));
    // Port 0 could always be given a free port, so this refusal comes from the simulator already
    // listening and not from the address.
    EXPECT_FALSE(simulator.start("127.0.0.1", 0)) << "a second start while listening";
}

TEST_F(SimulatorTest, RestartsOnTheSamePortAfterStop) {
    // Saved now because port() goes back to 0 once the simulator has stopped.
    const std::uint16_t port = simulator.port();
    auto client = greetedClient();
    simulator.stop();  // the simulator closes first: its side of the port lingers in TIME_WAIT
    EXPECT_TRUE(client->waitForClose(kArrivalMs));
    EXPECT_EQ(simulator.port(), 0);
    // Shows that the listener itself is gone, not just the client's connection.
    EXPECT_FALSE(RawLoopbackClient(port).connected());
    // Binding a port with connections in TIME_WAIT normally fails unless the listener asks for
    // address reuse, so a fixed port would otherwise be unusable for a while after each stop.
    ASSERT_TRUE(simulator.start("127.0.0.1", port)) << simulator.startError();
    auto next = greetedClient();
    // The count carries over a stop and a start: one client before, one after. The attempt made
    // while nothing was listening does not count.
    EXPECT_EQ(simulator.connectionCount(), 2);
}

// ---------------------------------------------------------------------------
// Stopping with clients connected

struct StopCase {
    const char* name;
    Behaviour behaviour;
    std::string sendAfterConnect;
};
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

Behaviour splitGreeting() {
    Behaviour b;
    b.greeting = Greeting::split;
    return b;
}

// Serves two tests that need a stream still running when they step in: a stop while the client
// reads nothing, and a client that vanishes in the middle.
Behaviour floodUntilStop() {
    Behaviour b;
    b.stream.framesPerStart = 0;
    b.stream.scanIntervalMs = 0;
    return b;
}

// Keeps a single frame under way for long enough that stop arrives inside it, between two of its
// bytes.
Behaviour slowByteByByteFrame() {
    Behaviour b;
    b.stream.chunking = kovrasim::FrameChunking::byteByByte;
    return b;
}

class StopTest : public SimulatorTest, public ::testing::WithParamInterface<StopCase> {};

// Each case holds the simulator in a different kind of waiting: for input, in a greeting pause, in
// a send that cannot proceed, or between bytes. stop must break off all of them.
TEST_P(StopTest, StopReturnsPromptlyAndClosesTheClient) {
    const StopCase& c = GetParam();
    startWith(c.behaviour);
    RawLoopbackClient client(simulator.port());
    ASSERT_TRUE(client.connected());
    // A client can be connected as soon as the system has queued it, before the simulator has
    // accepted it. Without this wait, stop might run with no connection to close.
    ASSERT_TRUE(simulator.waitForConnections(1, kArrivalMs));
    if (!c.sendAfterConnect.empty()) {
        ASSERT_TRUE(client.send(c.sendAfterConnect));
        ASSERT_TRUE(simulator.waitForReceived(c.sendAfterConnect, kArrivalMs));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the stream get going
    }
    // The client reads nothing, so a flood has filled every buffer by now.
    auto begin = std::chrono::steady_clock::now();
    simulator.stop();
    // Measures stop alone. A stop that waited for the client to read would hang in the flood case,
    // as nobody reads until it has returned.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    // The limit is wider than the one for stop, because bytes already sent may still lie in front
    // of the close.
    EXPECT_TRUE(client.waitForClose(5000));
}

INSTANTIATE_TEST_SUITE_P(Situations, StopTest,
                         ::testing::Values(StopCase{"idleClient", {}, ""},
                                           StopCase{"insideSplitGreetingPause", splitGreeting(), ""},
                                           StopCase{"clientNotReadingAFlood", floodUntilStop(), "start 1 16384 0 0"},
                                           StopCase{"slowFrameUnderWay", slowByteByByteFrame(), "start 1 16384 0 0"}),
                         kovratest::CaseName{});

// ---------------------------------------------------------------------------
// Resources

std::vector<int> openDescriptors() {
    std::vector<int> fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::stoi(entry.path().filename().string());
        if (fcntl(fd, F_GETFD) != -1) fds.push_back(fd);  // the iterator's own descriptor is gone by now
    }
    // Directory order is not specified, and the caller compares two of these lists directly.
    std::sort(fds.begin(), fds.end());
    return fds;
}

TEST(SimulatorDescriptorTest, DescriptorsAreCloseOnExecAndAllClosedByStop) {
    // Taken before anything is created, as the baseline for both the close-on-exec check and the
    // final comparison.
    const std::vector<int> before = openDescriptors();
    {
        InstrumentSimulator simulator;
        ASSERT_TRUE(simulator.start("127.0.0.1", 0));
        RawLoopbackClient first(simulator.port());
        {
            // This client leaves while the simulator runs on, so the final comparison also covers
            // a connection whose peer closed first. Reading its greeting makes sure it was really
            // served before it goes.
            RawLoopbackClient gone(simulator.port());
            ASSERT_EQ(gone.readUntil("\r\n", kArrivalMs), "ready\r\n");
        }
        ASSERT_EQ(first.readUntil("\r\n", kArrivalMs), "ready\r\n");
        ASSERT_TRUE(simulator.waitForConnections(2, kArrivalMs));
        // The listener and the served connection, like every descriptor here, must not
        // leak into a program that the host starts.
        for (int fd : openDescriptors()) {
            // Descriptors that were open earlier, such as standard output, belong to the
            // surroundings and may well lack the flag.
            if (std::find(before.begin(), before.end(), fd) != before.end()) continue;
            EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << fd;
        }
        simulator.stop();
    }
    // Compared after the inner block so that the clients' own sockets are closed too; inside it,
    // the one held by "first" would still be listed.
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(SimulatorTest, ClientThatVanishesMidFloodLeavesTheSimulatorServing) {
    startWith(floodUntilStop());
    {
        auto client = greetedClient();
        ASSERT_TRUE(client->send("start 1 16384 0 0"));
        // At least some stream data must have arrived, which proves the flood was running when the
        // client left.
        ASSERT_FALSE(client->readExactly(100000, kArrivalMs).empty());
    }  // closed with the flood under way: the next send fails (and must not raise SIGPIPE)
    // Gives the simulator time to run into the closed connection. By default SIGPIPE would end the
    // whole test process, not just this test.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto next = greetedClient();
    ASSERT_TRUE(next->send("valves 1 2 3\r\n"));
    // The flood behaviour is still set, but this connection has sent no start, so the first line
    // it reads is the reply and not stream data.
    EXPECT_EQ(next->readUntil("\r\n", kArrivalMs), "OK\r\n");
}

}  // namespace
