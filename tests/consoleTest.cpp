// The console tool, run as the program it is against the simulator: its texts
// and exit codes, keys from a pipe, from a pseudo-terminal and with a tracer
// attached, the terminal modes it leaves behind, and the SPC file of a run.
// Standard output carries the tool's fixed texts that scripts parse; what it
// says beyond them goes to standard error, which pipes are read apart.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "caseName.h"
#include "childProcess.h"
#include "instrumentSimulator.h"
#include "kovraDataStreamer.h"
#include "platformExpectations.h"
#include "spcFile.h"
#include "streamerFixture.h"

#ifndef KOVRA_CONSOLE_PATH
#error "KOVRA_CONSOLE_PATH must name the built kovraConsole"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int toolMs = 20000;  // bounds every wait on the tool; a run needs well under a second
const std::string promptEnd = "After data collection begins, press ESC to stop\n";
const std::string progressText = "retrieved interferogram number ";
const std::string escape = "\x1b";

// ---------------------------------------------------------------------------
// The tool as a child process.

enum class Input {
    pipe,        // standard input and output are pipes
    terminal,    // both are a pseudo-terminal
    tracedPipe,  // pipes, and this process traces the tool like a debugger
};

struct Launch {
    Launch(std::vector<std::string> toolArguments, Input toolInput = Input::pipe,
           std::vector<std::string> environmentChanges = {})
        : arguments(std::move(toolArguments)), input(toolInput), environment(std::move(environmentChanges)) {}

    std::vector<std::string> arguments;  // after the program name
    Input input;
    std::vector<std::string> environment;  // "NAME=value" entries that replace or add to ours
};

class ToolProcess {
public:
    explicit ToolProcess(const Launch& launch);
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    bool running() {
        pump();
        return child_.running() && !status_;
    }
    pid_t pid() const { return pid_; }
    // The terminal side of the pseudo-terminal (Input::terminal), else -1.
    int terminal() const { return terminal_; }

    void send(const std::string& bytes);
    void closeInput();
    std::string output() const;
    // Standard error of a tool on pipes, once it has ended (on a terminal it
    // is part of output()).
    std::string errors() const;
    // Waits until the output satisfies done, or the tool has ended and all its
    // output is in; true when done.
    bool waitForOutput(const std::function<bool(const std::string&)>& done, int timeoutMs = toolMs);
    bool waitForText(const std::string& text, int timeoutMs = toolMs);
    // Waits until the tool has ended and its output is in; "exit N", "signal N",
    // or "still running" (it is then killed).
    std::string waitForEnd(int timeoutMs = toolMs);

private:
    void pump();
    void readOutput();
    void awaitLastOutput();

    kovratest::ChildProcess child_;
    pid_t pid_ = -1;
    int outputFd_ = -1;
    int errorsFd_ = -1;
    int terminal_ = -1;
    std::optional<int> status_;
    mutable std::mutex mutex_;
    std::string output_;
    std::string errors_;
    std::atomic<bool> stopReading_{false};
    std::atomic<bool> outputEnded_{false};
    std::thread reader_;
};

ToolProcess::ToolProcess(const Launch& launch) {
    kovratest::ChildLaunch child;
    child.arguments = {KOVRA_CONSOLE_PATH};
    child.arguments.insert(child.arguments.end(), launch.arguments.begin(), launch.arguments.end());
    child.environment = launch.environment;
    child.pseudoTerminal = launch.input == Input::terminal;
    child.traced = launch.input == Input::tracedPipe;
    child.input = child.output = child.errors = kovratest::ChildStream::pipe;
    if (!child_.start(child)) return;
    pid_ = child_.pid();
    outputFd_ = child_.output();
    errorsFd_ = child_.errors();
    terminal_ = child_.terminal();  // kept open here, to look at its modes
    reader_ = std::thread([this] { readOutput(); });
}

ToolProcess::~ToolProcess() {
    if (running()) child_.stop(SIGKILL, 5000);
    stopReading_ = true;
    if (reader_.joinable()) reader_.join();
}

