// Faults of the instrument, of its connection and of the data file, against the
// simulator, seen by a host through the public C interface: how each run ends,
// what it delivered up to the fault, that the host's calls return promptly and
// that nothing is left behind (a descriptor, a thread) for the next run. Some
// cases wait out the 20 s dead-man time for real; CTest runs them side by side.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/acquisitionWorker.h"
#include "acquisition/instrumentRegistry.h"
#include "acquisitionFixture.h"
#include "api/internalEntryPoints.h"
#include "caseName.h"
#include "childProcess.h"
#include "defaultStreamer.h"
#include "kovraDataStreamer.h"
#include "logCapture.h"
#include "output/multifileWriter.h"
#include "privateTmpfs.h"
#include "processCounts.h"
#include "processReset.h"
#include "simulatorProcess.h"
#include "spcFile.h"
#include "streamerFixture.h"

#if defined(__SANITIZE_THREAD__)
#define KOVRA_UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KOVRA_UNDER_THREAD_SANITIZER 1
#endif
#endif

using kovrasim::Behaviour;
using kovrasim::FrameChunking;
using kovrasim::StreamBehaviour;
using kovratest::secondsTaken;

namespace {

constexpr int eventWaitMs = 10000;
// No host call may hold its caller longer than this, whatever the instrument does.
constexpr double hostCallLimitSeconds = 7.0;
// Notifiers and frames this far apart: every fetch on the coadd event sees the
// interferogram that set it.
constexpr int pacedScanIntervalMs = 100;
constexpr int descriptorSettleMs = 2000;

// 0x8000 | 1: the read failed; the system error behind it tells a reset from a close.
constexpr int readFailedCode = 32769;

std::string lastErrorText() {
    char text[256];
    kovra_getLastError(0, text, sizeof text);
    return text;
}

// What the host cannot read back: whether a failed read was a reset or a close.
int storedSystemError() {
    kovra::StreamerUse streamer;
    return streamer ? streamer->getLastSystemError() : -1;
}

// The interferograms of one run as the host fetched them, by their number.
struct RunRecord {
    bool ended = false;  // the files or the error event came
    double seconds = 0;  // from kovra_start to that event
    std::map<int, std::vector<double>> interferograms;
};

class FaultTest : public kovratest::AcquisitionFixture {
protected:
    void behave(const std::function<void(StreamBehaviour&)>& fault) {
        Behaviour behaviour;
        behaviour.stream.scanIntervalMs = pacedScanIntervalMs;
        fault(behaviour.stream);
        simulator.setBehaviour(behaviour);
    }

    // Starts a run and fetches each interferogram on its coadd event until the
    // files or the error event, for at most limitMs.
    RunRecord run(int files, int points, int limitMs, const std::wstring& file = L"") {
        RunRecord record;
        record.seconds = secondsTaken([&] {
            EXPECT_EQ(kovra_start(1, points, 0, 0, files, nullptr, coaddEvent(), filesEvent(), errorEvent(),
                                  file.empty() ? nullptr : file.c_str()),
                      0);
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
            for (;;) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
                void* wanted[3] = {coaddEvent(), filesEvent(), errorEvent()};
                const int which = kovra_waitForEvents(wanted, 3, std::max<int>(0, static_cast<int>(left.count())));
                if (which < 0) return;
                if (which > 0) break;
                kovra_resetEvent(coaddEvent());
                std::vector<double> values(2 * static_cast<std::size_t>(points));
                int number = -1;
                if (kovra_getData(values.data(), 2 * points, &number, nullptr) == 0)
                    record.interferograms.emplace(number, std::move(values));
            }
            record.ended = true;
        });
        return record;
    }
};

// ---------------------------------------------------------------------------
// The connection breaks, stalls or carries rubbish

struct ConnectionFault {
    const char* name;
    std::function<void(StreamBehaviour&)> fault;
    int files;
    int points;
    int delivered;          // interferograms the run hands over before it ends
    int code;               // lastError at its end
    int systemError;        // the system error stored with it (Winsock numbering); -1: either
    double atLeastSeconds;  // from the start to the end of the run
    double atMostSeconds;   // a fault that must be noticed at once, not by the dead-man time; 0: no limit
};
void PrintTo(const ConnectionFault& c, std::ostream* out) { *out << c.name; }

