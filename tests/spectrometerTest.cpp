// The spectrometer_ family against the simulator over real loopback TCP: its
// settings block, how it maps onto the core calls, the fiber-input and valve
// commands, the placeholders and the log lines.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "caseName.h"
#include "kovraDataStreamer.h"
#include "logCapture.h"
#include "streamerFixture.h"

using kovrasim::Behaviour;
using kovrasim::InstrumentSimulator;
using kovrasim::Reply;
using kovratest::LogCapture;

namespace {

// Upper bound for a wait on an event: a run that never sets it fails its test after ten seconds
// instead of hanging the whole program.
constexpr int eventWaitMs = 10000;
// What spectrometer_setIPAddress returns for an address it refuses, null or longer than 63
// characters. It comes from the settings block, so it can be had before there is a streamer.
constexpr int badAddress = 32774;

// Base of the suites below. The simulator comes from StreamerFixture. The spectrometer_ calls take
// no handle, so the address and the other settings made in a test are state shared by all its
// later calls, and the order of the setters and open matters.
class SpectrometerTest : public kovratest::StreamerFixture {
protected:
    // The base teardown goes first, so the event handles still exist while it runs. In a test that
    // never called useEvents all four entries are null, and kovra_destroyEvent is called with
    // those nulls.
    void TearDown() override {
        StreamerFixture::TearDown();
        for (void* event : events) kovra_destroyEvent(event);
    }

    // Clears what the simulator has received once the connection stands, so later checks of
    // commands() and received() see only what the test itself caused. A failed ASSERT leaves this
    // helper alone; the calling test goes on after it.
    void open() {
        ASSERT_EQ(spectrometer_setIPAddress(simulator.address().c_str()), 0);
        ASSERT_EQ(spectrometer_open(0), 0);
        simulator.clearReceived();
    }
    // Starts from a fresh Behaviour each time, so a second call replaces the changes of the first
    // instead of adding to them. The tests call it before open, so the change is in place when the
    // first command arrives.
    void behave(const std::function<void(Behaviour&)>& change) {
        Behaviour behaviour;
        change(behaviour);
        simulator.setBehaviour(behaviour);
    }
    // Creates the four events and hands them to the settings block.
    void useEvents() {
        // The loop variable is a reference to the pointer, so each new handle lands in the array,
        // where TearDown finds it again. If a creation fails, the ASSERT returns before any handle
        // reaches the settings block.
        for (void*& event : events) {
            event = kovra_createEvent();
            ASSERT_NE(event, nullptr);
        }
        // The index fixes the meaning for all tests: 0 is scan complete, 1 coadd complete, 2 files
        // complete and 3 error.
        spectrometer_setScanCompleteEventHandle(events[0]);
        spectrometer_setCoaddCompleteEventHandle(events[1]);
        spectrometer_setFilesCompleteEventHandle(events[2]);
        spectrometer_setErrorEventHandle(events[3]);
    }
    // True once the event is set, false when eventWaitMs runs out. Checks that an event is not set
    // call kovra_waitForEvent with a zero timeout instead, which gives -1 at once.
    bool waitFor(void* event) { return kovra_waitForEvent(event, eventWaitMs) == 0; }

