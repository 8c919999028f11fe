#pragma once
// A simulator on an ephemeral loopback port and a library as at load (no
// streamer, initial spectrometer_ settings), for every case that talks to the
// instrument through the entry points.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "instrumentSimulator.h"

namespace kovratest {

class StreamerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    kovrasim::InstrumentSimulator simulator;
};

// An address on loopback where nothing listens (a port that was just freed).
std::string refusedLoopbackAddress();

// Seconds that body took.
template <typename Body>
double secondsTaken(Body&& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace kovratest
