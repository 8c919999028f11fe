// The worker thread object: Start and Stop through its events, the log lines of
// both, a body that ignores the kill request, and the host event gate.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/hostEventGate.h"
#include "acquisition/scanThread.h"
#include "caseName.h"
#include "logCapture.h"
#include "platform/event.h"
#include "platformExpectations.h"
#include "streamerFixture.h"

using kovra::CThreadBase;
using kovra::HostEventGate;
using kovra::ScanThread;
using kovra::platform::Event;
using kovratest::LogCapture;
using kovratest::secondsTaken;
using Lines = std::vector<std::string>;

namespace {

enum class Body {
    endsAtOnce,          // reports itself running and ends
    untilKilled,         // runs until the kill event is set
    ignoresKill,         // runs for ignoreMs whatever happens
    neverReportsRunning  // ends without setting the started event
};

// Counts the bodies that run at the same moment across all objects.
std::atomic<int> activeBodies{0};
// High-water mark of activeBodies: Run raises it and SetUp puts it back to 0. It stays at 1 as
// long as no two bodies overlap, even if an overlap was too short for a test to catch by reading
// activeBodies itself.
std::atomic<int> mostActiveBodies{0};

class ControlledThread final : public CThreadBase {
public:
    explicit ControlledThread(Body body, int ignoreMs = 0) : body_(body), ignoreMs_(ignoreMs) {}
    // The thread must be over before this class's part of the object goes: Run is virtual and uses
    // body_, ignoreMs_ and the atomics below, which no longer exist by the time the base
    // destructor runs. So the call stands here and not in the base.
    ~ControlledThread() { endThreadBeforeDestruction(); }

    // The order of steps matters to the tests. The counters and killSetAtEntry are written before
    // the started event is set, so a test that has seen the body report itself can read them
    // without a further wait.
    void Run() override {
        const int active = ++activeBodies;
        int seen = mostActiveBodies.load();
        // A failed exchange reloads seen, so the loop ends as soon as another body has recorded a
        // count at least as high. With active 2 and seen 1 it stores 2; if another thread stored 2
        // first, seen becomes 2 and the condition is false.
        while (active > seen && !mostActiveBodies.compare_exchange_weak(seen, active)) {}
        ++runs;
        // Sampled before anything else can change the event, so a kill request left over from an
        // earlier Stop would show up here as true.
        killSetAtEntry.store(threadKillEvent.isSet());
        if (body_ != Body::neverReportsRunning) threadStartedEvent.set();
        switch (body_) {
            // The result tells a kill request from a time-out. The 60 s bound lets the thread end
            // even when a test fails to stop it.
            case Body::untilKilled: killed.store(threadKillEvent.wait(60000)); break;
            case Body::ignoresKill: std::this_thread::sleep_for(std::chrono::milliseconds(ignoreMs_)); break;
            case Body::endsAtOnce:
            case Body::neverReportsRunning: break;
        }
        // The count drops before the done event is set, so a new body let in by that event cannot
        // be counted beside this one.
        --activeBodies;
        if (body_ != Body::neverReportsRunning) threadDoneEvent.set();
        running.store(false);
    }

    // Changes the length of later bodies only: sleep_for takes the value once, so a body that
    // already sleeps keeps its old length.
    void setIgnoreMs(int ms) { ignoreMs_ = ms; }