    void* events[4] = {};
};

// Reads a setting through its getter. The start value is one that no test expects, and it differs
// from INT_MIN, which some do, so a getter that returns 0 without writing shows up as a wrong
// value. EXPECT is used because ASSERT cannot stand in a function that returns a value.
int gotten(int (*getter)(int*)) {
    int value = INT_MIN + 7;
    EXPECT_EQ(getter(&value), 0);
    return value;
}

// --- Settings ---------------------------------------------------------------

struct DefaultCase {
    const char* name;
    int (*getter)(int*);
    int expected;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in failure
// messages; without it the parameter would be shown as raw bytes. The other PrintTo functions
// below do the same for their rows.
void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.name; }

class DefaultsTest : public SpectrometerTest, public ::testing::WithParamInterface<DefaultCase> {};

// Neither opens nor sets anything, so it sees the settings block as a test finds it. That holds
// only while changes made by one test do not leak into the next.
TEST_P(DefaultsTest, BeforeAnySetter) {
    EXPECT_EQ(gotten(GetParam().getter), GetParam().expected);
    EXPECT_EQ(GetParam().getter(nullptr), 0);  // a null pointer is simply not written
}

// The same defaults reach the instrument in StartCoaddDirectionTest, which changes only the
// direction and gets "start 16 16384 1 0": scans, points, gain and skip.
INSTANTIATE_TEST_SUITE_P(Settings, DefaultsTest,
                         ::testing::Values(DefaultCase{"scans", spectrometer_getScans, 16},
                                           DefaultCase{"files", spectrometer_getFiles, 1},
                                           DefaultCase{"gain", spectrometer_getGain, 1},
                                           DefaultCase{"skipPoints", spectrometer_getSkipPoints, 0},
                                           // scan direction 3 doubles the 16384 points
                                           DefaultCase{"points", spectrometer_getPoints, 32768}),
                         kovratest::CaseName{});

struct SetterCase {
    const char* name;
    int (*setter)(int);
    int (*getter)(int*);
    const char* logPrefix;  // the line before the value; null: the setter writes no line
};
void PrintTo(const SetterCase& c, std::ostream* os) { *os << c.name; }

class SetterTest : public SpectrometerTest, public ::testing::WithParamInterface<SetterCase> {};

// The setters check no range: negative numbers and both ends of int return 0 and come back as
// given. No streamer is open here, so storing a setting does not depend on a connection.
TEST_P(SetterTest, StoresEveryValueUnchangedAndLogsIt) {
    spectrometer_setScanDirection(1);  // getPoints then hands out points as stored
    for (const int value : {INT_MIN, -1, 0, 1, 4095, 65537, INT_MAX}) {
        // A new capture for each value, so the line looked for must come from this round and not
        // from an earlier one.
        LogCapture log;
        EXPECT_EQ(GetParam().setter(value), 0) << value;
        EXPECT_EQ(gotten(GetParam().getter), value);
        if (GetParam().logPrefix != nullptr) {
            const std::string line = GetParam().logPrefix + std::to_string(value);
            EXPECT_TRUE(log.contains(line)) << line;
        } else {
            // For setScans the bare name must not appear in the log at all, whatever text might
            // surround it.
            EXPECT_FALSE(log.containsSubstring(GetParam().name));
        }
    }
}

// The prefixes are compared as they stand, and they are not uniform: the setPoints line has no
// colon after KovraStreamer, while the setFiles, setGain and setSkipPoints lines have one.
INSTANTIATE_TEST_SUITE_P(
    Settings, SetterTest,
    ::testing::Values(
        SetterCase{"setScans", spectrometer_setScans, spectrometer_getScans, nullptr},
        SetterCase{"setFiles", spectrometer_setFiles, spectrometer_getFiles, "KovraStreamer: spectrometer_setFiles "},
        SetterCase{"setGain", spectrometer_setGain, spectrometer_getGain, "KovraStreamer: spectrometer_setGain "},
        SetterCase{"setPoints", spectrometer_setPoints, spectrometer_getPoints,
                   "KovraStreamer spectrometer_setPoints "},
        SetterCase{"setSkipPoints", spectrometer_setSkipPoints, spectrometer_getSkipPoints,
                   "KovraStreamer: spectrometer_setSkipPoints "}),
    kovratest::CaseName{});

// Here points is what the setter is given and handedOut is what getPoints returns. The two differ
// only for direction 3.
struct DirectionCase {
    const char* name;
    int direction;
    int points;
    int handedOut;
};
void PrintTo(const DirectionCase& c, std::ostream* os) { *os << c.name; }

class ScanDirectionTest : public SpectrometerTest, public ::testing::WithParamInterface<DirectionCase> {};

// The points are set before the direction and still come back doubled for direction 3, so the
// factor is applied when the value is read, not when it is stored. The log line of the getter
// carries the doubled number too.
TEST_P(ScanDirectionTest, OnlyDirectionThreeDoublesThePoints) {
    LogCapture log;
    EXPECT_EQ(spectrometer_setPoints(GetParam().points), 0);
    EXPECT_EQ(spectrometer_setScanDirection(GetParam().direction), 0);
    EXPECT_EQ(gotten(spectrometer_getPoints), GetParam().handedOut);
    EXPECT_TRUE(log.contains("KovraStreamer: spectrometer_setScanDirection " + std::to_string(GetParam().direction)));
    EXPECT_TRUE(log.contains("KovraStreamer spectrometer_getPoints " + std::to_string(GetParam().handedOut)));
}

// In the last row 0x40000000 times two is 0x80000000, which as a 32-bit int is INT_MIN. Direction
// -3 shows that the sign of the direction counts, and -5 becoming -10 that negative points are
// doubled like any others.
INSTANTIATE_TEST_SUITE_P(Settings, ScanDirectionTest,
                         ::testing::Values(DirectionCase{"directionThree", 3, 16384, 32768},
                                           DirectionCase{"directionOne", 1, 16384, 16384},
                                           DirectionCase{"directionZero", 0, 16384, 16384},
                                           DirectionCase{"directionTwo", 2, 1000, 1000},
                                           DirectionCase{"negativeDirection", -3, 1000, 1000},
                                           DirectionCase{"directionThreeNegativePoints", 3, -5, -10},
                                           // the doubling wraps as 32-bit arithmetic does
                                           DirectionCase{"directionThreeWrapsAround", 3, 0x40000000, INT_MIN}),
                         kovratest::CaseName{});

// A handle set back to null is no longer set by a run: the setters store
// what they are given, null included, and the run skips a null event.
TEST_F(SpectrometerTest, EventHandleSetBackToNullIsLeftAlone) {
    useEvents();
    // All four handles were stored a moment ago, so these calls must really replace two of them.
    // Both happen before the run starts.
    EXPECT_EQ(spectrometer_setScanCompleteEventHandle(nullptr), 0);
    EXPECT_EQ(spectrometer_setCoaddCompleteEventHandle(nullptr), 0);
    open();
    spectrometer_setFiles(1);
    ASSERT_EQ(spectrometer_startCoadd(0), 0);
    // The files event and then the stop command mark the end of the run. Only after both do the
    // zero-timeout checks below prove something, since a scan or coadd event would have been set
    // by then.
    ASSERT_TRUE(waitFor(events[2])) << "files event";
    EXPECT_TRUE(simulator.waitForCommand("stop", 2000));
    EXPECT_EQ(kovra_waitForEvent(events[0], 0), -1) << "scan event";
    EXPECT_EQ(kovra_waitForEvent(events[1], 0), -1) << "coadd event";
    EXPECT_EQ(kovra_waitForEvent(events[3], 0), -1) << "error event";
}

// The delay is passed to the streamer, which the first open creates, so before that the answer is
// -1. Once there is a streamer, a negative delay is accepted as well.
TEST_F(SpectrometerTest, ScanDelayNeedsTheFirstOpen) {
    EXPECT_EQ(spectrometer_setScanDelay(25), -1);
    open();
    EXPECT_EQ(spectrometer_setScanDelay(25), 0);
    EXPECT_EQ(spectrometer_setScanDelay(-4), 0);
}

// --- Connection -------------------------------------------------------------

TEST_F(SpectrometerTest, OpenConnectsToTheStoredAddressAndLogsItsArgument) {
    LogCapture log;
    ASSERT_EQ(spectrometer_setIPAddress(simulator.address().c_str()), 0);
    EXPECT_TRUE(log.contains("KovraStreamer: spectrometer_setIPAddress " + simulator.address()));
    // The argument of open appears in the log and nowhere else: the connection goes to the address
    // stored before, whatever number is passed.
    EXPECT_EQ(spectrometer_open(7), 0);
    EXPECT_TRUE(log.contains("KovraStreamer: spectrometer_open 7"));
    EXPECT_TRUE(log.contains("KovraStreamer: kovra_connect " + simulator.address()));
    EXPECT_TRUE(simulator.waitForConnections(1, 2000));
}

// The attempt is still made: kovra_connect is logged with nothing after the blank, the call fails,
// and the simulator counts no connection.
TEST_F(SpectrometerTest, OpenWithoutAnAddressFails) {
    LogCapture log;
    EXPECT_NE(spectrometer_open(0), 0);
    EXPECT_TRUE(log.contains("KovraStreamer: kovra_connect "));
    EXPECT_EQ(simulator.connectionCount(), 0);
}

TEST_F(SpectrometerTest, AnAddressThatTheStreamerCannotKeepIsNotStored) {
    ASSERT_EQ(spectrometer_setIPAddress(simulator.address().c_str()), 0);
    LogCapture log;
    // One character more than the 63 that can be kept, so this is the shortest address refused for
    // its length.
    const std::string tooLong(64, '1');
    EXPECT_EQ(spectrometer_setIPAddress(tooLong.c_str()), badAddress);
    EXPECT_EQ(spectrometer_setIPAddress(nullptr), badAddress);
    // The address is logged before it is judged, so a refused one appears in full and a null one
    // as "(null)". The refusal line is then counted twice, once for each bad call.
    EXPECT_TRUE(log.contains("KovraStreamer: spectrometer_setIPAddress " + tooLong));
    EXPECT_TRUE(log.contains("KovraStreamer: spectrometer_setIPAddress (null)"));
    EXPECT_EQ(log.count("KovraStreamer: spectrometer_setIPAddress refused the address: none given or longer than 63 "
                        "characters"),
              2);
    // The address before the refusals is the one that open uses.
    EXPECT_EQ(spectrometer_open(0), 0);
    EXPECT_TRUE(simulator.waitForConnections(1, 2000));
}

// The other side of the limit: 63 characters are accepted. The connect line must show all of them,
// which would catch an address cut short on its way into the settings or out again.
TEST_F(SpectrometerTest, AnAddressOfSixtyThreeCharactersIsStored) {
    const std::string longest(63, '1');
    EXPECT_EQ(spectrometer_setIPAddress(longest.c_str()), 0);
    LogCapture log;
    // Stored whole: kovra_connect gets it, and fails, as it is no address.
    EXPECT_NE(spectrometer_open(0), 0);
    EXPECT_TRUE(log.contains("KovraStreamer: kovra_connect " + longest));
}

TEST_F(SpectrometerTest, NewAddressTakesEffectOnlyAfterReset) {
    InstrumentSimulator second;
    // Port 0 lets the system choose a free port, so the second simulator cannot collide with the
    // first.
    ASSERT_TRUE(second.start("127.0.0.1", 0));

    ASSERT_EQ(spectrometer_setIPAddress(simulator.address().c_str()), 0);
    ASSERT_EQ(spectrometer_open(0), 0);
    EXPECT_EQ(spectrometer_close(), 0);
    ASSERT_EQ(spectrometer_setIPAddress(second.address().c_str()), 0);
    ASSERT_EQ(spectrometer_open(0), 0);  // the streamer keeps its first address
    // Both opens went to the first simulator, although the second address was already stored by
    // then. Closing ends the connection but not the streamer, and it is the streamer that holds on
    // to its address.
    EXPECT_TRUE(simulator.waitForConnections(2, 2000));
    EXPECT_EQ(second.connectionCount(), 0);

    // Reset sends the reboot command over the open connection and drops the streamer. The next
    // open builds a new one and so takes up the stored address at last; the first simulator stays
    // at two connections.
    EXPECT_EQ(spectrometer_reset(0), 0);
    EXPECT_TRUE(simulator.waitForReceived("reboot\r\n", 2000));
    ASSERT_EQ(spectrometer_open(0), 0);
    EXPECT_TRUE(second.waitForConnections(1, 2000));
    EXPECT_EQ(simulator.connectionCount(), 2);
    // The second simulator is a local and is destroyed when the test body ends, before TearDown
    // runs, so the connection to it is closed here.
    spectrometer_close();
}

// Reset tells two failures apart: -1 when there is no streamer at all, and 1 when one exists but
// is not connected. The second is also kept as the last error code, and a later open with the same
// streamer still succeeds.
TEST_F(SpectrometerTest, CloseKeepsTheStreamerAndResetNeedsAConnection) {
    EXPECT_EQ(spectrometer_reset(0), -1);
    EXPECT_EQ(spectrometer_close(), 0);  // kovra_stop's -1 is dropped
    open();
    LogCapture log;
    EXPECT_EQ(spectrometer_close(), 0);
    EXPECT_TRUE(log.contains("KovraStreamer: spectrometer_close"));
    EXPECT_EQ(spectrometer_reset(0), 1);  // a streamer, but no connection
    EXPECT_EQ(spectrometer_getLastErrorCode(), 1);
    EXPECT_EQ(spectrometer_open(0), 0);
    EXPECT_TRUE(simulator.waitForConnections(2, 2000));
}

TEST_F(SpectrometerTest, InitializeOnlyLogs) {
    LogCapture log;
    EXPECT_EQ(spectrometer_initialize(), 0);
    // Compares the whole list of lines, so any further line, such as one from a core call, would
    // fail the test.
    EXPECT_EQ(log.texts(), std::vector<std::string>{"KovraStreamer: spectrometer_initialize"});
}

// --- Acquisition ------------------------------------------------------------

struct CalibrationCase {
    const char* name;
    int points;
    const char* command;
};
void PrintTo(const CalibrationCase& c, std::ostream* os) { *os << c.name; }

class CalibrationPointsTest : public SpectrometerTest, public ::testing::WithParamInterface<CalibrationCase> {};

// The points sent are the larger of the setting and 4096: 2048 and -1 both become 4096, while 4097
// goes out unchanged. The command asks for a single scan and a skip of 0, although the skip
// setting is 3 and the core's log line shows 3.
TEST_P(CalibrationPointsTest, ShortSettingsAreRaisedTo4096AndTheSkipIsKept) {
    open();
    spectrometer_setPoints(GetParam().points);
    spectrometer_setSkipPoints(3);
    LogCapture log;
    ASSERT_EQ(spectrometer_calibrationScan(), 0);
    EXPECT_TRUE(log.contains("KovraStreamer: spectrometer_calibrationScan"));
    // The skip setting goes in as it stands (the core logs it) ...
    EXPECT_TRUE(log.containsSubstring("gain= 1; skip= 3"));
    const std::vector<std::string> commands = simulator.commands();
    // Guards the call of front() below, which is undefined on an empty vector.
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), GetParam().command);
    // ... and comes back from the centre burst at the simulator's index 1000.
    EXPECT_EQ(gotten(spectrometer_getSkipPoints), 1000 - 256);
}

