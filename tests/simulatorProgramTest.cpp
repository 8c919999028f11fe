// The kovraSimulator program: its command line, its exit codes, the "listening
// on HOST:PORT" line that scripts read, serving what its options say, and a clean
// stop on SIGINT and SIGTERM. The built program is found next to this test's
// build directory, at simulator/kovraSimulator.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "caseName.h"
#include "childProcess.h"
#include "commandLine.h"
#include "instrumentSimulator.h"
#include "rawLoopbackClient.h"

namespace {

using kovrasim::Greeting;
using kovrasim::ParsedCommandLine;
using kovrasim::ProgramOptions;
using kovrasim::Reply;
using kovratest::RawLoopbackClient;

constexpr int kExitMs = 5000;  // generous bound on a program that should end now

// Starts from the test binary's own path, so the result does not depend on the current directory:
// /b/tests/t gives /b/tests/../simulator/kovraSimulator. When the link cannot be read the result
// is empty, and the access check in SetUp then fails.
std::string programPath() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    // readlink writes no terminating null, so the string takes its length from n; reading the
    // array as a C string would run into bytes that were never set.
    std::string path(self, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/')) + "/../simulator/kovraSimulator";
}

// The program as a child process with its standard output and error on pipes.
// A launcher (a program and its arguments, the path of the simulator and its
// arguments following) runs in front of it when one is given.
class Program {
public:
    // The order of the argument list decides what is executed: the launcher's words if there are
    // any, then the simulator's path, then its own arguments. The outcome of the start is kept for
    // started(), because a constructor cannot use the ASSERT macros; a test has to check it before
    // anything else.
    explicit Program(const std::vector<std::string>& arguments, const std::vector<std::string>& launcher = {}) {
        kovratest::ChildLaunch launch;
        launch.arguments = launcher;
        launch.arguments.push_back(programPath());
        launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
        // The program gets no input from the terminal or pipe the tests run on.
        launch.input = kovratest::ChildStream::nullDevice;
        launch.output = kovratest::ChildStream::pipe;
        launch.errors = kovratest::ChildStream::pipe;
        started_ = child_.start(launch);
    }
    // One object stands for one child process, so two copies would both try to signal it and end
    // it.
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return started_; }
    void signal(int number) { child_.signal(number); }

    // One line of standard output (without its line feed), within timeoutMs.
    std::string readOutputLine(int timeoutMs) {
        // The deadline is fixed once, so a program that keeps sending bytes without a line feed
        // cannot push it back.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // A line may come in several pieces, or several lines in one read, so the buffer is
        // searched again after each short wait of at most 20 ms. The end of the stream leaves the
        // loop early, since nothing more can complete the line.
        while (outText_.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end)
            if (readSome(child_.output(), outText_, 20) == Read::ended) break;
        std::size_t lineFeed = outText_.find('\n');
        // Without a line feed the position is npos and substr takes all there is, so a timeout or
        // an early exit returns the unfinished text, perhaps empty.
        std::string line = outText_.substr(0, lineFeed);
        // The rest is kept for the next call: "a\nb" returns "a" and leaves "b". The case of no
        // line feed is split off because npos + 1 wraps to 0 and would erase nothing, and the same
        // text would be returned twice.
        outText_.erase(0, lineFeed == std::string::npos ? outText_.size() : lineFeed + 1);
        return line;
    }