class ConnectionFaultTest : public FaultTest, public ::testing::WithParamInterface<ConnectionFault> {};

TEST_P(ConnectionFaultTest, EndsAsItShouldAndTheNextRunGetsTheSameInterferogram) {
    const ConnectionFault& c = GetParam();
    behave(c.fault);
    ASSERT_NE(kovra::defaultInstrument().workerCreatingIt(), nullptr);  // its events live for the process
    const int descriptors = kovratest::openDescriptorCount();
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);

    const RunRecord faulty = run(c.files, c.points, 60000);
    ASSERT_TRUE(faulty.ended) << "neither the files nor the error event within 60 s";
    const bool endsOnError = c.code != 0;
    EXPECT_EQ(isSet(errorEvent()), endsOnError);
    EXPECT_EQ(isSet(filesEvent()), !endsOnError);
    EXPECT_EQ(kovra_getLastErrorCode(), c.code) << lastErrorText();
    if (c.systemError >= 0) {
        EXPECT_EQ(storedSystemError(), c.systemError);
    }
    EXPECT_GE(faulty.seconds, c.atLeastSeconds);
    if (c.atMostSeconds > 0) {
        EXPECT_LT(faulty.seconds, c.atMostSeconds);
    }
    ASSERT_EQ(static_cast<int>(faulty.interferograms.size()), c.delivered);
    if (c.delivered > 0) {
        EXPECT_EQ(faulty.interferograms.rbegin()->first, c.delivered - 1) << "numbered 0, 1, ... by the run";
    }
    if (!endsOnError) {
        EXPECT_TRUE(simulator.waitForCommand("stop", 5000)) << "a run that ends well says stop";
    }

    EXPECT_LT(secondsTaken([] { EXPECT_EQ(kovra_stop(), 0); }), hostCallLimitSeconds);
    EXPECT_LT(secondsTaken([] { EXPECT_EQ(kovra_disconnect(), 0); }), hostCallLimitSeconds);
    // The library's socket and the simulator's end of it are both gone.
    EXPECT_EQ(kovratest::awaitDescriptorCount(descriptors, descriptorSettleMs), descriptors);

    // A sound instrument: the next run connects afresh, and its frames (numbered
    // from 1 again per connection) carry what the faulty run's did.
    behave([](StreamBehaviour&) {});
    resetEvents();
    const RunRecord sound = run(1, c.points, 20000);
    ASSERT_TRUE(sound.ended);
    ASSERT_TRUE(isSet(filesEvent())) << lastErrorText();
    ASSERT_EQ(sound.interferograms.count(0), 1u);
    EXPECT_EQ(simulator.connectionCount(), 2);
    if (c.delivered > 0) {
        EXPECT_EQ(faulty.interferograms.at(0), sound.interferograms.at(0));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ConnectionFaultTest,
    ::testing::Values(
        // Half a frame, then a reset instead of a close: the read fails at once.
        ConnectionFault{"resetMidFrame", [](StreamBehaviour& s) { s.resetMidFrame = true; }, 0, 1024, 0, readFailedCode,
                        10054, 0.0, 15.0},
        // The instrument closes after its second frame: both arrive, then the run
        // ends. The read sees the end of the stream, or a broken pipe once the
        // next start command has drawn a reset.
        ConnectionFault{"closedBetweenFrames", [](StreamBehaviour& s) { s.closeAfterFrames = 2; }, 0, 1024, 2,
                        readFailedCode, -1, 0.0, 15.0},
        // A silence short of the dead-man time and one past it: scriptedPeerTest
        // (StallBeforeTheFrameTest), on the virtual clock.
        // More noise ahead of every frame than the receive buffer holds: each
        // overflow drops it, and each frame behind it is still found whole.
        ConnectionFault{"garbageBeyondTheBufferBeforeEveryFrame",
                        [](StreamBehaviour& s) { s.garbageBeforeFrame = 1200000; }, 2, 1024, 2, 0, 0, 0.0, 0.0},
        // One byte per send: a frame put together from a thousand reads.
        ConnectionFault{"oneByteAtATime", [](StreamBehaviour& s) { s.chunking = FrameChunking::byteByByte; }, 1, 64, 1,
                        0, 0, 0.0, 0.0}),
    kovratest::CaseName{});