INSTANTIATE_TEST_SUITE_P(Acquisition, CalibrationPointsTest,
                         ::testing::Values(CalibrationCase{"points2048", 2048, "start 1 4096 1 0"},
                                           CalibrationCase{"negativePoints", -1, "start 1 4096 1 0"},
                                           CalibrationCase{"points4096", 4096, "start 1 4096 1 0"},
                                           CalibrationCase{"points4097", 4097, "start 1 4097 1 0"}),
                         kovratest::CaseName{});

// The skip setting is replaced only by a calibration that succeeds. Both ways to fail are tried,
// and 55 must survive each of them.
TEST_F(SpectrometerTest, FailedCalibrationLeavesTheSkipSetting) {
    spectrometer_setSkipPoints(55);
    EXPECT_EQ(spectrometer_calibrationScan(), -1);  // no streamer yet
    EXPECT_EQ(gotten(spectrometer_getSkipPoints), 55);

    ASSERT_EQ(spectrometer_setIPAddress(kovratest::refusedLoopbackAddress().c_str()), 0);
    ASSERT_EQ(spectrometer_open(0), 42829);
    // The failed open still leaves a streamer behind, so the answer is now the connection error
    // and no longer -1.
    EXPECT_EQ(spectrometer_calibrationScan(), 42829);
    EXPECT_EQ(gotten(spectrometer_getSkipPoints), 55);
}

