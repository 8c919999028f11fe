// Calibration scans and background acquisitions against the simulator's data
// stream over real loopback TCP, through the public C interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "acquisition/acquisitionWorker.h"
#include "acquisition/instrumentRegistry.h"
#include "acquisitionFixture.h"
#include "api/internalEntryPoints.h"
#include "caseName.h"
#include "kovraDataStreamer.h"
#include "logCapture.h"
#include "spcFile.h"
#include "streamerFixture.h"

using kovrasim::Behaviour;
using kovrasim::FrameChunking;
using kovratest::LogCapture;
using kovratest::secondsTaken;

namespace {

constexpr int eventWaitMs = 10000;

class AcquisitionTest : public kovratest::AcquisitionFixture {
protected:
    void behave(const std::function<void(Behaviour&)>& change) {
        Behaviour behaviour;
        change(behaviour);
        simulator.setBehaviour(behaviour);
    }
    void connect() { ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0); }
    int start(int scans, int points, int files, const std::wstring& file = L"") {
        return kovra_start(scans, points, 0, 0, files, scanEvent(), coaddEvent(), filesEvent(), errorEvent(),
                           file.empty() ? nullptr : file.c_str());
    }
    static bool waitFor(void* event, int ms = eventWaitMs) { return AcquisitionFixture::waitFor(event, ms); }
    int startCommands() {
        const std::vector<std::string> all = simulator.commands();
        return static_cast<int>(
            std::count_if(all.begin(), all.end(), [](const std::string& c) { return c.rfind("start ", 0) == 0; }));
    }
};

struct CalibrationCase {
    const char* name;
    int burstIndex;
    int zpd;
    int skip;
};

class CalibrationTest : public AcquisitionTest, public ::testing::WithParamInterface<CalibrationCase> {};

TEST_P(CalibrationTest, SkipKeeps256PointsAheadOfTheCentreBurst) {
    behave([](Behaviour& b) { b.stream.burstIndex = GetParam().burstIndex; });
    connect();
    int skip = -1;
    int zpd = -1;
    ASSERT_EQ(kovra_calibrationScan(4096, 0, &skip, &zpd), 0);
    EXPECT_EQ(zpd, GetParam().zpd);
    EXPECT_EQ(skip, GetParam().skip);
    EXPECT_TRUE(simulator.waitForCommand("stop", 2000));
    const std::vector<std::string> expected{"start 1 4096 0 0", "stop"};
    EXPECT_EQ(simulator.commands(), expected);
}

INSTANTIATE_TEST_SUITE_P(Bursts, CalibrationTest,
                         ::testing::Values(CalibrationCase{"burstAt256", 256, 256, 0},
                                           CalibrationCase{"burstAt257", 257, 257, 1},
                                           CalibrationCase{"burstAt1000", 1000, 1000, 744}),
                         kovratest::CaseName{});

TEST_F(AcquisitionTest, CalibrationConnectsByItselfAndFailsWithoutInstrument) {
    ASSERT_EQ(kovra_connect(kovratest::refusedLoopbackAddress().c_str()), 42829);
    int skip = 77;
    int zpd = 77;
    EXPECT_EQ(kovra_calibrationScan(4096, 0, &skip, &zpd), 42829);
    EXPECT_EQ(skip, 77);
    EXPECT_EQ(zpd, 77);
}

