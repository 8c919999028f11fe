// The exported host event API: manual-reset events with waits, a multi-wait
// and a pollable descriptor.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <poll.h>
#endif

#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

#include "caseName.h"
#include "kovraDataStreamer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Events made through the API and destroyed with the fixture.
class EventApiTest : public ::testing::Test {
protected:
    // The fixture keeps ownership, so a test must not destroy the handle itself. A failed creation
    // is reported but does not stop the test, since a fatal assertion cannot be used in a function
    // that returns a value.
    void* make() {
        void* event = kovra_createEvent();
        EXPECT_NE(event, nullptr);
        made_.push_back(event);
        return event;
    }
    // Handles come in creation order, so an index here is the index a multi-wait reports.
    std::vector<void*> makeMany(int count) {
        std::vector<void*> events;
        for (int i = 0; i < count; ++i) events.push_back(make());
        return events;
    }
    // Runs after the test body, so a thread that still uses a handle has to be joined before the
    // body ends.
    void TearDown() override {
        for (void* event : made_) kovra_destroyEvent(event);
    }

private:
    std::vector<void*> made_;
};

#if !defined(_WIN32)
// A zero time-out makes this a snapshot. POLLIN is checked separately because poll also counts a
// descriptor that has only an error to report.
bool pollsReadable(int descriptor) {
    pollfd fd{descriptor, POLLIN, 0};
    return ::poll(&fd, 1, 0) == 1 && (fd.revents & POLLIN) != 0;
}
#endif

// The cast drops fractions: 299.9 ms counts as 299 and would fail a check for 300.
long long millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// --- set / reset / wait -----------------------------------------------------

enum class Step { set, reset };

// The steps are applied in order to a fresh event; setAfterwards is the state they must leave.
struct Sequence {
    const char* name;
    std::vector<Step> steps;
    bool setAfterwards;
};

// Makes the test framework print the case by its name instead of as raw bytes.
void PrintTo(const Sequence& value, std::ostream* out) { *out << value.name; }

class EventSequenceTest : public EventApiTest, public ::testing::WithParamInterface<Sequence> {};

TEST_P(EventSequenceTest, EndsInTheExpectedStateAndWaitingDoesNotResetIt) {
    void* event = make();
    for (Step step : GetParam().steps) {
        // Both calls return 0 even when they change nothing, as in a second set or a reset of an
        // unset event.
        EXPECT_EQ(step == Step::set ? kovra_setEvent(event) : kovra_resetEvent(event), 0);
    }
    // With a zero limit the wait only asks for the state: 0 means set, -1 means the time ran out.
    const int expected = GetParam().setAfterwards ? 0 : -1;
    EXPECT_EQ(kovra_waitForEvent(event, 0), expected);
    // Manual reset: a second waiter sees the same state.
    EXPECT_EQ(kovra_waitForEvent(event, 0), expected);
    // The multi-wait returns an index, so for a single event its 0 happens to look like the
    // success value of the plain wait.
    void* const one[] = {event};
    EXPECT_EQ(kovra_waitForEvents(one, 1, 0), GetParam().setAfterwards ? 0 : -1);
}

// The event does not count its sets: after set, set, reset it is unset, and the wait gives -1.
INSTANTIATE_TEST_SUITE_P(
    Sequences, EventSequenceTest,
    ::testing::Values(Sequence{"created", {}, false}, Sequence{"set", {Step::set}, true},
                      Sequence{"setTwice", {Step::set, Step::set}, true},
                      Sequence{"setThenReset", {Step::set, Step::reset}, false},
                      Sequence{"setTwiceThenResetOnce", {Step::set, Step::set, Step::reset}, false},
                      Sequence{"resetWhenNotSet", {Step::reset}, false},
                      Sequence{"setResetSet", {Step::set, Step::reset, Step::set}, true}),
    kovratest::CaseName{});

// A bad handle gives -2, which keeps it apart from the -1 of a time-out. The descriptor call has
// no time-out to confuse it with and gives -1.
TEST(EventApiNullTest, NullHandlesAreRefused) {
    EXPECT_EQ(kovra_setEvent(nullptr), -2);
    EXPECT_EQ(kovra_resetEvent(nullptr), -2);
    EXPECT_EQ(kovra_waitForEvent(nullptr, 0), -2);
    EXPECT_EQ(kovra_waitForEvent(nullptr, -1), -2);  // refused, not an endless wait
    EXPECT_EQ(kovra_getEventFd(nullptr), -1);
    kovra_destroyEvent(nullptr);
}

// Only the lower bound is checked, since a busy machine may wake the waiter late.
TEST_F(EventApiTest, WaitTimesOutNoEarlierThanItsLimit) {
    void* event = make();
    const auto start = Clock::now();
    EXPECT_EQ(kovra_waitForEvent(event, 300), -1);
    EXPECT_GE(millisecondsSince(start), 300);

    void* const events[] = {event, make()};
    const auto multiStart = Clock::now();
    EXPECT_EQ(kovra_waitForEvents(events, 2, 300), -1);
    EXPECT_GE(millisecondsSince(multiStart), 300);
}

// --- waitForEvents ----------------------------------------------------------

struct MultiWait {
    const char* name;
    int count;
    // Set in the order listed. {3, 1} sets the later event first, so the expected 1 follows from
    // the index; {0, 1, 2, 3} gives 0.
    std::vector<int> setIndices;
    int expected;
};

void PrintTo(const MultiWait& value, std::ostream* out) { *out << value.name; }

class MultiWaitTest : public EventApiTest, public ::testing::WithParamInterface<MultiWait> {};

