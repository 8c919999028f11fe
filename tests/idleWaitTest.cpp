// While no data come, the acquisition loop waits for bytes, its kill event
// and the dead-man time together, without waking up in between: a stop must
// still end that wait at once, the run ending by itself (it sends "stop").
#include <gtest/gtest.h>

#include "kovraDataStreamer.h"
#include "streamerFixture.h"

namespace {

class IdleWait : public kovratest::StreamerFixture {};

TEST_F(IdleWait, StopEndsTheWaitForASilentInstrumentAtOnce) {
    kovrasim::Behaviour behaviour;
    behaviour.stream.silent = true;
    simulator.setBehaviour(behaviour);
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);
    void* error = kovra_createEvent();
    ASSERT_EQ(kovra_start(1, 1024, 0, 0, 0, nullptr, nullptr, nullptr, error, nullptr), 0);
    ASSERT_TRUE(simulator.waitForCommand("start 1 1024 0 0", 5000));
    ASSERT_EQ(kovra_waitForEvent(error, 300), -1);  // the loop is waiting now

    const double seconds = kovratest::secondsTaken([] { EXPECT_EQ(kovra_stop(), 0); });
    EXPECT_LT(seconds, 2.0);  // the worker is given 5 s before it is abandoned
    EXPECT_TRUE(simulator.waitForCommand("stop", 5000)) << "the run did not end by itself";
    EXPECT_EQ(kovra_waitForEvent(error, 0), -1);
    kovra_destroyEvent(error);
}

}  // namespace