class StartCoaddDirectionTest : public SpectrometerTest, public ::testing::WithParamInterface<int> {};

// For direction 3 getPoints would report 32768, yet the start command carries the stored 16384.
// The doubling belongs to the getter, and startCoadd must not use the doubled value.
TEST_P(StartCoaddDirectionTest, PassesThePointsSettingWhateverTheDirection) {
    useEvents();
    open();
    spectrometer_setScanDirection(GetParam());
    LogCapture log;
    ASSERT_EQ(spectrometer_startCoadd(0), 0);
    EXPECT_TRUE(log.contains("KovraStreamer: spectrometer_startCoadd"));
    ASSERT_TRUE(waitFor(events[2])) << "files event";
    // The stop command can arrive after the files event is set, so it is waited for before the
    // whole command list is compared.
    EXPECT_TRUE(simulator.waitForCommand("stop", 2000));
    const std::vector<std::string> expected{"start 16 16384 1 0", "stop"};
    EXPECT_EQ(simulator.commands(), expected);
}

INSTANTIATE_TEST_SUITE_P(Acquisition, StartCoaddDirectionTest, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& row) {
                             return "direction" + std::to_string(row.param);
                         });

// Every setting gets a value other than its default, except files, so a setting lost or swapped on
// the way changes "start 3 1024 2 5". The argument of startCoadd, 99, appears nowhere in that
// command.
TEST_F(SpectrometerTest, StartCoaddHandsOnEverySettingAndTheEvents) {
    behave([](Behaviour& b) { b.stream.burstIndex = 600; });
    useEvents();
    open();
    spectrometer_setScans(3);
    spectrometer_setPoints(1024);
    spectrometer_setGain(2);
    spectrometer_setSkipPoints(5);
    spectrometer_setFiles(1);
    ASSERT_EQ(spectrometer_startCoadd(99), 0);
    EXPECT_TRUE(waitFor(events[0])) << "scan event";
    EXPECT_TRUE(waitFor(events[1])) << "coadd event";
    ASSERT_TRUE(waitFor(events[2])) << "files event";
    EXPECT_EQ(kovra_waitForEvent(events[3], 0), -1) << "error event";
    ASSERT_FALSE(simulator.commands().empty());
    EXPECT_EQ(simulator.commands().front(), "start 3 1024 2 5");

    // 1024 points make an interferogram of 2048 values, a forward half followed by a second one of
    // the same length. The fill of -1 and the negative start stamp let the checks see that the
    // call has written.
    std::vector<double> data(2048, -1.0);
    double timestamp = -1.0;
    LogCapture log;
    ASSERT_EQ(spectrometer_getData(data.data(), 2048, &timestamp), 0);
    EXPECT_TRUE(log.contains("KovraStreamer: spectrometer_getData. points= 2048"));
    EXPECT_GE(timestamp, 0.0);
    // The stamp is a double but must hold a whole number.
    EXPECT_EQ(timestamp, std::floor(timestamp));
    // The skip reached the instrument: the burst sits at 600 - 5 in the forward half.
    std::size_t peak = 0;
    // Looks for the largest magnitude, as the burst may point either way, and only in the forward
    // half, so the second half cannot supply the peak. With the burst at 600 and 5 points skipped
    // it lies at index 595.
    for (std::size_t i = 0; i < 1024; ++i) {
        if (std::fabs(data[i]) > std::fabs(data[peak])) peak = i;
    }
    EXPECT_EQ(peak, 595u);
    EXPECT_EQ(spectrometer_getData(data.data(), 2048, nullptr), 0);  // no stamp wanted

    // More than the interferogram has: refused, the stamp stays.
    timestamp = 12.5;
    // One value more than the 2048 there are is enough: the request is refused with -2 as a whole,
    // not cut down to what is available.
    EXPECT_EQ(spectrometer_getData(data.data(), 2049, &timestamp), -2);
    EXPECT_EQ(timestamp, 12.5);
}

