// What the library writes, and how a host ends its own threads, must never
// kill, abort or stall the host. Each case runs a host in a child process of
// its own (this program, started again with KOVRA_HOST_SCENARIO set), with
// SIGPIPE at its default and its standard streams set up as the case needs:
// a pipe whose reader has gone, or a full pipe that nobody reads. The child
// talks to a simulator of its own on loopback and reports through its exit
// status alone, since its output may go nowhere.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "api/internalEntryPoints.h"
#include "caseName.h"
#include "childProcess.h"
#include "instrumentSimulator.h"
#include "kovraDataStreamer.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char* const scenarioVariable = "KOVRA_HOST_SCENARIO";
// kovra_stop's own bound is 5 s; anything near it is a stall.
constexpr double stopLimitSeconds = 7.0;
constexpr int runEndWaitMs = 15000;

// The child's exit codes. Each says which expectation failed.
enum ChildExit : int {
    passed = 0,
    simulatorFailed = 2,
    connectFailed,
    firstStartRefused,
    firstRunDidNotEnd,
    secondStartRefused,
    secondRunDidNotEnd,
    stopTooSlow,
    threadNotEnded,
    noInterferogramAfterward,
    eventFailed,
    notDeliveredToCallback,
    refusedAfterward,
};

const char* describeExit(int code) {
    switch (code) {
        case passed: return "passed";
        case simulatorFailed: return "its simulator did not start";
        case connectFailed: return "kovra_connect failed";
        case firstStartRefused: return "the first kovra_start was refused";
        case firstRunDidNotEnd: return "the first run did not end on its error event";
        case secondStartRefused: return "the second kovra_start was refused";
        case secondRunDidNotEnd: return "the second run did not end on its error event";
        case stopTooSlow: return "kovra_stop took longer than its bound";
        case threadNotEnded: return "the host thread did not end";
        case noInterferogramAfterward: return "a run after the ended thread delivered nothing";
        case eventFailed: return "no event could be made";
        case notDeliveredToCallback: return "the log callback never ran on the worker";
        case refusedAfterward: return "a command after the cancelled thread was refused";
        default: return "unknown exit code";
    }
}

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// --- the host scenarios, run in the child --------------------------------

// Runs until the simulator resets the connection in the middle of its first
// frame: the loop's read fails and the run ends on its error event, writing
// its "ERROR" line to standard output.
int runEndingOnError(void* errorEvent, ChildExit refused, ChildExit notEnded) {
    kovra_resetEvent(errorEvent);
    if (kovra_start(1, 1024, 0, 0, 0, nullptr, nullptr, nullptr, errorEvent, nullptr) != 0) return refused;
    if (kovra_waitForEvent(errorEvent, runEndWaitMs) != 0) return notEnded;
    return passed;
}

int stopWithinBound() {
    const Clock::time_point before = Clock::now();
    kovra_stop();
    return secondsOf(Clock::now() - before) < stopLimitSeconds ? passed : stopTooSlow;
}

bool startResettingSimulator(kovrasim::InstrumentSimulator& simulator) {
    kovrasim::Behaviour behaviour;
    behaviour.stream.resetMidFrame = true;
    simulator.setBehaviour(behaviour);
    return simulator.start("127.0.0.1", 0);
}

// Two runs that end on an error, the second started on the first one's event.
int twoRunsEndingOnError() {
    kovrasim::InstrumentSimulator simulator;
    if (!startResettingSimulator(simulator)) return simulatorFailed;
    void* errorEvent = kovra_createEvent();
    if (errorEvent == nullptr) return eventFailed;
    if (kovra_connect(simulator.address().c_str()) != 0) return connectFailed;
    if (const int first = runEndingOnError(errorEvent, firstStartRefused, firstRunDidNotEnd)) return first;
    if (const int second = runEndingOnError(errorEvent, secondStartRefused, secondRunDidNotEnd)) return second;
    return stopWithinBound();
}