TEST_F(AcquisitionTest, ThreeFilesEndByThemselvesAndTheFileHoldsWhatWasFetched) {
    behave([](Behaviour& b) { b.stream.scanIntervalMs = 150; });  // paced: every fetch sees its own
    connect();
    const std::string path = (directory / "three.spc").string();
    const std::wstring widePath = wide(directory / "three.spc");
    ASSERT_EQ(start(1, 1024, 3, widePath), 0);

    std::vector<std::vector<double>> fetched;
    std::vector<int> numbers;
    while (fetched.size() < 3) {
        void* wanted[2] = {coaddEvent(), errorEvent()};
        const int which = kovra_waitForEvents(wanted, 2, eventWaitMs);
        ASSERT_EQ(which, 0) << "no interferogram " << fetched.size();
        kovra_resetEvent(coaddEvent());
        std::vector<double> values(2048);
        int number = -1;
        int stamp = 0;
        ASSERT_EQ(kovra_getData(values.data(), 2048, &number, &stamp), 0);
        if (!numbers.empty() && number == numbers.back()) continue;
        numbers.push_back(number);
        fetched.push_back(values);
    }
    ASSERT_TRUE(waitFor(filesEvent()));
    // The header promises a complete file once the files event is set: read
    // at once, before the run has sent "stop" and closed it.
    const kovratest::SpcFile file = kovratest::readSpcFile(path);
    EXPECT_FALSE(isSet(errorEvent()));
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(simulator.waitForCommand("stop", 5000));
    EXPECT_EQ(startCommands(), 3);

    ASSERT_TRUE(file.readable);
    ASSERT_EQ(file.declaredSubfiles, 3u);
    ASSERT_EQ(file.subfiles.size(), 3u);
    for (std::size_t s = 0; s < 3; ++s) {
        EXPECT_EQ(file.subfiles[s].index, s);
        ASSERT_EQ(file.subfiles[s].values.size(), 2048u);
        for (std::size_t i = 0; i < 2048; ++i)
            ASSERT_EQ(file.subfiles[s].values[i], static_cast<float>(fetched[s][i]))
                << "subfile " << s << " point " << i;
    }
}

TEST_F(AcquisitionTest, FilesZeroRunsUntilStopped) {
    connect();
    ASSERT_EQ(start(2, 256, 0), 0);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(waitFor(coaddEvent())) << "interferogram " << i;
        kovra_resetEvent(coaddEvent());
    }
    int number = -1;
    EXPECT_EQ(kovra_getData(nullptr, 0, &number, nullptr), 0);  // ready, nothing asked for
    EXPECT_GE(number, 0);
    EXPECT_FALSE(isSet(filesEvent()));
    EXPECT_EQ(kovra_stop(), 0);
    EXPECT_TRUE(simulator.waitForCommand("stop", 2000));
    EXPECT_GE(startCommands(), 5);
    EXPECT_EQ(simulator.commands().front(), "start 2 256 0 0");
    EXPECT_FALSE(isSet(errorEvent()));
    EXPECT_EQ(kovra_getLastErrorCode(), 0);
}

TEST_F(AcquisitionTest, StopWithNothingRunningClosesTheConnectionAndStartGreetsAnew) {
    connect();
    EXPECT_EQ(kovra_stop(), 0);
    ASSERT_EQ(start(1, 256, 1), 0);
    ASSERT_TRUE(waitFor(filesEvent()));
    EXPECT_EQ(simulator.connectionCount(), 2);
}

TEST_F(AcquisitionTest, StartRightAfterStopDoesNotSeeTheOldKill) {
    connect();
    ASSERT_EQ(start(1, 256, 0), 0);
    ASSERT_TRUE(waitFor(coaddEvent()));
    ASSERT_EQ(kovra_stop(), 0);
    kovra_resetEvent(coaddEvent());
    ASSERT_EQ(start(1, 256, 0), 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(waitFor(coaddEvent())) << "interferogram " << i << " of the second run";
        kovra_resetEvent(coaddEvent());
    }
}

TEST_F(AcquisitionTest, KillDuringTheScanDelayEndsAtOnceWithoutAnotherStart) {
    connect();
    ASSERT_EQ(kovra_setScanDelay(8000), 0);
    ASSERT_EQ(start(1, 256, 0), 0);
    ASSERT_TRUE(waitFor(coaddEvent()));
    usleep(100000);  // into the delay
    const double seconds = secondsTaken([] { EXPECT_EQ(kovra_stop(), 0); });
    EXPECT_LT(seconds, 4.0);
    EXPECT_EQ(startCommands(), 1);
    EXPECT_TRUE(simulator.waitForCommand("stop", 2000));
}

