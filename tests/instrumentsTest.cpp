// Instruments by handle: opening and closing them, and two of them acquiring
// at the same time from two simulators, each getting only its own frames,
// files and error codes whatever happens to the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "acquisitionFixture.h"
#include "api/internalEntryPoints.h"
#include "caseName.h"
#include "instrumentSimulator.h"
#include "kovraDataStreamer.h"
#include "logCapture.h"
#include "spcFile.h"

namespace {

using kovrasim::Behaviour;
using kovrasim::InstrumentSimulator;

constexpr int points = 32768;  // sample pairs per half: the largest frame
// 2 * 32768 = 65536 values make one interferogram, which is the size of the host's buffer and also
// the point count expected in the files.
constexpr int interferogramPoints = 2 * points;
// Both acquire for at least phaseTime before and after the trouble (dozens of
// frames each, interleaved on the two connections), and until each one that
// goes on has fetched fetchesEachPhase interferograms in that phase: counted
// as well as timed, since a loaded machine (or Wine) may deliver few frames of
// this size in a second. The wait is bounded only against a hang.
constexpr auto phaseTime = std::chrono::milliseconds(1000);
constexpr int fetchesEachPhase = 3;
constexpr auto fetchWaitLimit = std::chrono::seconds(60);
constexpr int eventWaitMs = 10000;
constexpr int closedLoopback = 42829;  // connection refused

// Takes the index of the largest magnitude among the first 32768 values, so values must hold at
// least that many. The comparison is strict, so equal magnitudes keep the lower index, and nothing
// in the second half can change the result.
int peakOfFirstHalf(const double* values) {
    int peak = 0;
    for (int i = 1; i < points; ++i) {
        if (std::fabs(values[i]) > std::fabs(values[peak])) peak = i;
    }
    return peak;
}

// The same search on values read back from a file, bounded by their real count as well, since a
// subfile may be shorter than expected. An empty vector gives 0, which matches neither burst
// position used below (1000 and 3000), so the comparison fails instead of reading past the end.
int peakOfFirstHalf(const std::vector<float>& values) {
    int peak = 0;
    for (int i = 1; i < points && i < static_cast<int>(values.size()); ++i) {
        if (std::fabs(values[i]) > std::fabs(values[peak])) peak = i;
    }
    return peak;
}

// One instrument of a case: its simulator (with its own burst position, so
// that each interferogram tells where it came from), its handle, its events,
// its file, and the host thread that fetches on its coadd event.
struct Side {
    // Only sets the simulator up; the test must start it before its address can be opened. The
    // events are made here so that they exist before start() hands them to the run.
    explicit Side(int burstIndex) : burst(burstIndex) {
        Behaviour behaviour;
        behaviour.stream.burstIndex = burstIndex;
        behaviour.stream.scanIntervalMs = 1;
        simulator.setBehaviour(behaviour);
        for (void*& event : events) event = kovra_createEvent();
    }
    // The instrument is closed before its events are destroyed, because a run that is still going
    // holds them and may set them. The simulator, being a member, outlives this body. If opening
    // failed the handle is still null, which kovra_closeInstrument accepts.
    ~Side() {
        kovra_closeInstrument(instrument);
        for (void* event : events) kovra_destroyEvent(event);
    }
    // A copy would close the same handle and destroy the same events a second time.
    Side(const Side&) = delete;
    Side& operator=(const Side&) = delete;

    void* coadd() const { return events[0]; }
    void* files() const { return events[1]; }
    void* error() const { return events[2]; }

    // Starts a run of full-size frames that writes to file; the event place before coadd() stays
    // null. Returns the code of the call for the test to check.
    int start(const std::wstring& file) {
        return kovra_instrumentStart(instrument, 1, points, 0, 0, 0, nullptr, coadd(), files(), error(), file.c_str());
    }