// The instrument was there for one run and is gone at the next: the run fails
// on its connect without holding the host, and works again once it is back.
TEST_F(FaultTest, RefusedConnectionBetweenRunsSetsTheErrorEventAndTheInstrumentIsFoundAgain) {
    behave([](StreamBehaviour&) {});
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);
    ASSERT_TRUE(run(1, 256, 20000).ended);
    ASSERT_TRUE(isSet(filesEvent()));
    ASSERT_EQ(kovra_stop(), 0);

    const std::uint16_t port = simulator.port();
    simulator.stop();
    const int descriptors = kovratest::openDescriptorCount();
    resetEvents();
    const RunRecord refused = run(0, 256, 10000);
    ASSERT_TRUE(refused.ended);
    EXPECT_TRUE(isSet(errorEvent()));
    EXPECT_EQ(kovra_getLastErrorCode(), 42829) << lastErrorText();
    EXPECT_TRUE(refused.interferograms.empty());
    EXPECT_LT(secondsTaken([] { EXPECT_EQ(kovra_stop(), 0); }), hostCallLimitSeconds);
    EXPECT_EQ(kovratest::awaitDescriptorCount(descriptors, descriptorSettleMs), descriptors);

    ASSERT_TRUE(simulator.start("127.0.0.1", port)) << simulator.startError();
    resetEvents();
    ASSERT_TRUE(run(1, 256, 20000).ended);
    EXPECT_TRUE(isSet(filesEvent())) << lastErrorText();
}

// ---------------------------------------------------------------------------
// The data file cannot be written

enum class FileTrouble { deviceFull, missingDirectory, smallFilesystem, largestFileSize, frameSizeChanges };

struct FileFault {
    const char* name;
    FileTrouble trouble;
    int saved;           // subfiles that reach the file
    const char* reason;  // what the log says of the first interferogram that did not
};
void PrintTo(const FileFault& c, std::ostream* out) { *out << c.name; }

class FileFaultTest : public FaultTest, public ::testing::WithParamInterface<FileFault> {
protected:
    void TearDown() override {
        kovra::reference::limitFileSize(std::numeric_limits<std::int64_t>::max());
        FaultTest::TearDown();
    }
};