// A reboot leaves a new instrument behind: the run's controls go with the old
// streamer, so a scan delay set before it no longer holds up the next run.
TEST_F(AcquisitionTest, RebootForgetsTheScanDelay) {
    connect();
    ASSERT_EQ(kovra_setScanDelay(8000), 0);
    ASSERT_EQ(kovra_reboot(), 0);
    connect();
    ASSERT_EQ(start(1, 256, 0), 0);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(waitFor(coaddEvent(), 4000)) << "interferogram " << i << " held up by the old delay";
        kovra_resetEvent(coaddEvent());
    }
}

TEST_F(AcquisitionTest, InstrumentThatClosesMidFrameEndsTheRunWithTheErrorEvent) {
    behave([](Behaviour& b) { b.stream.closeMidFrame = true; });
    connect();
    LogCapture log;
    ASSERT_EQ(start(1, 4096, 0), 0);
    ASSERT_TRUE(waitFor(errorEvent()));
    EXPECT_EQ(kovra_getLastErrorCode(), 32769);
    char text[128];
    kovra_getLastError(0, text, sizeof text);
    EXPECT_STREQ(text, "WIL_EOF Socket has been closed.");
    // The run closes its connection with the line of every other close.
    ASSERT_TRUE(kovra::defaultInstrument().existingWorker()->waitUntilFinished(5000));
    const std::vector<std::string> lines = log.texts();
    const auto errorLine = std::find(lines.begin(), lines.end(), "KovraStreamer: error event");
    ASSERT_NE(errorLine, lines.end());
    EXPECT_NE(std::find(errorLine, lines.end(), "KovraStreamer: disconnect"), lines.end());
    // The failed run left no dead connection: the next one connects afresh.
    behave([](Behaviour&) {});
    kovra_resetEvent(errorEvent());
    ASSERT_EQ(start(1, 256, 1), 0);
    EXPECT_TRUE(waitFor(filesEvent()));
    EXPECT_EQ(simulator.connectionCount(), 2);
}

// A run that ends before its first interferogram leaves no data file (a file
// of no subfile is nothing a reader opens); one that has an interferogram
// keeps a readable file. Either holds once the host hears of the end: at the
// error event, or when kovra_stop returns.
struct EarlyEndCase {
    const char* name;
    std::function<void(Behaviour&)> instrument;
    bool endedByStop;
    std::size_t subfiles;  // 0: no file
};

class EarlyEndTest : public AcquisitionTest, public ::testing::WithParamInterface<EarlyEndCase> {};

TEST_P(EarlyEndTest, LeavesNoFileUnlessAnInterferogramWasSaved) {
    const EarlyEndCase& c = GetParam();
    behave(c.instrument);
    connect();
    const std::filesystem::path path = directory / "early.spc";
    ASSERT_EQ(start(1, 256, 0, wide(path)), 0);
    if (c.endedByStop) {
        ASSERT_TRUE(simulator.waitForCommand("start 1 256 0 0", 5000));
        EXPECT_EQ(kovra_stop(), 0);
    } else {
        ASSERT_TRUE(waitFor(errorEvent()));
    }
    if (c.subfiles == 0) {
        EXPECT_FALSE(std::filesystem::exists(path));
    } else {
        const kovratest::SpcFile file = kovratest::readSpcFile(path.string());
        ASSERT_TRUE(file.readable);
        EXPECT_EQ(file.subfiles.size(), c.subfiles);
    }
}

INSTANTIATE_TEST_SUITE_P(RunEndsEarly, EarlyEndTest,
                         ::testing::Values(EarlyEndCase{"stoppedOnASilentInstrument",
                                                        [](Behaviour& b) { b.stream.silent = true; }, true, 0},
                                           EarlyEndCase{"instrumentClosesInItsFirstFrame",
                                                        [](Behaviour& b) { b.stream.closeMidFrame = true; }, false, 0},
                                           EarlyEndCase{"instrumentClosesAfterItsFirstFrame",
                                                        [](Behaviour& b) { b.stream.closeAfterFrames = 1; }, false, 1}),
                         kovratest::CaseName{});