    std::atomic<int> runs{0};
    std::atomic<bool> killSetAtEntry{false};
    std::atomic<bool> killed{false};

private:
    Body body_;
    // Atomic because the test thread writes it while an old body may still be running.
    std::atomic<int> ignoreMs_;
};

// The tests compare the whole captured log with these lists, so an extra line, a missing one or
// another order fails them.
const Lines stopWithoutThread = {"CThreadBase::Stop()", "CThreadBase::Stop() exiting"};
// The kill event is set for an ended thread too; what must be absent here are the two termination
// lines.
const Lines stopOfEndedThread = {"CThreadBase::Stop()", "CThreadBase::Stop() setting m_threadKillEvent",
                                 "CThreadBase::Stop() exiting"};
// The error number comes from a helper and not from a literal, so the same list serves wherever
// the tests are built.
const Lines stopTimedOut = {"CThreadBase::Stop()", "CThreadBase::Stop() setting m_threadKillEvent",
                            "CThreadBase::Stop() calling TerminateThread",
                            "CThreadBase::Stop() back from TerminateThread. ret= 0, lastErr= " +
                                std::to_string(kovratest::noForcedTerminationError()),
                            "CThreadBase::Stop() exiting"};

// Gives the lines from first to last, both included. The search for last begins at first, so an
// earlier occurrence of last is passed over. If either is missing, the second search ends at
// all.end() and the result is empty.
Lines between(const Lines& all, const std::string& first, const std::string& last) {
    const auto begin = std::find(all.begin(), all.end(), first);
    const auto end = std::find(begin, all.end(), last);
    return end == all.end() ? Lines{} : Lines(begin, end + 1);
}

class ThreadBaseTest : public ::testing::Test {
protected:
    // The counters are globals that outlive a test object, so they must be cleared before each
    // test of this fixture.
    void SetUp() override {
        activeBodies.store(0);
        mostActiveBodies.store(0);
    }
    // gtest builds a new fixture object for each test, so the capture starts afresh; tests call
    // clear() where only the lines after some step count.
    LogCapture log;
};

TEST_F(ThreadBaseTest, StopOnANeverStartedObjectOnlyLogsItsFirstAndLastLine) {
    ControlledThread thread(Body::untilKilled);
    thread.Stop();
    EXPECT_EQ(log.texts(), stopWithoutThread);
    EXPECT_FALSE(thread.lastStopTimedOut());
    EXPECT_FALSE(thread.isBusy());
    // A wait of 0 ms succeeds: an object without a thread counts as finished.
    EXPECT_TRUE(thread.waitUntilFinished(0));
}

TEST_F(ThreadBaseTest, StopAfterTheThreadEndedByItselfNeitherWaitsNorTerminates) {
    ControlledThread thread(Body::endsAtOnce);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.waitUntilFinished(10000));
    EXPECT_FALSE(thread.isBusy());
    EXPECT_FALSE(thread.running.load());
    // The thread stays the object's after Stop: a second Stop finds it ended too.
    for (int stop = 1; stop <= 2; ++stop) {
        // Leaves just the lines of this Stop for the exact comparison.
        log.clear();
        thread.Stop();
        EXPECT_EQ(log.texts(), stopOfEndedThread) << "stop " << stop;
        EXPECT_FALSE(thread.lastStopTimedOut());
    }
}

TEST_F(ThreadBaseTest, StartAfterStopDoesNotSeeTheOldKillRequest) {
    ControlledThread thread(Body::untilKilled);
    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(thread.running.load());
    EXPECT_TRUE(thread.isBusy());
    thread.Stop();
    EXPECT_TRUE(thread.killed.load());
    EXPECT_TRUE(thread.waitUntilFinished(10000));
    EXPECT_TRUE(thread.threadKillEvent.isSet());  // stays set until the next Start

    ASSERT_TRUE(thread.Start());
    // This is the second body's sample, which replaced the first one's.
    EXPECT_FALSE(thread.killSetAtEntry.load());
    // The new body goes on until it is stopped again.
    EXPECT_FALSE(thread.waitUntilFinished(300));
    EXPECT_TRUE(thread.running.load());
    log.clear();
    thread.Stop();
    EXPECT_EQ(log.texts(), stopOfEndedThread);
    EXPECT_TRUE(thread.killed.load());
    EXPECT_EQ(thread.runs.load(), 2);
}

// There is no Stop between the rounds: a thread that has ended must not stand in the way of the
// next Start.
TEST_F(ThreadBaseTest, RestartingAThreadThatEndedByItselfRunsTheBodyAgain) {
    ControlledThread thread(Body::endsAtOnce);
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(thread.Start()) << "round " << round;
        ASSERT_TRUE(thread.waitUntilFinished(10000));
    }
    EXPECT_EQ(thread.runs.load(), 3);
    EXPECT_FALSE(thread.running.load());
}

