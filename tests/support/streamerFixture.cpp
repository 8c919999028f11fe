#include "streamerFixture.h"

#include "api/processState.h"
#include "kovraDataStreamer.h"

namespace kovratest {

void StreamerFixture::SetUp() {
    kovra_stop();
    kovra::resetProcessStateForTests();
    ASSERT_TRUE(simulator.start("127.0.0.1", 0));
}

void StreamerFixture::TearDown() {
    kovra_stop();  // no worker may run on a streamer that goes away
    kovra::resetProcessStateForTests();
    simulator.stop();
}

std::string refusedLoopbackAddress() {
    // A simulator's port right after it stopped listening: connecting to it
    // is refused. The simulator may run in another process (the Windows tests
    // reach the native one), so the port is taken from it.
    kovrasim::InstrumentSimulator listener;
    if (!listener.start("127.0.0.1", 0)) {
        ADD_FAILURE() << "no port to refuse: " << listener.startError();
        return "127.0.0.1:1";
    }
    const std::string address = listener.address();
    listener.stop();
    return address;
}

}  // namespace kovratest