TEST_F(AcquisitionTest, SilentInstrumentEndsWithTheDeadmanTimeoutJustOverTwentySeconds) {
    behave([](Behaviour& b) { b.stream.silent = true; });
    connect();
    int result = -1;
    const double seconds = secondsTaken([&] {
        ASSERT_EQ(start(1, 256, 0), 0);
        result = waitFor(errorEvent(), 40000) ? 0 : -1;
    });
    ASSERT_EQ(result, 0);
    EXPECT_GE(seconds, 20.0);
    EXPECT_LT(seconds, 35.0);
    EXPECT_EQ(kovra_getLastErrorCode(), 11);
    EXPECT_TRUE(simulator.waitForCommand("stop", 2000));
}

// A scan delay past the dead-man time does not end the run:
// scriptedPeerTest (ScriptedRunTest), on the virtual clock.

TEST_F(AcquisitionTest, GarbageBeyondTheReceiveBufferIsDroppedAndTheRunRecovers) {
    behave([](Behaviour& b) { b.stream.garbageBeforeFrame = 1200000; });
    connect();
    LogCapture log;
    ASSERT_EQ(start(1, 256, 1), 0);
    ASSERT_TRUE(waitFor(filesEvent(), 20000));
    EXPECT_TRUE(log.contains("KovraStreamer: buffer overflow"));
}

struct FaultCase {
    const char* name;
    std::function<void(Behaviour&)> change;
    const char* logLine;
};

class StreamFaultTest : public AcquisitionTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(StreamFaultTest, IsSkippedAndTheFrameBehindItArrives) {
    behave(GetParam().change);
    connect();
    LogCapture log;
    ASSERT_EQ(start(1, 64, 2), 0);
    ASSERT_TRUE(waitFor(filesEvent(), 20000));
    EXPECT_FALSE(isSet(errorEvent()));
    if (GetParam().logLine[0] != '\0') {
        EXPECT_TRUE(log.containsSubstring(GetParam().logLine));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StreamFaultTest,
    ::testing::Values(FaultCase{"badHeader", [](Behaviour& b) { b.stream.badHeaderBeforeFrame = true; },
                                "KovraStreamer: bad header"},
                      FaultCase{"oversized", [](Behaviour& b) { b.stream.oversizedFrameBytes = 600000; },
                                "KovraStreamer: payload too large 600000"},
                      FaultCase{"garbage", [](Behaviour& b) { b.stream.garbageBeforeFrame = 3000; }, ""},
                      FaultCase{"byteByByte", [](Behaviour& b) { b.stream.chunking = FrameChunking::byteByByte; }, ""},
                      // Header and payload arrive in one read: the frame must not wait for a
                      // byte that the instrument never sends before the next start.
                      FaultCase{"wholeFrame", [](Behaviour& b) { b.stream.chunking = FrameChunking::wholeFrame; }, ""}),
    kovratest::CaseName{});

TEST_F(AcquisitionTest, ScansBelowOneAreSentAsOne) {
    connect();
    ASSERT_EQ(start(0, 256, 1), 0);
    ASSERT_TRUE(waitFor(filesEvent()));
    EXPECT_EQ(simulator.commands().front(), "start 1 256 0 0");
}

struct NotifierFormCase {
    const char* name;
    bool blankAfterTheMark;
};
void PrintTo(const NotifierFormCase& c, std::ostream* os) { *os << c.name; }

class NotifierFormTest : public AcquisitionTest, public ::testing::WithParamInterface<NotifierFormCase> {};

// Each notifier sets the scan event and gives the scan count, also with white
// space between "s_" and the number.
TEST_P(NotifierFormTest, SetsTheScanEventWithTheScanNumber) {
    behave([](Behaviour& b) { b.stream.blankInNotifiers = GetParam().blankAfterTheMark; });
    connect();
    LogCapture log;
    ASSERT_EQ(start(3, 256, 1), 0);
    ASSERT_TRUE(waitFor(filesEvent()));
    EXPECT_TRUE(isSet(scanEvent()));
    EXPECT_TRUE(log.contains("KovraStreamer: scan 3: setting scanComplete event"));
}

INSTANTIATE_TEST_SUITE_P(Notifiers, NotifierFormTest,
                         ::testing::Values(NotifierFormCase{"plain", false},
                                           NotifierFormCase{"blankAfterTheMark", true}),
                         kovratest::CaseName{});

TEST_F(AcquisitionTest, InterferogramsAreNumberedByTheRun) {
    behave([](Behaviour& b) { b.stream.scanIntervalMs = 150; });
    connect();
    ASSERT_EQ(start(1, 256, 3), 0);
    std::vector<int> numbers;
    while (numbers.size() < 3) {
        ASSERT_TRUE(waitFor(coaddEvent()));
        kovra_resetEvent(coaddEvent());
        double values[512];
        int number = -1;
        ASSERT_EQ(kovra_getData(values, 512, &number, nullptr), 0);
        if (numbers.empty() || numbers.back() != number) numbers.push_back(number);
    }
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2}));
}