// The file is the host's record, not the acquisition: a file that cannot be
// written loses what does not fit, and the run goes on as if there were none;
// but the loss is not silent: the first interferogram that the file did not
// get stores code 18 (after the 0 that the run stored when it began to stream)
// and the log says why.
TEST_P(FileFaultTest, RunGoesOnAndWhatWasWrittenStaysReadable) {
    constexpr int files = 4;
    constexpr int points = 1024;  // a subfile of 32 + 2048 * 4 bytes
    constexpr std::size_t subfileBytes = 32 + 2048 * 4;
    const FileFault& c = GetParam();
    std::unique_ptr<kovratest::PrivateTmpfs> tmpfs;
    std::filesystem::path path = directory / "run.spc";
    std::function<void(StreamBehaviour&)> stream = [](StreamBehaviour&) {};
    switch (c.trouble) {
        case FileTrouble::deviceFull: path = "/dev/full"; break;
        case FileTrouble::missingDirectory: path = directory / "no-such-directory" / "run.spc"; break;
        case FileTrouble::smallFilesystem:
            if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs in a mount namespace of its own";
            // Room for the main header and two subfiles, not for a third (tmpfs counts whole pages).
            tmpfs = std::make_unique<kovratest::PrivateTmpfs>(24 * 1024);
            if (!tmpfs->mounted()) GTEST_SKIP() << "cannot mount a private tmpfs: " << tmpfs->error();
            path = std::filesystem::path(tmpfs->directory()) / "run.spc";
            break;
        case FileTrouble::largestFileSize:
            // The limit of 2^31 - 1 bytes, brought down to two subfiles.
            kovra::reference::limitFileSize(static_cast<std::int64_t>(512 + 2 * subfileBytes));
            break;
        case FileTrouble::frameSizeChanges: stream = [](StreamBehaviour& s) { s.doubleSizeAfterFrames = 2; }; break;
    }
    behave(stream);
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);
    kovratest::LogCapture log;
    const RunRecord record = run(files, points, 30000, wide(path));
    ASSERT_TRUE(record.ended);
    EXPECT_TRUE(isSet(filesEvent()));
    EXPECT_FALSE(isSet(errorEvent()));
    EXPECT_EQ(kovra_getLastErrorCode(), 18) << lastErrorText();
    EXPECT_EQ(lastErrorText(), "Could not write the data file");
    ASSERT_EQ(record.interferograms.size(), static_cast<std::size_t>(files)) << "every interferogram reached the host";
    EXPECT_TRUE(simulator.waitForCommand("stop", 5000));
    ASSERT_EQ(kovra_stop(), 0);  // the run has closed its file by now
    EXPECT_TRUE(log.contains("KovraStreamer: interferogram " + std::to_string(c.saved) + " not saved: " + c.reason))
        << "the first one that the file did not get";
    EXPECT_EQ(log.count("KovraStreamer: setLastError 18"), 1) << "stored once, at the first";
    EXPECT_TRUE(log.contains("KovraStreamer: " + std::to_string(files - c.saved) +
                             " interferograms of this run were not saved to the data file"));

    switch (c.trouble) {
        case FileTrouble::deviceFull: EXPECT_TRUE(std::filesystem::is_character_file("/dev/full")); break;
        case FileTrouble::missingDirectory:
            EXPECT_FALSE(std::filesystem::exists(path.parent_path())) << "the writer creates no directories";
            break;
        case FileTrouble::largestFileSize: EXPECT_TRUE(log.contains("MultifileWriter::write file full")); break;
        case FileTrouble::frameSizeChanges:
            EXPECT_TRUE(log.contains("MultifileWriter::write point count 4096, file has 2048"));
            break;
        case FileTrouble::smallFilesystem: break;
    }
    if (c.saved > 0) {
        const kovratest::SpcFile file = kovratest::readSpcFile(path.string());
        ASSERT_TRUE(file.readable);
        EXPECT_EQ(file.declaredSubfiles, static_cast<std::uint32_t>(c.saved))
            << "the subfiles that fitted, and no more";
        ASSERT_EQ(file.subfiles.size(), file.declaredSubfiles);
        for (std::size_t s = 0; s < file.subfiles.size(); ++s) {
            EXPECT_EQ(file.subfiles[s].index, s);
            const std::vector<double>& fetched = record.interferograms.at(static_cast<int>(s));
            ASSERT_EQ(file.subfiles[s].values.size(), fetched.size());
            for (std::size_t i = 0; i < fetched.size(); ++i)
                ASSERT_EQ(file.subfiles[s].values[i], static_cast<float>(fetched[i])) << "subfile " << s;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileFaultTest,
    ::testing::Values(
        FileFault{"deviceFull", FileTrouble::deviceFull, 0, "writing the data file failed, error 28"},
        FileFault{"missingDirectory", FileTrouble::missingDirectory, 0, "the data file did not open"},
        FileFault{"smallFilesystem", FileTrouble::smallFilesystem, 2, "writing the data file failed, error 28"},
        FileFault{"largestFileSize", FileTrouble::largestFileSize, 2,
                  "the data file has reached its largest size, 2147483647 bytes"},
        // Frames of twice the size from the third on: they would shift every
        // later subfile under a reader.
        FileFault{"frameSizeChanges", FileTrouble::frameSizeChanges, 2, "its point count differs from the file's"}),
    kovratest::CaseName{});

// A host that is killed during a run (or a machine that loses power) never
// closes its file: the file must still declare the subfiles that reached it.
// The host runs as a child process that acquires into the file and says on
// its standard output when each interferogram has arrived (its coadd event is
// set after the interferogram has been written); it is killed with SIGKILL
// after the third.
constexpr const char* crashChildVariable = "KOVRA_CRASH_CHILD";

TEST(ChildMode, AcquiresIntoAFileUntilKilled) {
    const char* setting = std::getenv(crashChildVariable);
    if (setting == nullptr) GTEST_SKIP() << "runs only as the child of KilledHostTest";
    const std::string text(setting);
    const std::size_t bar = text.find('|');
    ASSERT_NE(bar, std::string::npos);
    const std::string address = text.substr(0, bar);
    const std::string name = text.substr(bar + 1);
    const std::wstring file(name.begin(), name.end());  // the test's paths are ASCII
    ASSERT_EQ(kovra_connect(address.c_str()), 0);
    void* coadd = kovra_createEvent();
    ASSERT_EQ(kovra_start(1, 1024, 0, 0, 0, nullptr, coadd, nullptr, nullptr, file.c_str()), 0);
    // Bounded: the parent kills it long before.
    for (int interferograms = 1; interferograms <= 50; ++interferograms) {
        ASSERT_EQ(kovra_waitForEvent(coadd, eventWaitMs), 0);
        kovra_resetEvent(coadd);
        std::printf("interferogram %d\n", interferograms);
        std::fflush(stdout);
    }
}

class KilledHostTest : public kovratest::AcquisitionFixture {};

TEST_F(KilledHostTest, LeavesAFileThatDeclaresEverySubfileOnDisk) {
    constexpr std::size_t subfileBytes = 32 + 2048 * 4;  // 1024 points a half
    Behaviour behaviour;
    behaviour.stream.scanIntervalMs = pacedScanIntervalMs;  // a frame every 200 ms or so
    simulator.setBehaviour(behaviour);
    const std::filesystem::path path = directory / "killed.spc";
    ::setenv(crashChildVariable, (simulator.address() + "|" + path.string()).c_str(), 1);
    kovratest::ChildProcess host;
    const bool started = host.start({"/proc/self/exe", "--gtest_filter=ChildMode.AcquiresIntoAFileUntilKilled"}, true);
    ::unsetenv(crashChildVariable);
    ASSERT_TRUE(started) << host.startError();
    // Its output holds the test framework's lines too; a few dozen at most.
    bool third = false;
    for (int lines = 0; lines < 50 && !third; ++lines) {
        const std::optional<std::string> line = host.readLine(eventWaitMs);
        ASSERT_TRUE(line.has_value()) << "the third interferogram did not arrive";
        third = *line == "interferogram 3";
    }
    ASSERT_TRUE(third);
    const std::optional<int> status = host.stop(SIGKILL, 5000);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << kovratest::describeWaitStatus(*status);

    std::error_code missing;
    const std::uintmax_t size = std::filesystem::file_size(path, missing);
    ASSERT_FALSE(missing) << path << ": " << missing.message();
    ASSERT_GE(size, 512 + 3 * subfileBytes);
    const auto whole = static_cast<std::uint32_t>((size - 512) / subfileBytes);
    const kovratest::SpcFile file = kovratest::readSpcFile(path.string());
    ASSERT_TRUE(file.readable);
    EXPECT_EQ(file.declaredSubfiles, whole) << "every whole subfile on disk, " << size << " bytes";
    EXPECT_GE(file.declaredSubfiles, 3u);
    ASSERT_EQ(file.subfiles.size(), file.declaredSubfiles);
    for (std::size_t s = 0; s < file.subfiles.size(); ++s) {
        EXPECT_EQ(file.subfiles[s].index, s);
        EXPECT_EQ(file.subfiles[s].values.size(), 2048u);
    }
}

// ---------------------------------------------------------------------------
// kovra_stop on one host thread while another fetches without pause

#if defined(KOVRA_UNDER_THREAD_SANITIZER)
constexpr int startStopCycles = 100;  // every access is checked: many times slower
#else
constexpr int startStopCycles = 300;
#endif

// Ends the process with a message when the cycles stop making progress, so a
// deadlock shows where it happened rather than as a time-out of the whole case.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              auto lastChange = std::chrono::steady_clock::now();
              int seen = progress.load();
              while (!done_.load()) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
                  if (progress.load() != seen) {
                      seen = progress.load();
                      lastChange = std::chrono::steady_clock::now();
                  } else if (std::chrono::steady_clock::now() - lastChange > limit) {
                      std::fprintf(stderr, "no progress for %lld s at step %d: deadlock\n",
                                   static_cast<long long>(limit.count()), seen);
                      std::abort();
                  }
              }
          }) {}
    ~Watchdog() {
        done_.store(true);
        thread_.join();
    }
    std::atomic<int> progress{0};

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST(StopDuringGetDataTest, CyclesLeaveNoThreadOrDescriptorBehindAndNeverHang) {
    kovratest::SimulatorProcess instrument(
        {KOVRA_SIMULATOR_PATH, "--host", "127.0.0.1", "--port", "0", "--scan-interval", "1"});
    ASSERT_TRUE(instrument.start()) << instrument.error();
    kovra_stop();
    kovra::reference::resetProcessState();
    ASSERT_EQ(kovra_connect(instrument.address().c_str()), 0);
    void* coadd = kovra_createEvent();
    void* error = kovra_createEvent();
    ASSERT_NE(coadd, nullptr);
    ASSERT_NE(error, nullptr);
    constexpr int points = 256;
    const auto startRun = [&] { return kovra_start(1, points, 0, 0, 0, nullptr, coadd, nullptr, error, nullptr); };

    // One cycle first: the worker thread object and its events live for the
    // process, so they count from here on.
    ASSERT_EQ(startRun(), 0);
    ASSERT_EQ(kovra_waitForEvent(coadd, eventWaitMs), 0);
    ASSERT_EQ(kovra_stop(), 0);
    const int descriptorsBefore = kovratest::openDescriptorCount();
    const int threadsBefore = kovratest::threadCount();

    std::atomic<bool> fetching{true};
    std::atomic<long> copied{0};
    std::atomic<long> notReady{0};
    std::atomic<long> other{0};
    {
        Watchdog watchdog(std::chrono::seconds(30));
        std::thread reader([&] {
            std::vector<double> values(2 * points);
            for (long i = 0; i < 200000000L && fetching.load(); ++i) {
                int number = 0;
                int stamp = 0;
                const int result = kovra_getData(values.data(), 2 * points, &number, &stamp);
                (result == 0 ? copied : (result == 9 || result == -2) ? notReady : other).fetch_add(1);
            }
        });
        double slowestStop = 0;
        for (int cycle = 0; cycle < startStopCycles; ++cycle) {
            kovra_resetEvent(coadd);
            ASSERT_EQ(startRun(), 0) << "cycle " << cycle << ": " << lastErrorText();
            // Stop at different points of a run: while it connects, while the
            // first frame is on its way, and just after an interferogram.
            if (cycle % 3 == 1) {
                EXPECT_EQ(kovra_waitForEvent(coadd, eventWaitMs), 0) << "cycle " << cycle;
            } else if (cycle % 3 == 2) {
                std::this_thread::sleep_for(std::chrono::milliseconds(cycle % 7));
            }
            const double seconds = secondsTaken([] { EXPECT_EQ(kovra_stop(), 0); });
            slowestStop = std::max(slowestStop, seconds);
            EXPECT_FALSE(kovra_waitForEvent(error, 0) == 0) << "cycle " << cycle << ": " << lastErrorText();
            watchdog.progress.fetch_add(1);
        }
        fetching.store(false);
        reader.join();
        EXPECT_LT(slowestStop, hostCallLimitSeconds);
        std::printf("%d start/stop cycles; slowest kovra_stop %.3f s; getData copied %ld, not ready %ld\n",
                    startStopCycles, slowestStop, copied.load(), notReady.load());
    }
    EXPECT_GT(copied.load(), 0) << "interferograms reached the fetching thread";
    EXPECT_EQ(other.load(), 0) << "kovra_getData gave only 0, 9 or -2";

    const int descriptorsAfter = kovratest::awaitDescriptorCount(descriptorsBefore, descriptorSettleMs);
    const int threadsAfter = kovratest::threadCount();
    std::printf("descriptors before %d, after %d; threads before %d, after %d\n", descriptorsBefore, descriptorsAfter,
                threadsBefore, threadsAfter);
    EXPECT_EQ(descriptorsAfter, descriptorsBefore);
    EXPECT_EQ(threadsAfter, threadsBefore);

    kovra::reference::resetProcessState();
    kovra_destroyEvent(coadd);
    kovra_destroyEvent(error);
    const std::optional<int> status = instrument.stop();
    ASSERT_TRUE(status.has_value()) << "the simulator did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << kovratest::describeWaitStatus(*status);
}

}  // namespace