    // The exit status once the program has ended within timeoutMs; -1 when it
    // is still running, -2 when a signal ended it. Its output is read on the way.
    int waitExit(int timeoutMs) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // Both pipes are emptied on each round before the status is asked for. A program that
            // fills a pipe blocks in its write, and would then never reach its exit.
            readSome(child_.output(), outText_, 0);
            readSome(child_.errors(), errText_, 0);
            if (const std::optional<int> status = child_.wait(0)) {
                // The last reads took at most one chunk from each pipe, and the program may have
                // written more just before it ended. The pipes are therefore read until they are
                // empty or closed, so a test sees the complete text.
                while (readSome(child_.output(), outText_, 0) == Read::some) {}
                while (readSome(child_.errors(), errText_, 0) == Read::some) {}
                // WEXITSTATUS means something only for a normal exit. The value -2 lies outside
                // the exit statuses 0 to 255, so a crash cannot pass for one of them.
                return WIFEXITED(*status) ? WEXITSTATUS(*status) : -2;
            }
            // Checked after the status, so a program that ended just at the deadline still counts
            // as ended, and a timeout of 0 still looks once.
            if (std::chrono::steady_clock::now() >= end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Lines already handed out by readOutputLine are gone from this text; what remains is what was
    // read after them.
    const std::string& output() const { return outText_; }
    // Standard error is collected by waitExit alone, so the text is complete once that has
    // returned an exit status.
    const std::string& errors() const { return errText_; }

private:
    // The difference between nothingYet and ended lets readOutputLine keep waiting for a slow
    // program but give up at once on one that has closed its output.
    enum class Read { some, nothingYet, ended };
    // Waits at most timeoutMs and then reads at most one chunk, so a caller that wants everything
    // has to repeat it.
    static Read readSome(int fd, std::string& into, int timeoutMs) {
        pollfd entry{fd, POLLIN, 0};
        // Also true when the other end has closed: poll then reports a hang-up although only
        // POLLIN was asked for, and the read below returns 0, which becomes ended. Without the
        // poll, the read would block on a silent program.
        if (poll(&entry, 1, timeoutMs) <= 0) return Read::nothingYet;
        char chunk[4096];
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return Read::ended;
        into.append(chunk, static_cast<std::size_t>(n));
        return Read::some;
    }

    kovratest::ChildProcess child_;  // kills the program if it still runs at the end
    bool started_ = false;
    std::string outText_;
    std::string errText_;
};

// The port of the "PREFIX:PORT" line that the program prints first, within
// kExitMs; 0 when it printed something else.
std::uint16_t announcedPort(Program& program, const std::string& prefix) {
    const std::string line = program.readOutputLine(kExitMs);
    // The prefix is checked first because the number is read from just behind it; in a shorter
    // line that position would lie past the end.
    if (!line.starts_with(prefix)) return 0;
    const int port = std::atoi(line.c_str() + prefix.size());
    // The range is checked before the value is narrowed to 16 bits, where 70000 would become 4464
    // and look like a real port. atoi gives 0 for text without digits, which is the failure value
    // as well.
    return port > 0 && port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a program that was not
        // built gives this one message and not a row of failed starts and timeouts.
        ASSERT_EQ(access(programPath().c_str(), X_OK), 0) << "build kovraSimulator first: " << programPath();
    }
};

// Help that was asked for goes to standard output with status 0 and leaves standard error empty,
// the reverse of a refused command line.
TEST_F(ProgramTest, HelpPrintsUsageAndExitsZero) {
    Program program({"--help"});
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.waitExit(kExitMs), 0);
    EXPECT_TRUE(program.output().starts_with("usage: kovraSimulator")) << program.output();
    EXPECT_NE(program.output().find("--greeting"), std::string::npos);
    EXPECT_EQ(program.errors(), "");
}

struct BadArguments {
    const char* name;
    std::vector<std::string> arguments;
};

// ProgramTest brings the check for the built program. WithParamInterface adds only the parameter;
// TestWithParam would bring in ::testing::Test a second time.
class BadArgumentTest : public ProgramTest, public ::testing::WithParamInterface<BadArguments> {};

TEST_P(BadArgumentTest, PrintsUsageToStandardErrorAndExitsTwo) {
    Program program(GetParam().arguments);
    ASSERT_TRUE(program.started());
    // Status 2 stands for a command line that was refused, apart from the 1 for a port that cannot
    // be opened, so a script can tell the two.
    EXPECT_EQ(program.waitExit(kExitMs), 2);
    EXPECT_NE(program.errors().find("usage: kovraSimulator"), std::string::npos) << program.errors();
    EXPECT_EQ(program.output(), "") << "a refused command line must not listen";
}