struct GetDataFailureCase {
    const char* name;
    bool withStreamer;
    int count;
    int result;
    // Whether the log shows a kovra_getData line. It is true in each row below: a missing streamer
    // or a negative count is passed on and judged by the core, not held back earlier.
    bool reachesCore;
};
void PrintTo(const GetDataFailureCase& c, std::ostream* os) { *os << c.name; }

class GetDataFailureTest : public SpectrometerTest, public ::testing::WithParamInterface<GetDataFailureCase> {};

TEST_P(GetDataFailureTest, LeavesTheTimestampAndTheDataAlone) {
    if (GetParam().withStreamer) open();
    // The array has four elements, the largest valid count in the rows. With a negative count, any
    // write would run past it, so the refusal must come before the copying starts.
    double data[4] = {7.0, 7.0, 7.0, 7.0};
    double timestamp = 12.5;
    LogCapture log;
    EXPECT_EQ(spectrometer_getData(data, GetParam().count, &timestamp), GetParam().result);
    EXPECT_EQ(timestamp, 12.5);
    for (double value : data) EXPECT_EQ(value, 7.0);
    EXPECT_TRUE(log.contains("KovraStreamer: spectrometer_getData. points= " + std::to_string(GetParam().count)));
    EXPECT_EQ(log.containsSubstring("kovra_getData; points="), GetParam().reachesCore);
}

INSTANTIATE_TEST_SUITE_P(
    Acquisition, GetDataFailureTest,
    ::testing::Values(GetDataFailureCase{"noStreamer", false, 4, -1, true},
                      // no frame yet: nothing is available
                      GetDataFailureCase{"nothingAcquired", true, 4, -2, true},
                      // a negative count is a request for billions of points: more than any frame has
                      GetDataFailureCase{"negativeCount", true, -1, -2, true},
                      GetDataFailureCase{"negativeCountWithoutAStreamer", false, -1, -1, true},
                      GetDataFailureCase{"mostNegativeCountWithoutAStreamer", false, INT_MIN, -1, true}),
    kovratest::CaseName{});

// Progress differs from stop and startCoadd here: without a streamer they return -1, while
// getScanProgress succeeds and writes 0 over the 5. A null pointer is accepted too.
TEST_F(SpectrometerTest, StopAndScanProgressWithoutAStreamer) {
    LogCapture log;
    EXPECT_EQ(spectrometer_stop(), -1);
    EXPECT_TRUE(log.contains("KovraStreamer: spectrometer_stop"));
    int scans = 5;
    EXPECT_EQ(spectrometer_getScanProgress(&scans), 0);
    EXPECT_EQ(scans, 0);
    EXPECT_EQ(spectrometer_getScanProgress(nullptr), 0);
    EXPECT_EQ(spectrometer_startCoadd(0), -1);
}

TEST_F(SpectrometerTest, StopEndsAnOpenEndedRun) {
    useEvents();
    open();
    // With 0 files the run has no end of its own, so only spectrometer_stop finishes it.
    spectrometer_setFiles(0);
    spectrometer_setPoints(1024);
    ASSERT_EQ(spectrometer_startCoadd(0), 0);
    // Waiting for the first coadd makes sure that the run is really under way when it is stopped.
    ASSERT_TRUE(waitFor(events[1]));
    EXPECT_EQ(spectrometer_stop(), 0);
    EXPECT_TRUE(simulator.waitForCommand("stop", 2000));
}

// --- Fiber inputs -------------------------------------------------------------

struct FiberCase {
    const char* name;
    std::vector<int> inputs;      // selected, 1..16
    std::vector<unsigned> words;  // the 16 words expected
};
void PrintTo(const FiberCase& c, std::ostream* os) { *os << c.name; }

// Builds the 16 flags, with input n at index n - 1. The flag is 3 * n rather than 1, for example
// 48 for input 16, so the tests also show that any nonzero value selects an input.
std::vector<unsigned short> selection(const std::vector<int>& inputs) {
    std::vector<unsigned short> select(16, 0);
    for (int input : inputs) select[static_cast<std::size_t>(input - 1)] = static_cast<unsigned short>(input * 3);
    return select;
}

// Spells out the 16 expected words from the few that are not zero, as pairs of index and value;
// words not listed must be zero.
std::vector<unsigned> words(std::initializer_list<std::pair<int, unsigned>> set) {
    std::vector<unsigned> result(16, 0);
    for (const auto& [index, value] : set) result[static_cast<std::size_t>(index)] = value;
    return result;
}

class ReadFiberTest : public SpectrometerTest, public ::testing::WithParamInterface<FiberCase> {};