// Standard error fills up once the run has begun: the worker's log lines
// must not hold it. Host threads may still wait on their own lines, so the
// host makes no further call once the error event has come.
int workerRunWithFullStandardError() {
    kovrasim::InstrumentSimulator simulator;
    if (!startResettingSimulator(simulator)) return simulatorFailed;
    void* errorEvent = kovra_createEvent();
    if (errorEvent == nullptr) return eventFailed;
    if (kovra_connect(simulator.address().c_str()) != 0) return connectFailed;
    if (kovra_start(1, 1024, 0, 0, 0, nullptr, nullptr, nullptr, errorEvent, nullptr) != 0) return firstStartRefused;
    const int flags = ::fcntl(STDERR_FILENO, F_GETFL);
    ::fcntl(STDERR_FILENO, F_SETFL, flags | O_NONBLOCK);
    const char filler[4096] = {};
    while (::write(STDERR_FILENO, filler, sizeof filler) > 0) {}
    ::fcntl(STDERR_FILENO, F_SETFL, flags);
    if (kovra_waitForEvent(errorEvent, runEndWaitMs) != 0) return firstRunDidNotEnd;
    return passed;
}

// The log callback ends the worker thread (as an interpreter that is shutting
// down ends a thread that calls into it) once the run streams.
std::atomic<bool> workerEnded{false};
pthread_t hostThread;

void endWorkerOnItsFirstReadLine(void*, const char* line) {
    if (pthread_equal(pthread_self(), hostThread) != 0) return;
    if (!workerEnded.load() && std::strstr(line, "KovraStreamer: read ") != nullptr) {
        workerEnded.store(true);
        pthread_exit(nullptr);
    }
}

int callbackEndsTheWorker() {
    kovrasim::InstrumentSimulator simulator;
    if (!simulator.start("127.0.0.1", 0)) return simulatorFailed;
    void* coaddEvent = kovra_createEvent();
    if (coaddEvent == nullptr) return eventFailed;
    hostThread = pthread_self();
    kovra_setLogCallback(&endWorkerOnItsFirstReadLine, nullptr);
    if (kovra_connect(simulator.address().c_str()) != 0) return connectFailed;
    if (kovra_start(1, 1024, 0, 0, 0, nullptr, coaddEvent, nullptr, nullptr, nullptr) != 0) return firstStartRefused;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    while (!workerEnded.load() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!workerEnded.load()) return notDeliveredToCallback;
    if (const int stopped = stopWithinBound()) return stopped;
    // The ended thread left nothing behind that holds the next run up.
    kovra_resetEvent(coaddEvent);
    if (kovra_start(1, 1024, 0, 0, 1, nullptr, coaddEvent, nullptr, nullptr, nullptr) != 0) return secondStartRefused;
    if (kovra_waitForEvent(coaddEvent, runEndWaitMs) != 0) return noInterferogramAfterward;
    return stopWithinBound();
}

// A host thread that waits for the reply to a command is cancelled.
void* sendUnansweredCommand(void*) {
    char reply[64];
    kovra_sendCommand("valves 1 2 3\r\n", reply, sizeof reply);
    return nullptr;
}