TEST_F(AcquisitionTest, SecondStartAndCommandsAreRefusedWhileARunGoesOn) {
    connect();
    ASSERT_EQ(start(1, 256, 0), 0);
    ASSERT_TRUE(waitFor(coaddEvent()));
    EXPECT_EQ(start(1, 256, 0), 17);
    char text[64];
    kovra_getLastError(0, text, sizeof text);
    EXPECT_STREQ(text, "An acquisition is running");
    char reply[16] = "stale";
    EXPECT_EQ(kovra_sendCommand("valves 1 2 3\r\n", reply, sizeof reply), 17);
    EXPECT_STREQ(reply, "") << "a refused command has no reply either";
    int skip = 0;
    int zpd = 0;
    EXPECT_EQ(kovra_calibrationScan(4096, 0, &skip, &zpd), 17);
    EXPECT_EQ(kovra_reboot(), 17);
    EXPECT_EQ(kovra_disconnect(), 0);  // leaves the connection to the run
    kovra_resetEvent(coaddEvent());
    EXPECT_TRUE(waitFor(coaddEvent())) << "the run goes on";
    EXPECT_EQ(simulator.connectionCount(), 1);
    const std::vector<std::string> commands = simulator.commands();
    EXPECT_TRUE(
        std::none_of(commands.begin(), commands.end(), [](const std::string& c) { return c.rfind("valves", 0) == 0; }));
}

TEST_F(AcquisitionTest, RestartOnTheFilesEventIsNotRefused) {
    connect();
    for (int run = 0; run < 3; ++run) {
        kovra_resetEvent(filesEvent());
        ASSERT_EQ(start(1, 256, 1), 0) << "run " << run;
        ASSERT_TRUE(waitFor(filesEvent())) << "run " << run;
    }
}

// A start whose previous run ended on its files event, and right after it a
// start that must be refused: the run it meets has only just been started,
// and nothing of the ended run may make it look like one that is ending (which
// kovra_start awaits for up to 5 s, holding every other call up meanwhile). A
// log callback that holds the new worker on its first line, before its run
// begins, keeps the second start in that gap every time.
std::atomic<bool> holdTheNewWorker{false};
void slowToBegin(void*, const char* line) {
    if (holdTheNewWorker.load() && std::strstr(line, "Entering ScanThread") != nullptr)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

TEST_F(AcquisitionTest, StartBesideARunThatHasJustStartedIsRefusedAtOnce) {
    connect();
    ASSERT_EQ(start(1, 256, 1), 0);
    ASSERT_TRUE(waitFor(filesEvent()));
    holdTheNewWorker.store(true);
    kovra_setLogCallback(&slowToBegin, nullptr);
    ASSERT_EQ(start(1, 256, 0), 0);

    // A call of another thread meanwhile is not held up beyond its own bound
    // (a disconnect blocks for about 1 s at most).
    std::atomic<double> disconnectSeconds{-1.0};
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        disconnectSeconds.store(secondsTaken([] { EXPECT_EQ(kovra_disconnect(), 0); }));
    });
    const double startSeconds = secondsTaken([&] { EXPECT_EQ(start(1, 256, 0), 17); });
    other.join();
    holdTheNewWorker.store(false);
    kovra_setLogCallback(nullptr, nullptr);

    EXPECT_LT(startSeconds, 2.0) << "the refusal waited for the new run as for an ending one";
    EXPECT_GE(disconnectSeconds.load(), 0.0);
    EXPECT_LT(disconnectSeconds.load(), 2.5) << "kovra_disconnect was held up by the start";
    kovra_resetEvent(coaddEvent());
    EXPECT_TRUE(waitFor(coaddEvent())) << "the run that was started goes on";
    EXPECT_EQ(kovra_stop(), 0);
}