// What the simulator reports for inputs 1..16.
std::vector<unsigned> inputValues() {
    // Input n reports 99 + n unless it is set apart below, so input 3 gives 102. Two values exceed
    // 12 bits to show the cut: 5000 - 4096 = 904, and 4095 + 4096 keeps 4095.
    std::vector<unsigned> values(16);
    for (unsigned i = 0; i < 16; ++i) values[i] = 100 + i;
    values[0] = 1234;
    values[1] = 5000;  // 904 in 12 bits
    values[14] = 4095 + 4096;
    values[15] = 0xABC;
    return values;
}

// Input n goes to word (n - 1) / 2: an odd input into bits 0 to 11, an even one into bits 16 to
// 27. Input 10 reports 109 and so gives word 4 the value 109 << 16.
TEST_P(ReadFiberTest, PacksTwelveBitsPerInputTwoInputsPerWord) {
    behave([](Behaviour& b) { b.inputValues = inputValues(); });
    open();
    const std::vector<unsigned short> select = selection(GetParam().inputs);
    // Filled with ones, so a word that the call fails to clear is noticed. Sixteen inputs need
    // only words 0 to 7, but all 16 words are written.
    std::vector<unsigned> values(16, 0xFFFFFFFFu);
    LogCapture log;
    EXPECT_EQ(spectrometer_readFiber(select.data(), values.data()), 0);
    EXPECT_EQ(values, GetParam().words);

    std::vector<std::string> sent;
    for (int input : GetParam().inputs) {
        sent.push_back("input " + std::to_string(input));
        EXPECT_TRUE(
            log.contains("KovraStreamer spectrometer_readFiber: sending input " + std::to_string(input) + "\r\n"));
        // The log shows the reply as it came, before the cut to 12 bits: for input 2 it holds
        // 5000, while the word holds 904.
        const unsigned reported = inputValues()[static_cast<std::size_t>(input - 1)];
        EXPECT_TRUE(log.contains("KovraStreamer: spectrometer_readFiber " + std::to_string(reported) + "\r\nOK\r\n"));
    }
    // One command for each selected input in ascending order, and none for the others.
    EXPECT_EQ(simulator.commands(), sent);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ReadFiberTest,
                         ::testing::Values(FiberCase{"inputsOneAndTwo", {1, 2}, words({{0, 1234u | (904u << 16)}})},
                                           FiberCase{"inputSixteenAlone", {16}, words({{7, 0xABCu << 16}})},
                                           FiberCase{"inputFifteenAlone", {15}, words({{7, 4095u}})},
                                           FiberCase{"inputsThreeAndTen", {3, 10}, words({{1, 102u}, {4, 109u << 16}})},
                                           FiberCase{"allSixteen",
                                                     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
                                                     words({{0, 1234u | (904u << 16)},
                                                            {1, 102u | (103u << 16)},
                                                            {2, 104u | (105u << 16)},
                                                            {3, 106u | (107u << 16)},
                                                            {4, 108u | (109u << 16)},
                                                            {5, 110u | (111u << 16)},
                                                            {6, 112u | (113u << 16)},
                                                            {7, 4095u | (0xABCu << 16)}})},
                                           FiberCase{"noFlag", {}, words({})}),
                         kovratest::CaseName{});

// The words are cleared before the first command, so they are zero even when the call fails. Input
// 2 is tried and logged, and its failure ends the loop before input 5.
TEST_F(SpectrometerTest, ReadFiberWithoutAStreamerFailsAtTheFirstSelectedInput) {
    std::vector<unsigned> values(16, 0xFFFFFFFFu);
    const std::vector<unsigned short> some = selection({2, 5});
    LogCapture log;
    EXPECT_EQ(spectrometer_readFiber(some.data(), values.data()), -1);
    EXPECT_EQ(values, words({}));
    EXPECT_TRUE(log.contains("KovraStreamer spectrometer_readFiber: sending input 2\r\n"));
    EXPECT_FALSE(log.containsSubstring("input 5"));

    values.assign(16, 0xFFFFFFFFu);
    const std::vector<unsigned short> none = selection({});
    // With nothing selected no command is needed, so the call succeeds even without a streamer and
    // still clears the words.
    EXPECT_EQ(spectrometer_readFiber(none.data(), values.data()), 0);
    EXPECT_EQ(values, words({}));
}

TEST_F(SpectrometerTest, ReadFiberStopsAtTheFirstFailingCommand) {
    behave([](Behaviour& b) { b.reply = Reply::error; });
    open();
    std::vector<unsigned> values(16, 0xFFFFFFFFu);
    const std::vector<unsigned short> select = selection({1, 2, 3});
    // An error reply gives 4, which is both returned and kept as the last error code. Inputs 2 and
    // 3 are never asked for.
    EXPECT_EQ(spectrometer_readFiber(select.data(), values.data()), 4);
    EXPECT_EQ(values, words({}));
    EXPECT_EQ(simulator.commands(), std::vector<std::string>{"input 1"});
    EXPECT_EQ(spectrometer_getLastErrorCode(), 4);
}

TEST_F(SpectrometerTest, ReadFiberWithNullArraysSendsNothing) {
    open();
    const std::vector<unsigned short> select = selection({1});
    std::vector<unsigned> values(16, 0xFFFFFFFFu);
    EXPECT_EQ(spectrometer_readFiber(select.data(), nullptr), 0);
    // A missing selection counts as nothing selected: the words are still cleared, which is why
    // they are all zero below.
    EXPECT_EQ(spectrometer_readFiber(nullptr, values.data()), 0);
    EXPECT_EQ(values, words({}));
    EXPECT_TRUE(simulator.commands().empty());
}

struct InputReplyCase {
    const char* name;
    std::string reply;
    unsigned merged;  // into bits 0..11 of word 0 (input 1) and 16..27 (input 2)
};
void PrintTo(const InputReplyCase& c, std::ostream* os) { *os << c.name; }