// Each row has one thing wrong, so a failure points at one check of the parser. Limits are tried
// from outside: inputs are numbered 1 to 16, so 17 is refused, and 70000 does not fit a 16-bit
// port. Even localhost is refused, since the host has to be given as a numeric address.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BadArgumentTest,
    ::testing::Values(
        BadArguments{"unknownOption", {"--bogus"}}, BadArguments{"strayArgument", {"extra"}},
        BadArguments{"portWithoutValue", {"--port"}}, BadArguments{"portAbove65535", {"--port", "70000"}},
        BadArguments{"portWithLetters", {"--port", "12ab"}}, BadArguments{"negativePort", {"--port", "-1"}},
        BadArguments{"controlPortAbove65535", {"--control-port", "70000"}},
        BadArguments{"unknownGreeting", {"--greeting", "loud"}}, BadArguments{"unknownReply", {"--reply", "maybe"}},
        BadArguments{"inputSeventeen", {"--input", "17=1"}}, BadArguments{"inputWithoutValue", {"--input", "3"}},
        BadArguments{"negativeInputValue", {"--input", "1=-5"}}, BadArguments{"unknownChunking", {"--chunking", "odd"}},
        BadArguments{"valueOnAFlag", {"--silent=yes"}}, BadArguments{"unknownSample", {"--sample", "water"}},
        BadArguments{"sampleWithoutName", {"--sample"}},
        // Listening outside loopback only on request.
        BadArguments{"hostOutsideLoopback", {"--host", "10.1.2.3"}},
        BadArguments{"hostOnEveryInterface", {"--host", "0.0.0.0"}},
        BadArguments{"hostByName", {"--host", "localhost"}}),
    kovratest::CaseName{});

TEST_F(ProgramTest, NonLoopbackRefusalSaysHowToMeanIt) {
    Program program({"--host", "0.0.0.0"});
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.waitExit(kExitMs), 2);
    // The message has to name the option that lifts the refusal; that the option then works is
    // covered by the parse case anyHostWhenAllowed.
    EXPECT_NE(program.errors().find("--allow-any-host"), std::string::npos) << program.errors();
}

TEST_F(ProgramTest, BusyPortExitsOneWithTheReason) {
    // The port is held by a simulator inside the test process. Port 0 lets the system pick a free
    // one, and holder keeps it until the test returns, so the program is bound to find it taken.
    kovrasim::InstrumentSimulator holder;
    ASSERT_TRUE(holder.start("127.0.0.1", 0));
    Program program({"--port", std::to_string(holder.port())});
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.waitExit(kExitMs), 1);
    EXPECT_NE(program.errors().find("cannot listen"), std::string::npos) << program.errors();
}

TEST_F(ProgramTest, ControlPortServesSimulatorsUntilTheSignal) {
    Program program({"--control-port", "0", "--greeting", "wrong"});
    ASSERT_TRUE(program.started());
    // With port 0 the number is known only from this line, so it has to be read before anything
    // can connect.
    const std::uint16_t port = announcedPort(program, "control listening on 127.0.0.1:");
    ASSERT_NE(port, 0) << program.output() << program.errors();
    RawLoopbackClient control(port);
    ASSERT_TRUE(control.connected());
    // The control connection speaks in lines: "start HOST PORT" is answered by "ok PORT", here
    // with a port the system chose.
    ASSERT_TRUE(control.send("start 127.0.0.1 0\n"));
    const std::string started = control.readUntil("\n", kExitMs);
    ASSERT_TRUE(started.starts_with("ok ")) << started;

    // The simulator made for the connection has the command line's behaviour.
    RawLoopbackClient instrument(static_cast<std::uint16_t>(std::stoi(started.substr(3))));
    EXPECT_EQ(instrument.readUntil("\r\n", kExitMs), "hello v0.9\r\n");

    // Sent while both connections are open: the signal has to end the control connection and the
    // simulator that was started through it, and still lead to exit status 0.
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitExit(kExitMs), 0) << program.errors();
    EXPECT_TRUE(control.waitForClose(kExitMs));
    EXPECT_TRUE(instrument.waitForClose(kExitMs));
}

struct ServeCase {
    const char* name;
    std::vector<std::string> arguments;
    // Used twice: it must appear in the announced line, and it is the address the client connects
    // to.
    const char* host;
    std::string greeting;
    // Sent exactly as written, so a case decides itself whether the command has a line end.
    std::string command;
    // Its length also sets how much is read, so it may be just the beginning of what the program
    // sends.
    std::string reply;
    int stopSignal;
};
// gtest finds this overload by argument type and prints the name; without it a failing case would
// be shown as a dump of the object's bytes.
void PrintTo(const ServeCase& c, std::ostream* out) { *out << c.name; }