void ToolProcess::send(const std::string& bytes) {
    ASSERT_GE(child_.input(), 0);
    ASSERT_EQ(::write(child_.input(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

void ToolProcess::closeInput() { child_.closeInput(); }

std::string ToolProcess::output() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
}

std::string ToolProcess::errors() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
}

// Collects the reaped status (a traced tool is let go on at every stop, as
// under a debugger).
void ToolProcess::pump() {
    if (status_) return;
    status_ = child_.wait(0);
}

// Both streams of a tool on pipes are read as they come, so that neither
// pipe fills up and stalls the tool; the output has ended with the end of
// standard output (a tool never closes standard error before it).
void ToolProcess::readOutput() {
    int errorsFd = errorsFd_;
    while (!stopReading_) {
        pollfd readable[2] = {{outputFd_, POLLIN, 0}, {errorsFd, POLLIN, 0}};
        if (::poll(readable, errorsFd >= 0 ? 2 : 1, 20) <= 0) continue;
        char bytes[4096];
        if (errorsFd >= 0 && readable[1].revents != 0) {
            const ssize_t got = ::read(errorsFd, bytes, sizeof bytes);
            if (got > 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                errors_.append(bytes, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                errorsFd = -1;
            }
        }
        if (readable[0].revents == 0) continue;
        const ssize_t got = ::read(outputFd_, bytes, sizeof bytes);
        if (got > 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            output_.append(bytes, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;  // end of the pipe
        }
    }
    // What is left of standard error is in the pipe already; a tool that is
    // still running (the output was abandoned) is not waited for long.
    while (errorsFd >= 0) {
        pollfd readable{errorsFd, POLLIN, 0};
        if (::poll(&readable, 1, 1000) <= 0) break;
        char bytes[4096];
        const ssize_t got = ::read(errorsFd, bytes, sizeof bytes);
        if (got <= 0 && !(got < 0 && errno == EINTR)) break;
        if (got > 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            errors_.append(bytes, static_cast<std::size_t>(got));
        }
    }
    outputEnded_ = true;
}

// A pipe ends when the tool has gone; this side keeps the terminal open, so
// there the output is in once nothing has arrived for a while.
void ToolProcess::awaitLastOutput() {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    std::size_t seen = output().size();
    auto quietSince = Clock::now();
    while (!outputEnded_ && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::size_t now = output().size();
        if (now != seen) {
            seen = now;
            quietSince = Clock::now();
        } else if (terminal_ >= 0 && Clock::now() - quietSince > std::chrono::milliseconds(200)) {
            return;
        }
    }
}

bool ToolProcess::waitForOutput(const std::function<bool(const std::string&)>& done, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        if (done(output())) return true;
        if (!running()) {
            awaitLastOutput();
            return done(output());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done(output());
}

bool ToolProcess::waitForText(const std::string& text, int timeoutMs) {
    return waitForOutput([&](const std::string& out) { return out.find(text) != std::string::npos; }, timeoutMs);
}

std::string ToolProcess::waitForEnd(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (running() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (running()) return "still running";
    awaitLastOutput();
    if (WIFEXITED(*status_)) return "exit " + std::to_string(WEXITSTATUS(*status_));
    if (WIFSIGNALED(*status_)) return "signal " + std::to_string(WTERMSIG(*status_));
    return "status " + std::to_string(*status_);
}

// The end of a tool's output, for a failure message: a tool that spins can
// write a great deal.
std::string lastOf(const std::string& out) {
    constexpr std::size_t shown = 2000;
    return out.size() <= shown ? out : "..." + out.substr(out.size() - shown);
}

std::string exitWith(int code) { return "exit " + std::to_string(code); }
std::string killedBy(int signalNumber) { return "signal " + std::to_string(signalNumber); }

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// How the progress lines look: on a terminal each overwrites the one before
// (80 backspaces, then the text without a line end); into a pipe each is a
// line of its own.
enum class Progress { inPlace, lines };

// The interferogram numbers of the progress lines in text, which must be
// nothing but progress lines "retrieved interferogram number %06d timestamp
// %u" of the given form. nullopt when it is not.
std::optional<std::vector<int>> progressNumbers(const std::string& text, Progress form) {
    const std::string back = form == Progress::inPlace ? std::string(80, '\b') : std::string();
    const std::string lineEnd = form == Progress::lines ? "\n" : "";
    const std::string middle = " timestamp ";
    std::vector<int> numbers;
    std::size_t at = 0;
    auto digitsAt = [&](std::size_t from) {
        std::size_t end = from;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        return end - from;
    };
    while (at < text.size()) {
        if (text.compare(at, back.size(), back) != 0) return std::nullopt;
        at += back.size();
        if (text.compare(at, progressText.size(), progressText) != 0) return std::nullopt;
        at += progressText.size();
        if (digitsAt(at) != 6) return std::nullopt;
        numbers.push_back(std::stoi(text.substr(at, 6)));
        at += 6;
        if (text.compare(at, middle.size(), middle) != 0) return std::nullopt;
        at += middle.size();
        const std::size_t stampDigits = digitsAt(at);
        if (stampDigits == 0) return std::nullopt;
        at += stampDigits;
        if (text.compare(at, lineEnd.size(), lineEnd) != 0) return std::nullopt;
        at += lineEnd.size();
    }
    return numbers;
}

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

termios modesOf(int terminal) {
    termios modes{};
    EXPECT_EQ(::tcgetattr(terminal, &modes), 0);
    return modes;
}

// Waits until the tool has put its terminal into key mode (no echo, no lines).
bool waitForKeyMode(int terminal) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(toolMs);
    while (Clock::now() < deadline) {
        if ((modesOf(terminal).c_lflag & (ECHO | ICANON)) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// ---------------------------------------------------------------------------

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);  // a key sent to a tool that has ended fails the write, not the test
        ASSERT_TRUE(simulator.start("127.0.0.1", 0)) << simulator.startError();
        static int serial = 0;
        directory = std::filesystem::temp_directory_path() /
                    ("kovraConsole" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        std::filesystem::create_directories(directory);
    }
    void TearDown() override {
        simulator.stop();
        std::filesystem::remove_all(directory);
    }

    std::vector<std::string> startCommands() const {
        std::vector<std::string> starts;
        for (const std::string& command : simulator.commands()) {
            if (command.rfind("start ", 0) == 0) starts.push_back(command);
        }
        return starts;
    }
    // Until the acquisition's own "start" (the one after the calibration's) arrived.
    bool waitForAcquisitionStart() {
        const auto deadline = Clock::now() + std::chrono::milliseconds(toolMs);
        while (Clock::now() < deadline) {
            if (startCommands().size() >= 2) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    kovrasim::InstrumentSimulator simulator;
    std::filesystem::path directory;
};

// ---------------------------------------------------------------------------
// The command line.

const std::string usageText =
    "Command Line arguments: ipAddress points scans gain filename\n"
    "Everything is required except filename.\n"
    "Data will only be saved to disk if a filename is specified.\n"
    "\tipAddress: the IP Address of the instrument in dotted tuple form: '192.168.1.50'\n"
    "\tpoints: from 512 to 32768. Default is 16384\n"
    "\tscans: number of scans to coadd for each interferogram. Default is 1\n"
    "\tgain: 0, 1, 2, or 3. Default is 0\n"
    "\tfilename [optional] : interferograms will be streamed into a .spc-format multifile\n";

class TooFewArgumentsTest : public ConsoleTest, public ::testing::WithParamInterface<int> {};

TEST_P(TooFewArgumentsTest, PrintTheEightUsageLinesAndExit1) {
    const std::vector<std::string> all{simulator.address(), "1024", "1"};
    ToolProcess tool({{all.begin(), all.begin() + GetParam()}});
    EXPECT_EQ(tool.waitForEnd(), exitWith(1));
    EXPECT_EQ(tool.output(), usageText);
    EXPECT_EQ(simulator.connectionCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(ArgumentCounts, TooFewArgumentsTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& row) {
                             return std::to_string(row.param) + "_arguments";
                         });

struct RefusedCase {
    const char* name;
    std::vector<std::string> arguments;  // "@" stands for the simulator's address
    std::string errors;                  // why, on standard error
    std::string output = "";             // standard output
    std::vector<std::string> environment = {"LC_ALL=C.UTF-8"};
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedArgumentTest : public ConsoleTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedArgumentTest, SaysWhyAndExits1WithoutConnecting) {
    std::vector<std::string> arguments = GetParam().arguments;
    for (std::string& argument : arguments) {
        if (argument == "@") argument = simulator.address();
    }
    ToolProcess tool({arguments, Input::pipe, GetParam().environment});
    EXPECT_EQ(tool.waitForEnd(), exitWith(1));
    EXPECT_EQ(tool.output(), GetParam().output);
    EXPECT_EQ(tool.errors(), GetParam().errors);
    EXPECT_EQ(simulator.connectionCount(), 0);
}

std::string notANumber(const std::string& name, const std::string& text) {
    return "kovraConsole: " + name + " must be a whole decimal number, not \"" + text + "\"\n";
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedArgumentTest,
    ::testing::Values(
        RefusedCase{"AddressOf32Characters",
                    {"127.0.0.1:" + std::string(22, '0'), "1024", "1"},
                    "The IP Address is too long: 32 characters, at most 31\n"},
        RefusedCase{"AddressOf300Characters",
                    {std::string(300, '1'), "1024", "1"},
                    "The IP Address is too long: 300 characters, at most 31\n"},
        RefusedCase{"FileNameOf520Bytes",
                    {"@", "1024", "1", "0", "/tmp/" + std::string(515, 'f')},
                    "The filename is too long: 520 bytes, at most 519\n"},
        RefusedCase{"FileNameNotUtf8",
                    {"@", "1024", "1", "0", "/tmp/caf\xff.spc"},
                    "The filename is not valid text in the current locale\n"},
        RefusedCase{"PointsAboveTheBuffer", {"@", "40000", "1"}, "points must be at most 32768, not 40000\n"},
        RefusedCase{"PointsJustAboveTheBuffer", {"@", "32769", "1"}, "points must be at most 32768, not 32769\n"},
        // A number that is not one would run with 0 in its place: the file
        // name in the gain's place would acquire and save nothing.
        RefusedCase{"FileNameInThePlaceOfTheGain",
                    {"@", "1024", "1", "run.spc"},
                    notANumber("gain", "run.spc"),
                    usageText},
        RefusedCase{"PointsNotANumber", {"@", "many", "1"}, notANumber("points", "many"), usageText},
        RefusedCase{"PointsWithTrailingText", {"@", "1024x", "1"}, notANumber("points", "1024x"), usageText},
        RefusedCase{"ScansEmpty", {"@", "1024", ""}, notANumber("scans", ""), usageText},
        RefusedCase{"ScansOnlyASign", {"@", "1024", "-"}, notANumber("scans", "-"), usageText},
        RefusedCase{"GainWithABlank", {"@", "1024", "1", " 1"}, notANumber("gain", " 1"), usageText}),
    kovratest::CaseName{});

TEST_F(ConsoleTest, TheLongestAddressAndFileNameAreTakenWhole) {
    const std::string port = std::to_string(simulator.port());
    const std::string address = "127.0.0.1:" + std::string(21 - port.size(), '0') + port;  // 31 characters
    std::string name = directory.string() + "/";
    name += std::string(519 - name.size(), 'n');
    ASSERT_EQ(address.size(), 31u);
    ASSERT_EQ(name.size(), 519u);

    ToolProcess tool({{address, "1024", "1", "0", name}});
    ASSERT_TRUE(tool.waitForText(promptEnd));
    tool.send(escape);
    EXPECT_EQ(tool.waitForEnd(), exitWith(1));
    EXPECT_NE(tool.output().find("Collecting data from Kovra FTIR at IP Address " + address + "\n"), std::string::npos)
        << lastOf(tool.output());
    EXPECT_NE(tool.output().find("Data will be saved to " + name + "\n"), std::string::npos) << lastOf(tool.output());
}

// --help and -h: the usage text, then the address with a port, the keys and
// the options, on standard output; nothing is connected.
class HelpTest : public ConsoleTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(HelpTest, PrintsTheUsageTextThePortFormAndTheKeysAndExits0) {
    ToolProcess tool({{GetParam()}});
    EXPECT_EQ(tool.waitForEnd(), exitWith(0));
    const std::string out = tool.output();
    ASSERT_TRUE(out.starts_with(usageText)) << out;
    EXPECT_NE(out.find("'a.b.c.d:port'"), std::string::npos) << out;
    EXPECT_NE(out.find("ESC stops it"), std::string::npos) << out;
    EXPECT_EQ(tool.errors(), "");
    EXPECT_EQ(simulator.connectionCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Options, HelpTest, ::testing::Values("--help", "-h"),
                         [](const ::testing::TestParamInfo<std::string>& row) {
                             return row.param == "-h" ? std::string("short") : std::string("long");
                         });

TEST_F(ConsoleTest, VersionNamesTheToolsAndTheLoadedLibrarysVersion) {
    ToolProcess tool({{"--version"}});
    EXPECT_EQ(tool.waitForEnd(), exitWith(0));
    const std::string version = std::to_string(KOVRA_VERSION_MAJOR) + "." + std::to_string(KOVRA_VERSION_MINOR) + "." +
                                std::to_string(KOVRA_VERSION_PATCH);
    EXPECT_EQ(tool.output(), "kovraConsole " + version + " (library " + version + ")\n");
    EXPECT_EQ(simulator.connectionCount(), 0);
}

// ---------------------------------------------------------------------------
// Library failures: the message keeps the code, the exit status its low byte,
// and the library's text for the code follows on standard error.

const std::string closedText = "kovraConsole: WIL_EOF Socket has been closed.\n";

TEST_F(ConsoleTest, ARefusedConnectionExitsWithTheCodesLowByte) {
    const std::string address = kovratest::refusedLoopbackAddress();
    ToolProcess tool({{address, "1024", "1"}});
    EXPECT_EQ(tool.waitForEnd(), exitWith(42829 & 0xff));
    EXPECT_EQ(tool.output(), "Collecting data from Kovra FTIR at IP Address " + address +
                                 "\nCould not connect to the instrument. Return code= 42829\n");
    EXPECT_EQ(tool.errors(),
              "kovraConsole: winerror 10061 " + kovratest::expectedWinsockText(10061, ECONNREFUSED) + "\n");
}

TEST_F(ConsoleTest, AnAddressTheLibraryRefusesIsNamedOnStandardError) {
    // Refused before any streamer exists, so the library has no text for it.
    ToolProcess tool({{"127.0.0.1:99999", "1024", "1"}});
    EXPECT_EQ(tool.waitForEnd(), exitWith(32774 & 0xff));
    EXPECT_EQ(tool.output(),
              "Collecting data from Kovra FTIR at IP Address 127.0.0.1:99999\n"
              "Could not connect to the instrument. Return code= 32774\n");
    EXPECT_EQ(tool.errors(), "kovraConsole: not an instrument address: a.b.c.d or a.b.c.d:port\n");
}

TEST_F(ConsoleTest, AFailedCalibrationScanExitsWithTheCodesLowByte) {
    kovrasim::Behaviour closing;
    closing.stream.closeMidFrame = true;
    simulator.setBehaviour(closing);
    ToolProcess tool({{simulator.address(), "1024", "1"}});
    EXPECT_EQ(tool.waitForEnd(), exitWith(32769 & 0xff));
    // The library itself has said "ERROR" on standard output before.
    const std::string out = tool.output();
    const std::string message = "Error 32769 while doing a calibration scan\n";
    ASSERT_GE(out.size(), message.size());
    EXPECT_EQ(out.substr(out.size() - message.size()), message) << lastOf(out);
    EXPECT_EQ(tool.errors(), closedText);
    EXPECT_EQ(startCommands(), std::vector<std::string>{"start 1 4096 0 0"});
}

// ---------------------------------------------------------------------------
// The prompt and the settings of the acquisition.

struct PromptEndCase {
    const char* name;
    bool closeInput;  // else ESC is sent
};

void PrintTo(const PromptEndCase& c, std::ostream* out) { *out << c.name; }

class PromptEndTest : public ConsoleTest, public ::testing::WithParamInterface<PromptEndCase> {};

TEST_P(PromptEndTest, EscOrTheEndOfInputAtThePromptExits1WithoutAcquiring) {
    ToolProcess tool({{simulator.address(), "1024", "1"}});
    ASSERT_TRUE(tool.waitForText(promptEnd));
    if (GetParam().closeInput) {
        tool.closeInput();
    } else {
        tool.send(escape);
    }
    EXPECT_EQ(tool.waitForEnd(), exitWith(1));
    EXPECT_EQ(startCommands(), std::vector<std::string>{"start 1 4096 0 0"});  // the calibration's only
    const std::string out = tool.output();
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), promptEnd.size())), promptEnd);
}

INSTANTIATE_TEST_SUITE_P(Ends, PromptEndTest,
                         ::testing::Values(PromptEndCase{"Escape", false}, PromptEndCase{"EndOfInput", true}),
                         kovratest::CaseName{});

struct SettingsCase {
    const char* name;
    std::vector<std::string> arguments;  // after the address
    std::string calibration;             // burst at 1000: skip 744
    std::string acquisition;
};

void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

class SettingsTest : public ConsoleTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsTest, CalibrateWithAtLeast4096PointsThenAcquireWithTheArguments) {
    std::vector<std::string> arguments{simulator.address()};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    ToolProcess tool(Launch{arguments});
    ASSERT_TRUE(tool.waitForText(promptEnd));
    EXPECT_NE(tool.output().find("Calibration scan done, raw zpd= 1000; skip= 744\n"), std::string::npos)
        << lastOf(tool.output());
    tool.send("x");
    ASSERT_TRUE(waitForAcquisitionStart()) << lastOf(tool.output());
    tool.send(escape);
    EXPECT_EQ(tool.waitForEnd(), exitWith(0));
    const std::vector<std::string> starts = startCommands();
    ASSERT_GE(starts.size(), 2u);
    EXPECT_EQ(starts[0], GetParam().calibration);
    EXPECT_EQ(starts[1], GetParam().acquisition);
    EXPECT_EQ(tool.output().find("Data will be saved to"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SettingsTest,
    ::testing::Values(SettingsCase{"Points1000", {"1000", "1"}, "start 1 4096 0 0", "start 1 1000 0 744"},
                      SettingsCase{"Points4096", {"4096", "1"}, "start 1 4096 0 0", "start 1 4096 0 744"},
                      SettingsCase{"Points4097", {"4097", "1"}, "start 1 4097 0 0", "start 1 4097 0 744"},
                      SettingsCase{"ScansAndGain", {"2048", "3", "2"}, "start 1 4096 2 0", "start 3 2048 2 744"},
                      SettingsCase{"PointsWithAPlusSign", {"+2048", "1"}, "start 1 4096 0 0", "start 1 2048 0 744"},
                      SettingsCase{"GainNegative", {"2048", "1", "-1"}, "start 1 4096 -1 0", "start 1 2048 -1 744"}),
    kovratest::CaseName{});

// ---------------------------------------------------------------------------
// Whole runs.

TEST_F(ConsoleTest, AWholeRunShowsEveryInterferogramOnALineOfItsOwnAndEndsOnEsc) {
    const std::string path = (directory / "interf\xc3\xa9rogrammes.spc").string();  // UTF-8 in the user's locale
    ToolProcess tool({{simulator.address(), "1024", "1", "0", path}, Input::pipe, {"LC_ALL=C.UTF-8"}});
    ASSERT_TRUE(tool.waitForText(promptEnd));
    const std::string beforeRun = tool.output();
    tool.send("x");
    ASSERT_TRUE(tool.waitForText(progressText)) << lastOf(tool.output());
    tool.send("q");  // read and dropped
    ASSERT_TRUE(tool.waitForOutput([](const std::string& out) { return countOf(out, progressText) >= 5; }));
    EXPECT_TRUE(tool.running());
    tool.send(escape);
    EXPECT_EQ(tool.waitForEnd(), exitWith(0));

    const std::string out = tool.output();
    const std::string expectedStart = "Collecting data from Kovra FTIR at IP Address " + simulator.address() +
                                      "\nData will be saved to " + path +
                                      "\nConnected to Kovra...doing calibration scan\n"
                                      "Calibration scan done, raw zpd= 1000; skip= 744\n"
                                      "Press a key to continue with data collection, press ESC to cancel now\n" +
                                      promptEnd;
    EXPECT_EQ(beforeRun, expectedStart);
    const std::string ending = "\nGot ESCAPE\n";
    ASSERT_GT(out.size(), beforeRun.size() + ending.size());
    ASSERT_EQ(out.substr(out.size() - ending.size()), ending);
    const auto numbers =
        progressNumbers(out.substr(beforeRun.size(), out.size() - beforeRun.size() - ending.size()), Progress::lines);
    ASSERT_TRUE(numbers.has_value()) << lastOf(out);
    ASSERT_GE(numbers->size(), 5u);
    EXPECT_TRUE(std::is_sorted(numbers->begin(), numbers->end()));

    // kovra_stop has closed the file with its count before the tool ended,
    // and the tool says on standard error how many the file holds.
    const kovratest::SpcFile file = kovratest::readSpcFile(path);
    ASSERT_TRUE(file.readable);
    EXPECT_GT(file.declaredSubfiles, static_cast<std::uint32_t>(numbers->back()));  // every one shown is in it
    EXPECT_EQ(file.subfiles.size(), file.declaredSubfiles);
    EXPECT_EQ(file.subfiles.front().values.size(), 2048u);  // both halves
    EXPECT_EQ(tool.errors(),
              "kovraConsole: " + path + " holds " + std::to_string(file.declaredSubfiles) + " interferograms\n");
}

// Interferograms that the library could not write to the data file are still
// shown; at its end the tool says on standard error that the file lacks some.
TEST_F(ConsoleTest, ADataFileThatCannotBeWrittenIsNamedOnStandardErrorAtTheEnd) {
    const std::string path = (directory / "no-such-directory" / "run.spc").string();
    ToolProcess tool({{simulator.address(), "1024", "1", "0", path}});
    ASSERT_TRUE(tool.waitForText(promptEnd));
    tool.send("x");
    ASSERT_TRUE(tool.waitForOutput([](const std::string& out) { return countOf(out, progressText) >= 2; }))
        << lastOf(tool.output());
    tool.send(escape);
    EXPECT_EQ(tool.waitForEnd(), exitWith(0));
    EXPECT_TRUE(tool.output().ends_with("\nGot ESCAPE\n")) << lastOf(tool.output());
    EXPECT_EQ(tool.errors(), "kovraConsole: Could not write the data file: some interferograms are not in it\n");
}

TEST_F(ConsoleTest, TheErrorEventStopsTheRunAndExitsWithTheStoredCodesLowByte) {
    // Paced: an interferogram a second, so the progress line shows only if the
    // tool flushes it (the buffer would take a minute to fill).
    kovrasim::Behaviour paced;
    paced.stream.scanIntervalMs = 500;
    simulator.setBehaviour(paced);
    const std::string path = (directory / "broken.spc").string();
    ToolProcess tool({{simulator.address(), "1024", "1", "0", path}});
    ASSERT_TRUE(tool.waitForText(promptEnd));
    tool.send("x");
    ASSERT_TRUE(tool.waitForText(progressText)) << lastOf(tool.output());
    kovrasim::Behaviour closing = paced;
    closing.stream.closeMidFrame = true;  // the next frame breaks off with the connection
    simulator.setBehaviour(closing);
    EXPECT_EQ(tool.waitForEnd(), exitWith(32769 & 0xff));

    const std::string out = tool.output();
    EXPECT_NE(out.find("Error\n"), std::string::npos) << lastOf(out);
    EXPECT_EQ(out.find("Got ESCAPE"), std::string::npos) << lastOf(out);
    const kovratest::SpcFile file = kovratest::readSpcFile(path);
    ASSERT_TRUE(file.readable);
    EXPECT_GE(file.declaredSubfiles, 1u);
    EXPECT_EQ(file.subfiles.size(), file.declaredSubfiles);
    const std::string count = std::to_string(file.declaredSubfiles);
    EXPECT_EQ(tool.errors(), closedText + "kovraConsole: " + path + " holds " + count + " interferogram" +
                                 (file.declaredSubfiles == 1 ? "" : "s") + "\n");
}

TEST_F(ConsoleTest, WithATracerAttachedTheToolGoesOnWithoutAKey) {
    // A leak check at exit traces the process itself, which fails under a tracer.
    ToolProcess tool({{simulator.address(), "1024", "1"}, Input::tracedPipe, {"LSAN_OPTIONS=detect_leaks=0"}});
    ASSERT_TRUE(tool.waitForText(progressText)) << lastOf(tool.output());  // no key was sent
    tool.send(escape);
    EXPECT_EQ(tool.waitForEnd(), exitWith(0));
    EXPECT_NE(tool.output().find("\nGot ESCAPE\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// A real terminal: key mode while the tool runs, the user's modes afterwards.

TEST_F(ConsoleTest, OnATerminalKeysAreReadInKeyModeAndTheModesComeBack) {
    ToolProcess tool({{simulator.address(), "1024", "1"}, Input::terminal});
    ASSERT_GE(tool.terminal(), 0);
    const termios before = modesOf(tool.terminal());
    ASSERT_NE(before.c_lflag & ECHO, 0u);

    ASSERT_TRUE(tool.waitForText("After data collection begins, press ESC to stop\r\n"));
    ASSERT_TRUE(waitForKeyMode(tool.terminal()));
    tool.send("x");
    ASSERT_TRUE(tool.waitForText(progressText)) << lastOf(tool.output());
    // A cursor key begins with ESC but is a key of its own.
    tool.send("\x1b[A");
    const std::size_t shown = countOf(tool.output(), progressText);
    ASSERT_TRUE(tool.waitForOutput([&](const std::string& out) { return countOf(out, progressText) > shown + 3; }));
    EXPECT_TRUE(tool.running());
    tool.send(escape);
    EXPECT_EQ(tool.waitForEnd(), exitWith(0));

    const std::string out = tool.output();
    EXPECT_NE(out.find("\r\nGot ESCAPE\r\n"), std::string::npos);
    EXPECT_EQ(out.find("x"), std::string::npos) << "the key was echoed";
    // The progress line overwrites itself in place.
    const std::size_t first = out.find(std::string(80, '\b') + progressText);
    const std::size_t escaped = out.find("\r\nGot ESCAPE\r\n");
    ASSERT_NE(first, std::string::npos) << lastOf(out);
    ASSERT_NE(escaped, std::string::npos) << lastOf(out);
    EXPECT_TRUE(progressNumbers(out.substr(first, escaped - first), Progress::inPlace).has_value()) << lastOf(out);
    EXPECT_TRUE(sameModes(modesOf(tool.terminal()), before));
}

struct TerminalEndCase {
    const char* name;
    std::string keys;  // typed at the prompt; empty: a signal is sent instead
    int signalNumber;  // sent, or expected from the keys
    std::string end;
};

void PrintTo(const TerminalEndCase& c, std::ostream* out) { *out << c.name; }

class TerminalEndTest : public ConsoleTest, public ::testing::WithParamInterface<TerminalEndCase> {};

TEST_P(TerminalEndTest, TheTerminalsModesComeBackOnEveryEnd) {
    ToolProcess tool({{simulator.address(), "1024", "1"}, Input::terminal});
    ASSERT_GE(tool.terminal(), 0);
    const termios before = modesOf(tool.terminal());
    ASSERT_TRUE(tool.waitForText("press ESC to stop\r\n"));
    ASSERT_TRUE(waitForKeyMode(tool.terminal()));

    if (!GetParam().keys.empty()) {
        tool.send(GetParam().keys);
    } else {
        ASSERT_EQ(::kill(tool.pid(), GetParam().signalNumber), 0);
    }
    EXPECT_EQ(tool.waitForEnd(), GetParam().end);
    EXPECT_TRUE(sameModes(modesOf(tool.terminal()), before));
    EXPECT_EQ(startCommands().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Ends, TerminalEndTest,
                         ::testing::Values(TerminalEndCase{"Escape", escape, 0, exitWith(1)},
                                           TerminalEndCase{"CtrlC", "\x03", SIGINT, killedBy(SIGINT)},
                                           TerminalEndCase{"Terminate", "", SIGTERM, killedBy(SIGTERM)},
                                           TerminalEndCase{"HangUp", "", SIGHUP, killedBy(SIGHUP)}),
                         kovratest::CaseName{});

}  // namespace