TEST_F(ThreadBaseTest, StartFailsRatherThanHangsWhenTheBodyEndsWithoutReportingItself) {
    ControlledThread thread(Body::neverReportsRunning);
    // The started event never comes, so Start has to notice the end of the thread instead. The run
    // count of 1 below shows that the body did run and that the failure is not one of creating the
    // thread.
    EXPECT_FALSE(thread.Start());
    EXPECT_EQ(thread.runs.load(), 1);
    EXPECT_FALSE(thread.running.load());
    EXPECT_TRUE(thread.waitUntilFinished(10000));
}

// A body that ignores the kill request: Stop waits out its full 5000 ms, logs
// the termination lines, and leaves the body to end by itself. The next Start
// waits up to another 5000 ms for it and refuses when it still runs: never two
// bodies at once.
struct IgnoredKill {
    const char* name;
    int ignoreMs;
    bool restartSucceeds;
};

// gtest finds this by argument-dependent lookup and prints the name in its messages instead of the
// bytes of the struct.
void PrintTo(const IgnoredKill& value, std::ostream* out) { *out << value.name; }

class IgnoredKillTest : public ThreadBaseTest, public ::testing::WithParamInterface<IgnoredKill> {};

TEST_P(IgnoredKillTest, StopGivesUpAfterFiveSecondsAndNoSecondBodyRunsBesideIt) {
    ControlledThread thread(Body::ignoresKill, GetParam().ignoreMs);
    ASSERT_TRUE(thread.Start());
    log.clear();
    // Stop is timed around the call alone. The check has just a lower bound, because a busy
    // machine can make the call take longer.
    const double stopSeconds = secondsTaken([&] { thread.Stop(); });
    EXPECT_GE(stopSeconds, 5.0);
    EXPECT_EQ(log.texts(), stopTimedOut);
    // After a timed-out Stop, running is already false although the body still sleeps; isBusy() is
    // what tells that the old thread is there.
    EXPECT_FALSE(thread.running.load());
    EXPECT_TRUE(thread.lastStopTimedOut());
    EXPECT_TRUE(thread.isBusy());

    // Makes a second body end at once, while the old one sleeps on for the length it began with.
    thread.setIgnoreMs(0);
    const bool restarted = thread.Start();
    EXPECT_EQ(restarted, GetParam().restartSucceeds);
    // Checks the highest count and not the present one, so an overlap that is over by now would
    // still fail.
    EXPECT_EQ(mostActiveBodies.load(), 1);
    if (restarted) {
        EXPECT_EQ(thread.runs.load(), 2);
    } else {
        EXPECT_EQ(thread.runs.load(), 1);
        EXPECT_TRUE(thread.isBusy());
        // The refused Start left the old body's kill request standing.
        EXPECT_TRUE(thread.threadKillEvent.isSet());
    }
    // Bounds the wait for whichever body is left: in the 12000 ms case about 2 s of the old sleep
    // remain when the restart is refused.
    ASSERT_TRUE(thread.waitUntilFinished(20000));
    thread.Stop();
    // The flag speaks of the latest Stop: the first one set it, this one found an ended thread and
    // cleared it.
    EXPECT_FALSE(thread.lastStopTimedOut());
}

// Stop uses up 5000 ms of the sleep and the restart waits up to 5000 more, so the border lies near
// 10000. A body of 7000 ms ends about 2 s into the second wait; one of 12000 ms outlasts it by
// about 2 s.
INSTANTIATE_TEST_SUITE_P(Cases, IgnoredKillTest,
                         ::testing::Values(IgnoredKill{"endsWhileTheRestartWaits", 7000, true},
                                           IgnoredKill{"outlastsTheRestartWait", 12000, false}),
                         kovratest::CaseName{});

// --- ScanThread -------------------------------------------------------------

TEST_F(ThreadBaseTest, ScanThreadStopOnANeverStartedObjectWrapsTheBaseLines) {
    ScanThread thread;
    thread.Stop();
    const Lines expected = {"ScanThread.Stop()", "CThreadBase::Stop()", "CThreadBase::Stop() exiting",
                            "ScanThread.Stop() done"};
    EXPECT_EQ(log.texts(), expected);
}