class ServeTest : public ProgramTest, public ::testing::WithParamInterface<ServeCase> {};

TEST_P(ServeTest, ListensServesAndStopsCleanlyOnSignal) {
    const ServeCase& c = GetParam();
    std::vector<std::string> arguments = c.arguments;
    // Added last, which also shows that a list of inputs such as "2=99", "5=7" ends where the next
    // option begins.
    arguments.insert(arguments.end(), {"--port", "0"});
    Program program(arguments);
    ASSERT_TRUE(program.started());
    std::string line = program.readOutputLine(kExitMs);
    const std::string prefix = std::string("listening on ") + c.host + ":";
    // Has to be fatal, because substr throws when the line is shorter than the prefix.
    ASSERT_TRUE(line.starts_with(prefix)) << line << program.errors();
    int port = std::stoi(line.substr(prefix.size()));
    ASSERT_GT(port, 0);
    ASSERT_LE(port, 65535);

    RawLoopbackClient client(static_cast<std::uint16_t>(port), c.host);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.readUntil("\r\n", kExitMs), c.greeting);
    ASSERT_TRUE(client.send(c.command));
    // Compares a fixed number of bytes. In the data stream case it stops right before the
    // timestamp, which differs from run to run.
    EXPECT_EQ(client.readExactly(c.reply.size(), kExitMs), c.reply);

    // Stops with the client still connected.
    program.signal(c.stopSignal);
    EXPECT_EQ(program.waitExit(kExitMs), 0) << program.errors();
    EXPECT_TRUE(client.waitForClose(kExitMs));
}

// The first case puts two inputs behind one --input; in "--input=2=99" the name ends at the first
// equals sign and "2=99" is the value. The data stream case gives its length, 5 + 8 + 8 = 21
// bytes, because the literal contains null bytes and would otherwise be cut at the first one. One
// point gives 16 bytes of payload: two channels, two halves, four bytes each.
INSTANTIATE_TEST_SUITE_P(
    Options, ServeTest,
    ::testing::Values(ServeCase{"prefixedGreetingAndInputs",
                                {"--greeting", "prefixed", "--input", "2=99", "5=7"},
                                "127.0.0.1",
                                "Kovra FTIR fw 2.1 ready\r\n",
                                "input 5\r\n",
                                "7\r\nOK\r\n",
                                SIGTERM},
                      ServeCase{"okAndErrorOnSigint",
                                {"--reply", "ok-and-error", "--input=2=99"},
                                "127.0.0.1",
                                "ready\r\n",
                                "input 2\r\n",
                                "99\r\nERROR OK\r\n",
                                SIGINT},
                      ServeCase{"otherLoopbackAddress",
                                {"--host", "127.0.0.2", "--reply", "error"},
                                "127.0.0.2",
                                "ready\r\n",
                                "valves 1 2 3\r\n",
                                "ERROR\r\n",
                                SIGTERM},
                      ServeCase{"dataStreamOptions",
                                {"--scan-interval", "0", "--frames-per-start", "2", "--chunking", "whole-frame"},
                                "127.0.0.1",
                                "ready\r\n",
                                "start 1 1 0 0",
                                // The notifier and the head of the first frame: counter 1, 16 bytes of payload.
                                std::string("s_1\r\n"
                                            "\x05\x05\x05\x05\x0A\x0A\x0A\x0A"
                                            "\x00\x00\x00\x01\x00\x00\x00\x10",
                                            21),
                                SIGTERM}),
    kovratest::CaseName{});

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces a sanitizer through these macros, Clang through __has_feature.
#define KOVRA_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// The features are tested in an #if of their own: a preprocessor that lacks __has_feature cannot
// parse the call, even behind a check that it is defined.
#define KOVRA_UNDER_SANITIZER 1
#endif
#endif