class InputReplyTest : public SpectrometerTest, public ::testing::WithParamInterface<InputReplyCase> {};

// The reply text is replaced for both inputs alike, so the same 12 bits must appear in the low and
// in the high half of word 0. A reply without a usable number merges 0 and the call still returns
// 0.
TEST_P(InputReplyTest, OnlyALeadingDecimalNumberIsMerged) {
    behave([](Behaviour& b) { b.inputReplyOverride = GetParam().reply; });
    open();
    const std::vector<unsigned short> select = selection({1, 2});
    std::vector<unsigned> values(16, 0xFFFFFFFFu);
    EXPECT_EQ(spectrometer_readFiber(select.data(), values.data()), 0);
    EXPECT_EQ(values, words({{0, GetParam().merged | (GetParam().merged << 16)}}));
}

// For -5 the low 12 bits of 2^32 - 5 are 4096 - 5 = 4091. A number beyond 32 bits gives 0 and is
// not clamped: a clamp to the largest value would show up as 4095, as the last row does.
INSTANTIATE_TEST_SUITE_P(Inputs, InputReplyTest,
                         ::testing::Values(InputReplyCase{"letters", "abc\r\n", 0},
                                           // a sign is taken as an unsigned conversion takes it: -5 is 2^32 - 5
                                           InputReplyCase{"negative", "-5\r\n", 4091},
                                           InputReplyCase{"plusSign", "+77\r\n", 77},
                                           InputReplyCase{"signWithoutDigits", "-\r\n", 0},
                                           InputReplyCase{"negativeBeyond32Bits", "-99999999999\r\n", 0},
                                           InputReplyCase{"empty", "\r\n", 0},
                                           InputReplyCase{"beyond32Bits", "99999999999\r\n", 0},
                                           InputReplyCase{"leadingBlank", " 77\r\n", 77},
                                           // white space of every kind, a stray line end too
                                           InputReplyCase{"leadingLineEnd", "\r\n1234\r\n", 1234},
                                           InputReplyCase{"leadingTabsAndFeeds", "\t\v\f 77\r\n", 77},
                                           InputReplyCase{"trailingText", "12abc\r\n", 12},
                                           InputReplyCase{"largest32Bit", "4294967295\r\n", 4095}),
                         kovratest::CaseName{});

// --- Valves -------------------------------------------------------------------

struct ValveCase {
    const char* name;
    std::function<int()> call;
    std::string bytes;
    std::string logLine;
};
void PrintTo(const ValveCase& c, std::ostream* os) { *os << c.name; }

class ValveTest : public SpectrometerTest, public ::testing::WithParamInterface<ValveCase> {};

// The call returns only after the instrument has answered, since an error reply becomes its
// result. The received bytes can therefore be compared at once, and as a whole, so nothing may
// precede or follow the command.
TEST_P(ValveTest, SendsExactlyTheCommand) {
    open();
    LogCapture log;
    EXPECT_EQ(GetParam().call(), 0);
    EXPECT_EQ(simulator.received(), GetParam().bytes);
    EXPECT_TRUE(log.contains(GetParam().logLine)) << GetParam().logLine;
}

// These stand at namespace scope so that the lambdas in the rows can use them without a capture
// and the arrays outlive every call. The values include negatives and both ends of int, as valve
// numbers are sent without a range check.
const int valvesOneZeroTwo[3] = {1, 0, 2};
const int valvesNegative[3] = {-1, -20, 300};
const int valvesExtremes[3] = {INT_MIN, INT_MAX, 0};

TEST_F(SpectrometerTest, ValveCommandsPassOnTheCommandResult) {
    // One list for both commands, run first without a streamer and then against an instrument that
    // answers with an error, so both must pass on -1 and 4 in the same way.
    const std::function<int()> calls[] = {[] { return spectrometer_writeFiber(valvesOneZeroTwo); },
                                          [] { return spectrometer_safeValves(1, valvesOneZeroTwo); }};
    for (const auto& call : calls) EXPECT_EQ(call(), -1);  // no streamer
    behave([](Behaviour& b) { b.reply = Reply::error; });
    open();
    for (const auto& call : calls) {
        EXPECT_EQ(call(), 4);
        EXPECT_EQ(spectrometer_getLastErrorCode(), 4);
    }
}

// The first argument of safeValves goes ahead of the three valve values. The extreme rows hold the
// longest decimal forms an int can have, 11 characters with the sign, and must arrive uncut.
INSTANTIATE_TEST_SUITE_P(
    Valves, ValveTest,
    ::testing::Values(
        ValveCase{"writeFiber", [] { return spectrometer_writeFiber(valvesOneZeroTwo); }, "valves 1 0 2\r\n",
                  "KovraStreamer spectrometer_writeFiber valves 1 0 2\r\n"},
        ValveCase{"writeFiberNegative", [] { return spectrometer_writeFiber(valvesNegative); }, "valves -1 -20 300\r\n",
                  "KovraStreamer spectrometer_writeFiber valves -1 -20 300\r\n"},
        ValveCase{"writeFiberExtremes", [] { return spectrometer_writeFiber(valvesExtremes); },
                  "valves -2147483648 2147483647 0\r\n",
                  "KovraStreamer spectrometer_writeFiber valves -2147483648 2147483647 0\r\n"},
        ValveCase{"safeValves", [] { return spectrometer_safeValves(7, valvesOneZeroTwo); }, "savesafe 7 1 0 2\r\n",
                  "KovraStreamer spectrometer_safeValves savesafe 7 1 0 2\r\n"},
        ValveCase{"safeValvesNegative", [] { return spectrometer_safeValves(-7, valvesNegative); },
                  "savesafe -7 -1 -20 300\r\n", "KovraStreamer spectrometer_safeValves savesafe -7 -1 -20 300\r\n"},
        ValveCase{"safeValvesExtremes", [] { return spectrometer_safeValves(INT_MIN, valvesExtremes); },
                  "savesafe -2147483648 -2147483648 2147483647 0\r\n",
                  "KovraStreamer spectrometer_safeValves savesafe -2147483648 -2147483648 2147483647 0\r\n"}),
    kovratest::CaseName{});