    // Fetches on each coadd event until the files or the error event, or
    // until done is set.
    void fetchUntilDone(const std::atomic<bool>& done) {
        std::vector<double> values(interferogramPoints);
        while (!done.load()) {
            // The order matters: the wait returns the index of the event, so 0 means an
            // interferogram to fetch, while 1 (files) and 2 (error) both end the loop.
            void* wanted[3] = {coadd(), files(), error()};
            const int which = kovra_waitForEvents(wanted, 3, 50);
            // Nothing was set within 50 ms, so done is looked at again; this bounds how long a
            // join can take once done is set.
            if (which < 0) continue;
            if (which > 0) break;
            // Reset before the fetch, not after it: a frame that arrives during the fetch sets the
            // event again and gets its own round, whereas a later reset would wipe out that
            // signal.
            kovra_resetEvent(coadd());
            int number = -1;
            if (kovra_instrumentGetData(instrument, values.data(), interferogramPoints, &number, nullptr) != 0)
                continue;
            // Keyed by number, so fetching the same interferogram twice leaves one entry but
            // raises fetchedCount twice; the map can therefore be smaller than the count.
            fetched[number] = peakOfFirstHalf(values.data());
            fetchedCount.fetch_add(1);
        }
    }

    // Waits until this side has fetched at least count interferograms.
    bool awaitFetched(int count) const {
        // count is a total since the start of the run, not an increase, so callers add what they
        // saw earlier: with 5 fetched before, waiting for three more means awaitFetched(8). It
        // polls every 10 ms and gives up with false after the limit.
        const auto limit = std::chrono::steady_clock::now() + fetchWaitLimit;
        while (fetchedCount.load() < count) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    int burst;
    InstrumentSimulator simulator;
    // Null until kovra_openInstrument fills it in.
    kovra_Instrument* instrument = nullptr;
    void* events[3] = {};
    // The peak of each fetched interferogram by its number (read once the
    // host thread has ended), and how many were fetched so far.
    std::map<int, int> fetched;
    // Atomic because the test thread polls it while the host thread is still adding; the map
    // beside it has no such protection and has to wait for the join.
    std::atomic<int> fetchedCount{0};
};

enum class Trouble {
    none,          // both go on to the end
    firstStopped,  // the host stops the first halfway
    firstVanishes  // the first one's simulator goes away halfway
};

struct TwoInstrumentsCase {
    const char* name;
    Trouble trouble;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; without it a failing case would be shown as raw bytes.
void PrintTo(const TwoInstrumentsCase& c, std::ostream* out) { *out << c.name; }

class TwoInstrumentsTest : public kovratest::AcquisitionFixture,
                           public ::testing::WithParamInterface<TwoInstrumentsCase> {};

TEST_P(TwoInstrumentsTest, EachGetsOnlyItsOwnFramesFilesAndCodes) {
    const Trouble trouble = GetParam().trouble;
    // The two positions differ and both lie within the first half, so the peak index alone tells
    // which simulator a frame came from.
    Side first(1000);
    Side second(3000);
    // Port 0 lets the system choose a free port, so both simulators can share 127.0.0.1. The
    // address is complete only after this call, hence start before open.
    ASSERT_TRUE(first.simulator.start("127.0.0.1", 0));
    ASSERT_TRUE(second.simulator.start("127.0.0.1", 0));
    ASSERT_EQ(kovra_openInstrument(first.simulator.address().c_str(), &first.instrument), 0);
    ASSERT_EQ(kovra_openInstrument(second.simulator.address().c_str(), &second.instrument), 0);
    ASSERT_EQ(kovra_instrumentConnect(first.instrument), 0);
    ASSERT_EQ(kovra_instrumentConnect(second.instrument), 0);

    const std::filesystem::path firstFile = directory / "first.spc";
    const std::filesystem::path secondFile = directory / "second.spc";
    ASSERT_EQ(first.start(wide(firstFile)), 0);
    ASSERT_EQ(second.start(wide(secondFile)), 0);
    std::atomic<bool> done{false};
    // From here to the joins only EXPECT is used: an ASSERT would return from the test with
    // running threads, and destroying a joinable std::thread ends the whole program.
    std::thread firstHost([&] { first.fetchUntilDone(done); });
    std::thread secondHost([&] { second.fetchUntilDone(done); });

    std::this_thread::sleep_for(phaseTime);
    EXPECT_TRUE(first.awaitFetched(fetchesEachPhase));
    EXPECT_TRUE(second.awaitFetched(fetchesEachPhase));
    if (trouble == Trouble::firstStopped) {
        EXPECT_EQ(kovra_instrumentStop(first.instrument), 0);
    }
    if (trouble == Trouble::firstVanishes) first.simulator.stop();
    // Both counts are taken after the stop or the loss, so interferograms that the second fetched
    // earlier do not count towards the three it must still deliver.
    const int firstBeforeTrouble = first.fetchedCount.load();
    const int secondBeforeTrouble = second.fetchedCount.load();
    if (trouble == Trouble::firstVanishes) {
        EXPECT_TRUE(waitFor(first.error(), eventWaitMs)) << "its run ends";
    }
    std::this_thread::sleep_for(phaseTime);
    EXPECT_TRUE(second.awaitFetched(secondBeforeTrouble + fetchesEachPhase)) << "the second goes on";
    if (trouble == Trouble::none) {
        EXPECT_TRUE(first.awaitFetched(firstBeforeTrouble + fetchesEachPhase));
    }
    // The codes are read before the stops below, so they tell of the trouble itself and not of the
    // shutdown.
    const int firstCode = kovra_instrumentGetLastErrorCode(first.instrument);
    const int secondCode = kovra_instrumentGetLastErrorCode(second.instrument);
    EXPECT_EQ(kovra_instrumentStop(second.instrument), 0);
    // In the firstStopped case this is the second stop, and in the firstVanishes case the run has
    // already ended by itself; both must still answer 0.
    EXPECT_EQ(kovra_instrumentStop(first.instrument), 0);
    // Needed in case a host thread has seen neither its files nor its error event. The maps are
    // read only after both joins.
    done.store(true);
    firstHost.join();
    secondHost.join();

    switch (trouble) {
        case Trouble::none:
        case Trouble::firstStopped: EXPECT_EQ(firstCode, 0); break;
        case Trouble::firstVanishes:
            EXPECT_NE(firstCode & KOVRA_SOCKET_CODE_BIT, 0) << "a socket-layer code: " << firstCode;
            break;
    }
    EXPECT_EQ(secondCode, 0) << "the second knows nothing of the first's trouble";
    EXPECT_FALSE(isSet(second.error()));
    EXPECT_EQ(isSet(first.error()), trouble == Trouble::firstVanishes);

    for (const Side* side : {&first, &second}) {
        // Counts distinct interferograms. It is an ASSERT because rbegin() further down must not
        // be used on an empty map.
        ASSERT_GE(side->fetched.size(), static_cast<std::size_t>(fetchesEachPhase)) << "burst " << side->burst;
        for (const auto& [number, peak] : side->fetched) {
            EXPECT_EQ(peak, side->burst) << "interferogram " << number << " came from the other instrument";
        }
    }

    for (const auto& [side, path] : {std::pair{&first, firstFile}, std::pair{&second, secondFile}}) {
        const kovratest::SpcFile file = kovratest::readSpcFile(path.string());
        ASSERT_TRUE(file.readable) << path;
        EXPECT_EQ(file.points, static_cast<std::uint32_t>(interferogramPoints));
        // Numbers count from 0, so if the highest one fetched is 11 the file needs at least 12
        // subfiles.
        EXPECT_GT(file.subfiles.size(), static_cast<std::size_t>(side->fetched.rbegin()->first))
            << "every interferogram fetched is in its own instrument's file";
        // Checks the whole file, including subfiles whose interferograms the host thread never
        // fetched.
        for (const kovratest::SpcSubfile& subfile : file.subfiles) {
            EXPECT_EQ(peakOfFirstHalf(subfile.values), side->burst) << path << " subfile " << subfile.index;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Troubles, TwoInstrumentsTest,
                         ::testing::Values(TwoInstrumentsCase{"bothAcquire", Trouble::none},
                                           TwoInstrumentsCase{"firstStoppedSecondGoesOn", Trouble::firstStopped},
                                           TwoInstrumentsCase{"firstVanishesSecondGoesOn", Trouble::firstVanishes}),
                         kovratest::CaseName{});

// ---------------------------------------------------------------------------
// Opening, closing and handles

struct OpenCase {
    const char* name;
    const char* address;  // "first": the address of the open instrument; "default": of the default one
    bool withHandle;      // a place for the handle
    int result;
};
void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.name; }

class OpenInstrumentTest : public kovratest::AcquisitionFixture, public ::testing::WithParamInterface<OpenCase> {};
class InstrumentHandleTest : public kovratest::AcquisitionFixture {};

TEST_P(OpenInstrumentTest, ChecksTheAddressAndConnectsNothing) {
    const OpenCase& c = GetParam();
    InstrumentSimulator other;
    ASSERT_TRUE(other.start("127.0.0.1", 0));
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);  // the default instrument
    // Together with the connected default instrument this gives two addresses already in use, one
    // for each way an address can be taken.
    kovra_Instrument* open = nullptr;
    ASSERT_EQ(kovra_openInstrument(other.address().c_str(), &open), 0);
    const int connectionsBefore = other.connectionCount();

    // A std::string must not be built from a null pointer, so null becomes empty here and is
    // passed on as null again in the call. The words "first" and "default" stand for addresses
    // whose ports are known only at run time.
    std::string address = c.address != nullptr ? c.address : "";
    if (address == "first") address = other.address();
    if (address == "default") address = simulator.address();
    if (address == "firstWithoutItsPort") address = "127.0.0.1";
    kovra_Instrument* opened = nullptr;
    const int result =
        kovra_openInstrument(c.address != nullptr ? address.c_str() : nullptr, c.withHandle ? &opened : nullptr);
    EXPECT_EQ(result, c.result);
    // Holds for the case without a place for the handle too, since opened is then never passed and
    // stays null.
    EXPECT_EQ(opened != nullptr, result == 0);
    EXPECT_EQ(other.connectionCount(), connectionsBefore) << "opening connects nothing";
    kovra_closeInstrument(opened);
    kovra_closeInstrument(open);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, OpenInstrumentTest,
    ::testing::Values(OpenCase{"anotherAddress", "127.0.0.2:9", true, 0},
                      OpenCase{"theOpenInstrumentsAddress", "first", true, KOVRA_INSTRUMENT_IN_USE},
                      OpenCase{"theDefaultInstrumentsAddress", "default", true, KOVRA_INSTRUMENT_IN_USE},
                      OpenCase{"notAnAddress", "localhost", true, KOVRA_WIL_BAD_DOTTED},
                      OpenCase{"noAddress", nullptr, true, KOVRA_BAD_REQUEST},
                      OpenCase{"noPlaceForTheHandle", "127.0.0.2:9", false, KOVRA_BAD_REQUEST}),
    kovratest::CaseName{});

TEST_F(InstrumentHandleTest, TheDefaultPortIsTheSameAddressAndAClosedAddressOpensAgain) {
    kovra_Instrument* first = nullptr;
    ASSERT_EQ(kovra_openInstrument("127.0.0.3", &first), 0);
    kovra_Instrument* second = nullptr;
    // An address without a port is compared as if it ended in :443, so both spellings name one
    // instrument.
    EXPECT_EQ(kovra_openInstrument("127.0.0.3:443", &second), KOVRA_INSTRUMENT_IN_USE);
    kovra_closeInstrument(first);
    EXPECT_EQ(kovra_openInstrument("127.0.0.3:443", &second), 0);
    EXPECT_EQ(kovra_connect("127.0.0.3"), KOVRA_INSTRUMENT_IN_USE) << "nor may the default instrument have it";
    kovra_closeInstrument(second);
    kovra_closeInstrument(nullptr);
}

TEST_F(InstrumentHandleTest, ANullHandleIsABadRequest) {
    // The other arguments point to real variables, which leaves the null handle as the reason for
    // the refusal.
    double value = 0;
    int number = 0;
    int stamp = 0;
    char reply[8];
    EXPECT_EQ(kovra_instrumentConnect(nullptr), KOVRA_BAD_REQUEST);
    EXPECT_EQ(kovra_instrumentDisconnect(nullptr), KOVRA_BAD_REQUEST);
    EXPECT_EQ(kovra_instrumentSendCommand(nullptr, "stop", reply, sizeof reply), KOVRA_BAD_REQUEST);
    EXPECT_EQ(kovra_instrumentCalibrationScan(nullptr, 4096, 0, &number, &stamp), KOVRA_BAD_REQUEST);
    EXPECT_EQ(kovra_instrumentStart(nullptr, 1, 256, 0, 0, 1, nullptr, nullptr, nullptr, nullptr, nullptr),
              KOVRA_BAD_REQUEST);
    EXPECT_EQ(kovra_instrumentStop(nullptr), KOVRA_BAD_REQUEST);
    EXPECT_EQ(kovra_instrumentGetData(nullptr, &value, 1, &number, &stamp), KOVRA_BAD_REQUEST);
    EXPECT_EQ(kovra_instrumentGetLastErrorCode(nullptr), KOVRA_BAD_REQUEST);
}

// An opened instrument answers as the default one does: the same codes, each
// stored in its own record.
TEST_F(InstrumentHandleTest, CallsAnswerAsTheirTwinsAndStoreTheirOwnCodes) {
    kovra_Instrument* refused = nullptr;
    ASSERT_EQ(kovra_openInstrument(kovratest::refusedLoopbackAddress().c_str(), &refused), 0);
    // The default instrument connects first, so its record holds 0 when the other one fails; a
    // shared record would then show 42829.
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);
    EXPECT_EQ(kovra_instrumentConnect(refused), closedLoopback);
    EXPECT_EQ(kovra_instrumentGetLastErrorCode(refused), closedLoopback);
    EXPECT_EQ(kovra_getLastErrorCode(), 0) << "the default instrument's record is its own";
    // 7 is a marker: skip must still hold it after the failed scan, which shows that the call left
    // it alone.
    int skip = 7;
    int zpd = 7;
    EXPECT_EQ(kovra_instrumentCalibrationScan(refused, 4096, 0, &skip, &zpd), closedLoopback);
    EXPECT_EQ(skip, 7);
    double value = 0;
    EXPECT_EQ(kovra_instrumentGetData(refused, &value, 1, nullptr, nullptr), KOVRA_BAD_REQUEST) << "no frame yet";
    // Stopping and disconnecting answer 0 even though this instrument never managed to connect.
    EXPECT_EQ(kovra_instrumentStop(refused), 0);
    EXPECT_EQ(kovra_instrumentDisconnect(refused), 0);
    kovra_closeInstrument(refused);
}

TEST_F(InstrumentHandleTest, LinesCarryTheAddressWhileMoreThanOneIsOpen) {
    InstrumentSimulator other;
    ASSERT_TRUE(other.start("127.0.0.1", 0));
    kovratest::LogCapture log;
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);
    EXPECT_TRUE(log.contains("KovraStreamer: kovra_connect " + simulator.address())) << "one open: no label";
    kovra_Instrument* opened = nullptr;
    ASSERT_EQ(kovra_openInstrument(other.address().c_str(), &opened), 0);
    ASSERT_EQ(kovra_instrumentConnect(opened), 0);
    EXPECT_TRUE(log.contains("[" + other.address() + "] KovraStreamer: kovra_connect " + other.address()));
    // Connecting the default instrument again writes a fresh line while two are open, so its label
    // must appear now too.
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);
    EXPECT_TRUE(log.contains("[" + simulator.address() + "] KovraStreamer: kovra_connect " + simulator.address()));
    kovra_closeInstrument(opened);
    // Without clearing, the line logged by the first connect would satisfy the last check.
    log.clear();
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);
    EXPECT_TRUE(log.contains("KovraStreamer: kovra_connect " + simulator.address())) << "one open again";
}

}  // namespace