// A start may ask for up to 2^31 - 1 scans: the notifiers go out as they are
// due, none is held in memory ahead of its time, and "stop" ends them. The
// program runs with its address space held to 2 GiB, so one that plans them
// all ahead fails at once instead of taking the machine's memory.
TEST_F(ProgramTest, TheLargestScanCountStreamsNotifiersAsTheyAreDue) {
#ifdef KOVRA_UNDER_SANITIZER
    // A sanitizer reserves terabytes of address space: no limit then.
    const std::vector<std::string> launcher;
#else
    // ulimit counts in KiB: 2097152 * 1024 bytes are 2 GiB. With -c the first word after the
    // script becomes $0, here the simulator's path, and the others become $@. exec replaces the
    // shell, so the signals and the exit status belong to the simulator itself. If the limit
    // cannot be set, && keeps the program from running without it.
    const std::vector<std::string> launcher{"/bin/sh", "-c", "ulimit -v 2097152 && exec \"$0\" \"$@\""};
#endif
    // An interval of 0 takes out the pauses, so that thousands of notifiers arrive within the time
    // limit.
    Program program({"--port", "0", "--scan-interval", "0"}, launcher);
    ASSERT_TRUE(program.started());
    const std::uint16_t port = announcedPort(program, "listening on 127.0.0.1:");
    ASSERT_NE(port, 0) << program.output() << program.errors();
    RawLoopbackClient client(port);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.readUntil("\r\n", kExitMs), "ready\r\n");

    ASSERT_TRUE(client.send("start 2147483647 256 0 0"));
    EXPECT_EQ(client.readUntil("\r\n", kExitMs), "s_1\r\n") << program.errors();
    const std::string later = client.readUntil("s_2000\r\n", kExitMs);
    // Checking two neighbours at the end shows that the numbers still follow one another after
    // many sends.
    EXPECT_TRUE(later.ends_with("s_1999\r\ns_2000\r\n")) << later.substr(0, 200) << program.errors();
    ASSERT_TRUE(client.send("stop\r\n"));
    // It still serves: a command after the stop is answered.
    ASSERT_TRUE(client.send("valves 1 2 3\r\n"));
    // Notifiers already on their way when "stop" arrived come before the answer, so only the end
    // of the text is compared.
    const std::string rest = client.readUntil("OK\r\n", kExitMs);
    EXPECT_TRUE(rest.ends_with("OK\r\n")) << rest.substr(0, 200) << program.errors();
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitExit(kExitMs), 0) << program.errors();
}

// ---------------------------------------------------------------------------
// The command line itself, without a process

struct ParseCase {
    const char* name;
    std::vector<std::string> arguments;
    // Makes its own EXPECT calls on the parsed options, so each case looks just at the fields it
    // is about.
    std::function<void(const ProgramOptions&)> check;
};
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class CommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineTest, OptionsReachTheBehaviour) {
    ParsedCommandLine parsed = kovrasim::parseCommandLine(GetParam().arguments);
    // Fatal, because the options of a refused command line or a help request are not worth
    // checking.
    ASSERT_EQ(parsed.action, ParsedCommandLine::Action::run) << parsed.error;
    GetParam().check(parsed.options);
}