// Without a streamer the body runs no loop, only its own steps.
TEST_F(ThreadBaseTest, ScanThreadRunLogsItsStepsAndSetsTheDoneEvent) {
    ScanThread thread;
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.waitUntilFinished(10000));
    EXPECT_TRUE(thread.threadDoneEvent.isSet());
    EXPECT_FALSE(thread.running.load());
    // Cuts out the body's own lines, so whatever Start logs around them does not matter to the
    // comparison.
    const Lines run = between(log.texts(), "Entering ScanThread, starting sequence", "Leaving ScanThread");
    const Lines expectedRun = {"Entering ScanThread, starting sequence", "Setting m_threadDoneEvent",
                               "Leaving ScanThread"};
    EXPECT_EQ(run, expectedRun);

    log.clear();
    thread.Stop();
    const Lines expectedStop = {"ScanThread.Stop()", "CThreadBase::Stop()",
                                "CThreadBase::Stop() setting m_threadKillEvent", "CThreadBase::Stop() exiting",
                                "ScanThread.Stop() done"};
    EXPECT_EQ(log.texts(), expectedStop);
}

TEST(ScanThreadInstanceTest, IsCreatedOnceAndKept) {
    ScanThread* created = kovra::scanThreadCreatingIt();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(kovra::scanThreadCreatingIt(), created);
    EXPECT_EQ(kovra::existingScanThread(), created);
    EXPECT_TRUE(created->eventsValid());
}

// --- HostEventGate ----------------------------------------------------------

enum class GateStep { open, close };

struct GateCase {
    const char* name;
    std::vector<GateStep> steps;
    // The expected state of the event after the steps were applied in order and fire was called.
    bool fireSets;
};

void PrintTo(const GateCase& value, std::ostream* out) { *out << value.name; }

class HostEventGateTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(HostEventGateTest, FireSetsTheEventOnlyWhileOpen) {
    HostEventGate gate;
    Event event;
    ASSERT_TRUE(event.valid());
    for (GateStep step : GetParam().steps) step == GateStep::open ? gate.open() : gate.close();
    gate.fire(event.hostHandle());
    gate.fire(nullptr);  // no event: nothing to do, open or not
    EXPECT_EQ(event.isSet(), GetParam().fireSets);
}

// The last two cases show that close is neither final nor a toggle: a gate opens again after it,
// and a second close leaves it closed.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostEventGateTest,
    ::testing::Values(GateCase{"neverOpened", {}, false}, GateCase{"open", {GateStep::open}, true},
                      GateCase{"closedAfterOpen", {GateStep::open, GateStep::close}, false},
                      GateCase{"reopened", {GateStep::open, GateStep::close, GateStep::open}, true},
                      GateCase{"closedTwice", {GateStep::open, GateStep::close, GateStep::close}, false}),
    kovratest::CaseName{});

// Each round closes the gate while another thread fires without pause, then watches at least a
// further 100 fires, unless that thread reaches its limit first. None of them may set the event.
TEST(HostEventGateRaceTest, NoFireThatRacesCloseSetsTheEventAfterCloseReturned) {
    for (int round = 0; round < 20; ++round) {
        HostEventGate gate;
        Event event;
        ASSERT_TRUE(event.valid());
        gate.open();
        std::atomic<bool> stop{false};
        std::atomic<int> fires{0};
        std::thread firing([&] {
            // The limit ends the thread even if stop is never set.
            for (int i = 0; i < 1000000 && !stop.load(); ++i) {
                gate.fire(event.hostHandle());
                ++fires;
            }
        });
        while (fires.load() < 100) std::this_thread::yield();
        gate.close();
        // Clears what the fires before the close have set. From here on, a set event can only come
        // from a fire that got past the closed gate, which is why the reset must follow close and
        // not precede it.
        event.reset();
        // With 250 fires counted here, the loop below waits for 350. Its second condition ends it
        // when the firing thread has reached its limit and the count can grow no more.
        const int firesAtClose = fires.load();
        while (fires.load() < firesAtClose + 100 && fires.load() < 1000000) std::this_thread::yield();
        stop.store(true);
        // After the join no fire is under way, so the check sees the final state, and gate and
        // event outlive their user.
        firing.join();
        EXPECT_FALSE(event.isSet()) << "round " << round;
    }
}

}  // namespace