// A run that cannot reach the instrument sets its error event while its
// worker still has its last lines to log. A host that restarts at once on
// that event must be let in (the ending run is awaited), and the stored code
// stays the run's own, never the refusal's 17. A log callback that takes its
// time on those last lines widens the gap that the restart falls into.
void slowOnTheWorkersLastLines(void*, const char* line) {
    if (std::strstr(line, "Setting m_threadDoneEvent") != nullptr || std::strstr(line, "Leaving ScanThread") != nullptr)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

TEST_F(AcquisitionTest, RestartOnTheErrorEventOfAnUnreachableInstrumentIsNotRefused) {
    ASSERT_EQ(kovra_connect(kovratest::refusedLoopbackAddress().c_str()), 42829);
    kovra_setLogCallback(&slowOnTheWorkersLastLines, nullptr);
    int refused = 0;
    for (int run = 0; run < 40; ++run) {
        kovra_resetEvent(errorEvent());
        const int started = start(1, 256, 0);
        if (started == 17) ++refused;
        ASSERT_TRUE(started == 0 || started == 17) << "run " << run << ": " << started;
        ASSERT_TRUE(waitFor(errorEvent(), 5000)) << "run " << run;
        EXPECT_EQ(kovra_getLastErrorCode(), 42829) << "run " << run;
    }
    kovra_setLogCallback(nullptr, nullptr);
    EXPECT_EQ(refused, 0);
}

// A failed run that takes longer than kovra_start's 5 s wait to end after
// its error event: the restart is refused, but the code the host reads on
// that event stays the run's own.
std::atomic<bool> lastLineHeld{false};
void holdTheLastLine(void*, const char* line) {
    if (std::strstr(line, "Leaving ScanThread") != nullptr && !lastLineHeld.exchange(true))
        std::this_thread::sleep_for(std::chrono::milliseconds(6500));
}

TEST_F(AcquisitionTest, RefusedRestartKeepsTheCodeOfTheFailedRun) {
    ASSERT_EQ(kovra_connect(kovratest::refusedLoopbackAddress().c_str()), 42829);
    lastLineHeld.store(false);
    kovra_setLogCallback(&holdTheLastLine, nullptr);
    ASSERT_EQ(start(1, 256, 0), 0);
    ASSERT_TRUE(waitFor(errorEvent(), 5000));
    EXPECT_EQ(start(1, 256, 0), 17);
    EXPECT_EQ(kovra_getLastErrorCode(), 42829);
    // Every refusal beside the ending run keeps its code, not only a restart's.
    char reply[8];
    EXPECT_EQ(kovra_sendCommand("status\r\n", reply, sizeof reply), 17);
    EXPECT_EQ(kovra_getLastErrorCode(), 42829);
    kovra_setLogCallback(nullptr, nullptr);
}

// A worker that kovra_stop gave up waiting for has lost its connection. Until
// it has ended, kovra_connect says so (17) instead of reporting a connection
// that is not there; afterwards it connects afresh. The worker is held past
// the stop's 5 s by a log callback that takes 6.5 s over the line it writes
// just before it reports itself done, however its run ended.
std::atomic<bool> heldOnce{false};
void holdTheDoneLine(void*, const char* line) {
    if (std::strstr(line, "Setting m_threadDoneEvent") != nullptr && !heldOnce.exchange(true))
        std::this_thread::sleep_for(std::chrono::milliseconds(6500));
}

TEST_F(AcquisitionTest, ConnectAfterAStopThatGaveUpWaitingTellsTheRealState) {
    connect();
    ASSERT_EQ(start(1, 256, 0), 0);
    ASSERT_TRUE(waitFor(coaddEvent()));
    heldOnce.store(false);
    kovra_setLogCallback(&holdTheDoneLine, nullptr);
    ASSERT_EQ(kovra_stop(), 0);
    // On a loaded machine the worker may reach the held line only after the
    // stop has given up on it; it is a left-over worker either way.
    for (int waited = 0; !heldOnce.load() && waited < 10000; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(heldOnce.load()) << "the worker was not held";
    EXPECT_EQ(kovra_connect(simulator.address().c_str()), 17) << "the left-over worker still runs";
    kovra_setLogCallback(nullptr, nullptr);  // returns once the held line is through
    ASSERT_TRUE(kovra::defaultInstrument().existingWorker()->waitUntilFinished(5000));
    EXPECT_EQ(kovra_connect(simulator.address().c_str()), 0);
    EXPECT_TRUE(simulator.waitForConnections(2, 2000)) << "connected afresh";
    char reply[16];
    EXPECT_EQ(kovra_sendCommand("valves 1 2 3\r\n", reply, sizeof reply), 0);
}

TEST_F(AcquisitionTest, StopDuringTheGreetingWaitIsAKillNotAnError) {
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);
    ASSERT_EQ(kovra_stop(), 0);  // disconnected: the run's connect waits for the greeting
    behave([](Behaviour& b) { b.greeting = kovrasim::Greeting::none; });
    ASSERT_EQ(start(1, 256, 0), 0);
    ASSERT_TRUE(simulator.waitForConnections(2, 2000));
    LogCapture log;
    const double seconds = secondsTaken([] { EXPECT_EQ(kovra_stop(), 0); });
    EXPECT_LT(seconds, 4.0);  // the 10 s greeting wait ended at the kill
    EXPECT_FALSE(isSet(errorEvent()));
    EXPECT_EQ(kovra_getLastErrorCode(), 0);
    EXPECT_FALSE(log.containsSubstring("CThreadBase::Stop() calling TerminateThread"));
}

TEST_F(AcquisitionTest, UnreachableInstrumentSetsTheErrorEvent) {
    ASSERT_EQ(kovra_connect(kovratest::refusedLoopbackAddress().c_str()), 42829);
    ASSERT_EQ(start(1, 256, 0), 0);
    EXPECT_TRUE(waitFor(errorEvent(), 5000));
    EXPECT_EQ(kovra_getLastErrorCode(), 42829);
}

TEST_F(AcquisitionTest, GetDataBeforeAnyFrameAsksForTooMuch) {
    connect();
    double value = 1.0;
    int number = 0;
    int stamp = 0;
    EXPECT_EQ(kovra_getData(&value, 1, &number, &stamp), -2);
    EXPECT_EQ(value, 1.0);
}

// The bound is the frame whose header the run read last; the slot answers for
// what it holds. A run whose first frame never arrived whole has read a header
// and stored nothing: a request within that frame gets "No Data Available"
// (and zeros), one beyond it -2 with the buffer untouched.
TEST_F(AcquisitionTest, GetDataWithinAFrameThatNeverArrivedWholeHasNoData) {
    behave([](Behaviour& b) { b.stream.closeMidFrame = true; });
    connect();
    ASSERT_EQ(start(1, 512, 0), 0);
    ASSERT_TRUE(waitFor(errorEvent()));
    ASSERT_TRUE(kovra::defaultInstrument().existingWorker()->waitUntilFinished(5000));
    std::vector<double> values(1024, 1.0);
    int number = -5;
    int stamp = -5;
    EXPECT_EQ(kovra_getData(values.data(), 1024, &number, &stamp), 9);
    EXPECT_EQ(values.front(), 0.0);
    EXPECT_EQ(values.back(), 0.0);
    values.assign(1025, 1.0);
    EXPECT_EQ(kovra_getData(values.data(), 1025, &number, &stamp), -2);
    EXPECT_EQ(values.front(), 1.0);
    EXPECT_EQ(kovra_getLastErrorCode(), 32769);  // neither answer is stored
}

}  // namespace