// Where an option is repeated the last one holds: 4443 and then 4444 gives 4444. The inputs are
// the exception and add up.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTest,
    ::testing::Values(
        ParseCase{"defaults",
                  {},
                  [](const ProgramOptions& o) {
                      EXPECT_EQ(o.host, "127.0.0.1");
                      EXPECT_EQ(o.port, 0);
                      EXPECT_FALSE(o.controlPort.has_value());
                      EXPECT_EQ(o.behaviour.greeting, Greeting::ready);
                      EXPECT_EQ(o.behaviour.reply, Reply::ok);
                      // All sixteen inputs exist from the start and read 0 until set.
                      EXPECT_EQ(o.behaviour.inputValues, std::vector<unsigned>(16, 0));
                  }},
        ParseCase{"portBothForms",
                  {"--port", "4443", "--port=4444"},
                  [](const ProgramOptions& o) { EXPECT_EQ(o.port, 4444); }},
        ParseCase{"controlPort",
                  {"--control-port", "0"},
                  [](const ProgramOptions& o) { EXPECT_EQ(o.controlPort, std::optional<std::uint16_t>(0)); }},
        ParseCase{"greetingSplit",
                  {"--greeting", "split"},
                  [](const ProgramOptions& o) { EXPECT_EQ(o.behaviour.greeting, Greeting::split); }},
        ParseCase{"greetingNone",
                  {"--greeting=none"},
                  [](const ProgramOptions& o) { EXPECT_EQ(o.behaviour.greeting, Greeting::none); }},
        ParseCase{"replyNone",
                  {"--reply", "none"},
                  [](const ProgramOptions& o) { EXPECT_EQ(o.behaviour.reply, Reply::none); }},
        ParseCase{"inputsRepeatedAndListed",
                  {"--input", "1=5", "16=4294967295", "--input", "3=7"},
                  [](const ProgramOptions& o) {
                      // Inputs are numbered from 1 on the command line and from 0 in the vector,
                      // so 16 lands at index 15. Its value, 4294967295, is the largest that 32
                      // bits hold.
                      EXPECT_EQ(o.behaviour.inputValues[0], 5u);
                      EXPECT_EQ(o.behaviour.inputValues[2], 7u);
                      EXPECT_EQ(o.behaviour.inputValues[15], 4294967295u);
                  }},
        ParseCase{"anyHostWhenAllowed",
                  {"--allow-any-host", "--host", "0.0.0.0"},
                  [](const ProgramOptions& o) {
                      EXPECT_EQ(o.host, "0.0.0.0");
                      EXPECT_TRUE(o.allowAnyHost);
                  }},
        ParseCase{"streamAndFaults",
                  {"--scan-interval", "50", "--burst-index", "300", "--frames-per-start", "0", "--chunking",
                   "byte-by-byte", "--silent", "--close-mid-frame", "--bad-header", "--garbage", "12",
                   "--oversized-frame", "600000"},
                  [](const ProgramOptions& o) {
                      const kovrasim::StreamBehaviour& s = o.behaviour.stream;
                      EXPECT_EQ(s.scanIntervalMs, 50);
                      EXPECT_EQ(s.burstIndex, 300);
                      // Zero is accepted and means that a start goes on sending frames without
                      // end, not that it sends none.
                      EXPECT_EQ(s.framesPerStart, 0);
                      EXPECT_EQ(s.chunking, kovrasim::FrameChunking::byteByByte);
                      EXPECT_TRUE(s.silent);
                      EXPECT_TRUE(s.closeMidFrame);
                      EXPECT_TRUE(s.badHeaderBeforeFrame);
                      EXPECT_EQ(s.garbageBeforeFrame, 12u);
                      // More than the 524288 bytes of payload in the largest regular frame.
                      EXPECT_EQ(s.oversizedFrameBytes, 600000);
                  }},
        ParseCase{"sample",
                  {"--sample", "polystyrene"},
                  [](const ProgramOptions& o) { EXPECT_EQ(o.behaviour.stream.sample, kovrasim::Sample::polystyrene); }},
        ParseCase{"noSampleByDefault",
                  {"--sample=background", "--sample", "none"},
                  [](const ProgramOptions& o) { EXPECT_EQ(o.behaviour.stream.sample, kovrasim::Sample::none); }},
        ParseCase{"connectionFaults",
                  {"--reset-mid-frame", "--close-after-frames", "3", "--stall-before-frame=21000"},
                  [](const ProgramOptions& o) {
                      const kovrasim::StreamBehaviour& s = o.behaviour.stream;
                      EXPECT_TRUE(s.resetMidFrame);
                      EXPECT_EQ(s.closeAfterFrames, 3);
                      EXPECT_EQ(s.stallBeforeFrameMs, 21000);
                  }}),
    kovratest::CaseName{});

// The cases above run under the suite name Options/CommandLineTest, so a plain TEST can use the
// bare name beside them.
TEST(CommandLineTest, HelpWinsAndEveryRefusalSaysWhy) {
    EXPECT_EQ(kovrasim::parseCommandLine({"--help"}).action, ParsedCommandLine::Action::help);
    ParsedCommandLine refused = kovrasim::parseCommandLine({"--port", "99999"});
    EXPECT_EQ(refused.action, ParsedCommandLine::Action::refuse);
    // The error must name the option at fault, so that the user can find it in a long command
    // line.
    EXPECT_NE(refused.error.find("--port"), std::string::npos) << refused.error;
}

}  // namespace