int cancelledWhileWaitingForAReply() {
    kovrasim::Behaviour behaviour;
    behaviour.reply = kovrasim::Reply::none;
    kovrasim::InstrumentSimulator simulator(behaviour);
    if (!simulator.start("127.0.0.1", 0)) return simulatorFailed;
    if (kovra_connect(simulator.address().c_str()) != 0) return connectFailed;
    pthread_t waiter;
    if (pthread_create(&waiter, nullptr, &sendUnansweredCommand, nullptr) != 0) return threadNotEnded;
    simulator.waitForCommand("valves 1 2 3", 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pthread_cancel(waiter);
    void* result = nullptr;
    pthread_join(waiter, &result);
    if (result != PTHREAD_CANCELED) return threadNotEnded;
    return stopWithinBound();
}

// A host thread in a calibration scan (the instrument sends nothing) is
// cancelled: the scan no longer counts as running, so commands go through.
void* calibrateAgainstSilence(void*) {
    int skip = 0;
    int zpd = 0;
    kovra_calibrationScan(4096, 0, &skip, &zpd);
    return nullptr;
}

int cancelledDuringACalibrationScan() {
    kovrasim::Behaviour behaviour;
    behaviour.stream.silent = true;
    kovrasim::InstrumentSimulator simulator(behaviour);
    if (!simulator.start("127.0.0.1", 0)) return simulatorFailed;
    if (kovra_connect(simulator.address().c_str()) != 0) return connectFailed;
    pthread_t calibrating;
    if (pthread_create(&calibrating, nullptr, &calibrateAgainstSilence, nullptr) != 0) return threadNotEnded;
    simulator.waitForCommand("start 1 4096 0 0", 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pthread_cancel(calibrating);
    void* result = nullptr;
    pthread_join(calibrating, &result);
    if (result != PTHREAD_CANCELED) return threadNotEnded;
    if (const int stopped = stopWithinBound()) return stopped;
    if (kovra_connect(simulator.address().c_str()) != 0) return connectFailed;
    char reply[64];
    if (kovra_sendCommand("valves 1 2 3\r\n", reply, sizeof reply) != 0) return refusedAfterward;
    return passed;
}

struct Scenario {
    const char* name;
    int (*run)();
};
const Scenario scenarios[] = {
    {"twoRunsEndingOnError", &twoRunsEndingOnError},
    {"workerRunWithFullStandardError", &workerRunWithFullStandardError},
    {"callbackEndsTheWorker", &callbackEndsTheWorker},
    {"cancelledWhileWaitingForAReply", &cancelledWhileWaitingForAReply},
    {"cancelledDuringACalibrationScan", &cancelledDuringACalibrationScan},
};

int runScenario(const char* name) {
    ::signal(SIGPIPE, SIG_DFL);
    for (const Scenario& s : scenarios)
        if (std::strcmp(s.name, name) == 0) return s.run();
    return 99;
}

// --- the parent side ------------------------------------------------------

// What a standard stream of the child is.
enum class Stream {
    devNull,
    brokenPipe,  // a pipe whose read end is closed before the child starts
    fullPipe,    // a pipe filled to the brim whose read end nobody reads
    unreadPipe,  // a pipe whose read end nobody reads (the child fills it)
};

class PipeEnd {
public:
    PipeEnd() = default;
    ~PipeEnd() {
        if (fd >= 0) ::close(fd);
    }
    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;
    int fd = -1;
};

// What the child's stream is to be: /dev/null, or the writing end of a pipe
// made here (into writer); the reading end the parent keeps open (the unread
// reader of a full pipe) goes to kept.
bool arrange(Stream stream, kovratest::ChildStream& childStream, int& descriptor, PipeEnd& writer, PipeEnd& kept) {
    if (stream == Stream::devNull) {
        childStream = kovratest::ChildStream::nullDevice;
        return true;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    kept.fd = ends[0];
    writer.fd = ends[1];
    if (stream == Stream::brokenPipe) {
        ::close(kept.fd);
        kept.fd = -1;
    } else if (stream == Stream::fullPipe) {
        const int flags = ::fcntl(writer.fd, F_GETFL);
        ::fcntl(writer.fd, F_SETFL, flags | O_NONBLOCK);
        const char filler[4096] = {};
        while (::write(writer.fd, filler, sizeof filler) > 0) {}
        // One byte at a time into what is left, so that not one more fits.
        while (::write(writer.fd, filler, 1) > 0) {}
        ::fcntl(writer.fd, F_SETFL, flags);
    }
    childStream = kovratest::ChildStream::descriptor;
    descriptor = writer.fd;
    return true;
}

struct ChildOutcome {
    bool started = false;
    bool ended = false;
    int status = 0;
};

// The child starts with SIGPIPE at its default, whatever the test runner has
// (the launcher sees to that).
ChildOutcome runChild(const char* scenario, Stream out, Stream err, bool logToStandardError) {
    kovratest::ChildLaunch launch;
    launch.arguments = {"/proc/self/exe"};
    launch.withoutVariables = {"KOVRA_*", "GTEST_*"};
    launch.environment.push_back(std::string(scenarioVariable) + "=" + scenario);
    if (logToStandardError) launch.environment.emplace_back("KOVRA_LOG=stderr");
    PipeEnd outWriter, outKept, errWriter, errKept;
    ChildOutcome outcome;
    if (!arrange(out, launch.output, launch.outputDescriptor, outWriter, outKept) ||
        !arrange(err, launch.errors, launch.errorsDescriptor, errWriter, errKept))
        return outcome;
    kovratest::ChildProcess child;
    outcome.started = child.start(launch);
    if (!outcome.started) return outcome;

    // A generous bound on a hang: each scenario is over in well under 30 s.
    if (const std::optional<int> status = child.wait(40000)) {
        outcome.ended = true;
        outcome.status = *status;
        return outcome;
    }
    if (const std::optional<int> status = child.stop(SIGKILL, 5000)) outcome.status = *status;
    return outcome;
}

std::string describe(const ChildOutcome& outcome) {
    if (!outcome.started) return "could not be started";
    if (!outcome.ended) return "hung and was killed";
    if (WIFEXITED(outcome.status)) return describeExit(WEXITSTATUS(outcome.status));
    return "died " + kovratest::describeWaitStatus(outcome.status);
}

struct HostCase {
    const char* name;
    const char* scenario;
    Stream out;
    Stream err;
    bool logToStandardError;
};
void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class HostProcessTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostProcessTest, LivesOnAndIsNotHeld) {
    const HostCase& c = GetParam();
    const ChildOutcome outcome = runChild(c.scenario, c.out, c.err, c.logToStandardError);
    ASSERT_TRUE(outcome.started);
    ASSERT_TRUE(outcome.ended) << "the host " << describe(outcome);
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == passed)
        << "the host: " << describe(outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, HostProcessTest,
    ::testing::Values(
        // The "ERROR" line of a failed run, written to a pipe whose reader has
        // gone, must raise no SIGPIPE; written to a full pipe, it must not
        // hold the worker, so the run ends and the next one starts.
        HostCase{"errorLineToBrokenStandardOutput", "twoRunsEndingOnError", Stream::brokenPipe, Stream::devNull, false},
        HostCase{"errorLineToFullStandardOutput", "twoRunsEndingOnError", Stream::fullPipe, Stream::devNull, false},
        // Log lines on a standard error whose reader has gone, from the host's
        // threads and the worker.
        HostCase{"logLinesToBrokenStandardError", "twoRunsEndingOnError", Stream::devNull, Stream::brokenPipe, true},
        HostCase{"workerLogLinesToFullStandardError", "workerRunWithFullStandardError", Stream::devNull,
                 Stream::unreadPipe, true},
        // Threads that the host ends with the C library's own means.
        HostCase{"logCallbackEndsTheWorkerThread", "callbackEndsTheWorker", Stream::devNull, Stream::devNull, false},
        HostCase{"hostThreadCancelledWhileWaitingForAReply", "cancelledWhileWaitingForAReply", Stream::devNull,
                 Stream::devNull, false},
        HostCase{"hostThreadCancelledDuringACalibrationScan", "cancelledDuringACalibrationScan", Stream::devNull,
                 Stream::devNull, false}),
    kovratest::CaseName());

}  // namespace

// This program is also the host of each case: with KOVRA_HOST_SCENARIO set it
// runs that scenario instead of the tests and exits with its result, without
// writing a byte of its own to standard output or standard error.
int main(int argc, char** argv) {
    if (const char* scenario = std::getenv(scenarioVariable)) {
        const int result = runScenario(scenario);
        std::_Exit(result);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
