// What the acquisition loop hands the host for a frame is, bit for bit, the
// straightforward processing of that frame's bytes: the loop swaps during the
// split, combines each half straight into place and skips a scale of 1.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <ostream>
#include <vector>

#include "caseName.h"
#include "kovraDataStreamer.h"
#include "literalProcessing.h"
#include "scanPlan.h"
#include "streamerFixture.h"

namespace {

struct FrameCase {
    const char* name;
    int points;  // q, pairs per half
    int scans;
    int burstIndex;
};

std::ostream& operator<<(std::ostream& out, const FrameCase& c) { return out << c.name; }

const FrameCase frameCases[] = {
    {"smallFrame", 1024, 1, 300},    {"largestFrame", 32768, 1, 1000}, {"coaddedScans", 4096, 3, 1000},
    {"burstAtTheStart", 2048, 1, 0}, {"burstAtTheEnd", 2048, 2, 2047},
};

class AcquiredInterferogram : public kovratest::StreamerFixture, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(AcquiredInterferogram, IsTheStraightforwardProcessingOfTheFrame) {
    const FrameCase& c = GetParam();
    kovrasim::Behaviour behaviour;
    behaviour.stream.scanIntervalMs = 0;
    behaviour.stream.burstIndex = c.burstIndex;
    simulator.setBehaviour(behaviour);
    void* files = kovra_createEvent();
    void* error = kovra_createEvent();
    ASSERT_NE(files, nullptr);
    ASSERT_NE(error, nullptr);
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);
    ASSERT_EQ(kovra_start(c.scans, c.points, 0, 0, 1, nullptr, nullptr, files, error, nullptr), 0);
    ASSERT_EQ(kovra_waitForEvent(files, 10000), 0);

    std::vector<double> fetched(2 * static_cast<std::size_t>(c.points));
    int number = -1;
    int timestamp = 0;
    ASSERT_EQ(kovra_getData(fetched.data(), static_cast<unsigned>(fetched.size()), &number, &timestamp), 0);
    kovra_stop();
    kovra_destroyEvent(files);
    kovra_destroyEvent(error);

    // The first frame of a connection carries counter 1, which seeds its noise.
    kovrasim::StartRequest request{c.scans, c.points, 0, 0};
    const std::string frame = kovrasim::buildFrame(request, behaviour.stream, 1, static_cast<std::uint32_t>(timestamp));
    const std::vector<double> expected = kovratest::literal::interferogramOfFrame(frame, c.scans);
    ASSERT_EQ(expected.size(), fetched.size());
    EXPECT_EQ(number, 0);
    for (std::size_t i = 0; i < fetched.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(fetched[i]), std::bit_cast<std::uint64_t>(expected[i]))
            << "point " << i << ": " << fetched[i] << " against " << expected[i];
}

INSTANTIATE_TEST_SUITE_P(Frames, AcquiredInterferogram, ::testing::ValuesIn(frameCases), kovratest::CaseName{});

}  // namespace