// No valve settings is a bad argument, never a success: nothing goes to the
// instrument and nothing is stored.
TEST_F(SpectrometerTest, NullValveArraysAreRefusedAndSendNothing) {
    open();
    LogCapture log;
    EXPECT_EQ(spectrometer_writeFiber(nullptr), -2);
    EXPECT_EQ(spectrometer_safeValves(1, nullptr), -2);
    EXPECT_EQ(simulator.received(), "");
    // The -2 is returned without being recorded as the last error, so a caller learns of it only
    // from the result and the log.
    EXPECT_EQ(spectrometer_getLastErrorCode(), 0);
    EXPECT_TRUE(log.containsSubstring("spectrometer_writeFiber: no valve settings given"));
    EXPECT_TRUE(log.containsSubstring("spectrometer_safeValves: no valve settings given"));
}

// --- Errors -------------------------------------------------------------------

TEST_F(SpectrometerTest, LastErrorWithoutAStreamer) {
    char text[64] = "untouched";
    // The call fails but still writes an empty string, so the caller never reads old text from its
    // buffer.
    EXPECT_EQ(spectrometer_getLastError(0, text, sizeof text), -1);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(spectrometer_getLastErrorCode(), 0);
}

class LastErrorTextTest : public SpectrometerTest, public ::testing::WithParamInterface<int> {};

// The refused connection gives a streamer with a stored error, which the row for code 0 needs; the
// other rows name their code themselves.
TEST_P(LastErrorTextTest, IsTheCoreText) {
    ASSERT_EQ(spectrometer_setIPAddress(kovratest::refusedLoopbackAddress().c_str()), 0);
    ASSERT_EQ(spectrometer_open(0), 42829);
    EXPECT_EQ(spectrometer_getLastErrorCode(), 42829);
    // The two buffers start out different, so equal texts cannot come from two calls that wrote
    // nothing.
    char ours[256] = "x";
    char core[256] = "y";
    EXPECT_EQ(spectrometer_getLastError(GetParam(), ours, sizeof ours), 0);
    EXPECT_EQ(kovra_getLastError(GetParam(), core, sizeof core), 0);
    EXPECT_STRNE(ours, "");
    EXPECT_STREQ(ours, core);
    // Cut to the buffer like the core's.
    char shortText[6] = "zzzzz";
    // Six bytes hold five characters and the terminator. Cutting the text is not an error, the
    // result is still 0.
    EXPECT_EQ(spectrometer_getLastError(GetParam(), shortText, sizeof shortText), 0);
    EXPECT_EQ(std::string(shortText), std::string(core).substr(0, 5));
}

// 0 is the stored code (42829, connection refused)
INSTANTIATE_TEST_SUITE_P(Errors, LastErrorTextTest, ::testing::Values(0, 3, 4, 42829),
                         [](const ::testing::TestParamInfo<int>& row) { return "code_" + std::to_string(row.param); });

// --- Placeholders -------------------------------------------------------------

struct PlaceholderCase {
    const char* name;
    std::function<int(int*)> call;  // given a place holding a sentinel
    int written;                    // what the place holds afterwards
};
void PrintTo(const PlaceholderCase& c, std::ostream* os) { *os << c.name; }

// Marks a place that was never written. It differs from the 6 and the 0 that some of the
// placeholders write.
constexpr int sentinel = -99;

class PlaceholderTest : public SpectrometerTest, public ::testing::WithParamInterface<PlaceholderCase> {};

// The connection is open, so a command sent by mistake would reach the simulator, and the log is
// captured only afterwards, so the lines of open do not count. Each call is made a second time
// with null, which must succeed as well.
TEST_P(PlaceholderTest, FixedAnswerWithoutLogOrCommand) {
    open();
    LogCapture log;
    int place = sentinel;
    EXPECT_EQ(GetParam().call(&place), 0);
    EXPECT_EQ(place, GetParam().written);
    EXPECT_EQ(GetParam().call(nullptr), 0);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(simulator.received(), "");
}

// The getters for capabilities, status and file progress write a fixed number. Those for timestamp
// and resolution return 0 and leave the place alone, so a caller must not take the 0 as a sign
// that a value was delivered. The rows whose lambda ignores its pointer check only the result, the
// log and the silence on the wire.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, PlaceholderTest,
    ::testing::Values(PlaceholderCase{"getCapabilities", [](int* p) { return spectrometer_getCapabilities(p); }, 6},
                      PlaceholderCase{"getStatus", [](int* p) { return spectrometer_getStatus(p); }, 0},
                      PlaceholderCase{"getFileProgress", [](int* p) { return spectrometer_getFileProgress(p); }, 0},
                      PlaceholderCase{"getTimestamp", [](int* p) { return spectrometer_getTimestamp(p); }, sentinel},
                      PlaceholderCase{"getResolution", [](int* p) { return spectrometer_getResolution(p); }, sentinel},
                      PlaceholderCase{"setResolution", [](int*) { return spectrometer_setResolution(3, -4); },
                                      sentinel},
                      PlaceholderCase{"execute", [](int*) { return spectrometer_execute(12); }, sentinel},
                      PlaceholderCase{"writeAux", [](int*) { return spectrometer_writeAux(1, 255); }, sentinel},
                      PlaceholderCase{"version", [](int*) { return spectrometer_version(); }, sentinel}),
    kovratest::CaseName{});

}  // namespace