TEST_P(MultiWaitTest, GivesTheLowestSetIndexOrTimesOut) {
    std::vector<void*> events = makeMany(GetParam().count);
    for (int index : GetParam().setIndices) ASSERT_EQ(kovra_setEvent(events[index]), 0);
    // Everything is set beforehand, so a zero limit is enough and an empty list times out at once.
    EXPECT_EQ(kovra_waitForEvents(events.data(), GetParam().count, 0), GetParam().expected);
}

// 64 events are the most that a call accepts here; 65 are refused further down. The cases at that
// size check that the last place, 63, is seen and that 0 still wins over it.
INSTANTIATE_TEST_SUITE_P(Cases, MultiWaitTest,
                         ::testing::Values(MultiWait{"noneSet", 4, {}, -1}, MultiWait{"onlyThird", 4, {2}, 2},
                                           MultiWait{"secondAndFourth", 4, {3, 1}, 1},
                                           MultiWait{"allSet", 4, {0, 1, 2, 3}, 0},
                                           MultiWait{"lastOfSixtyFour", 64, {63}, 63},
                                           MultiWait{"firstAndLastOfSixtyFour", 64, {63, 0}, 0},
                                           MultiWait{"noneOfSixtyFour", 64, {}, -1}),
                         kovratest::CaseName{});

struct BadMultiWait {
    const char* name;
    bool nullArray;
    int count;
    int nullElement;  // -1: none
};

void PrintTo(const BadMultiWait& value, std::ostream* out) { *out << value.name; }

class BadMultiWaitTest : public EventApiTest, public ::testing::WithParamInterface<BadMultiWait> {};

TEST_P(BadMultiWaitTest, IsRefusedWithoutWaiting) {
    // One handle more than the limit, so that in the case with a count of 65 each index has a real
    // event behind it and the count alone is the reason to refuse.
    std::vector<void*> events = makeMany(65);
    // All set: a wrongly accepted call would report one of them.
    for (void* event : events) kovra_setEvent(event);
    // Done after the setting loop, which needs real handles. Only this copy loses the handle; the
    // fixture still holds it and destroys it.
    if (GetParam().nullElement >= 0) events[GetParam().nullElement] = nullptr;
    void* const* array = GetParam().nullArray ? nullptr : events.data();
    EXPECT_EQ(kovra_waitForEvents(array, GetParam().count, -1), -2);
}

// The null at index 2 has set events before it, so the whole array must be checked before an index
// is returned: the answer is -2, not 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadMultiWaitTest,
    ::testing::Values(BadMultiWait{"nullArray", true, 1, -1}, BadMultiWait{"countZero", false, 0, -1},
                      BadMultiWait{"countNegative", false, -1, -1}, BadMultiWait{"countSixtyFive", false, 65, -1},
                      BadMultiWait{"firstElementNull", false, 3, 0}, BadMultiWait{"lastElementNull", false, 3, 2},
                      BadMultiWait{"lastOfSixtyFourNull", false, 64, 63}),
    kovratest::CaseName{});

// --- descriptor -------------------------------------------------------------

// Windows events have no descriptor (win32/eventHandleTest.cpp has theirs).
#if !defined(_WIN32)
TEST_F(EventApiTest, DescriptorPollsReadableExactlyWhileSet) {
    void* event = make();
    const int descriptor = kovra_getEventFd(event);
    // Fatal, because poll ignores a negative descriptor and the checks below would then mean
    // little.
    ASSERT_GE(descriptor, 0);
    // The second event lives until the fixture ends, so both descriptors are open at once and must
    // differ.
    EXPECT_NE(kovra_getEventFd(make()), descriptor);
    EXPECT_FALSE(pollsReadable(descriptor));
    kovra_setEvent(event);
    EXPECT_TRUE(pollsReadable(descriptor));
    EXPECT_TRUE(pollsReadable(descriptor));  // polling consumes nothing
    kovra_resetEvent(event);
    EXPECT_FALSE(pollsReadable(descriptor));
    // The descriptor stays the same through set and reset, so a host can register it once with its
    // own poll loop.
    EXPECT_EQ(kovra_getEventFd(event), descriptor);
}
#endif

// --- across threads ---------------------------------------------------------

TEST_F(EventApiTest, SetFromAnotherThreadWakesWaitersWithoutLimit) {
    void* event = make();
    std::vector<void*> several = makeMany(3);
    // Before the setter exists: its 200 ms must not begin ahead of the clock.
    const auto start = Clock::now();
    // The thread uses both locals by reference and must be joined before they go out of scope.
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kovra_setEvent(event);
        kovra_setEvent(several[1]);
    });
    // Negative time-outs: these return only because the event was set.
    EXPECT_EQ(kovra_waitForEvent(event, -1), 0);
    // The setter signals this event after the first one, so it may still be unset when the wait
    // begins. The result is the index of several[1].
    EXPECT_EQ(kovra_waitForEvents(several.data(), 3, -1), 1);
    EXPECT_GE(millisecondsSince(start), 200);
    // Destroying a thread that has not been joined would end the process.
    setter.join();
}

TEST_F(EventApiTest, SetFromAnotherThreadEndsABoundedWaitEarly) {
    void* event = make();
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kovra_setEvent(event);
    });
    // The limit is far above the setter's 100 ms, so a slow machine does not turn the 0 into a
    // time-out, yet a lost wake-up still ends in a failure instead of a hang.
    EXPECT_EQ(kovra_waitForEvent(event, 60000), 0);
    setter.join();
}

}  // namespace
