// The interferograms the simulator plays for a sample: the film's model against
// the published band positions, where the zero path difference lies, and that
// the library's two-channel combination gives back the interferogram played.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "acquisition/interferogramProcessing.h"
#include "caseName.h"
#include "interferogramSynth.h"
#include "polystyreneCheckBands.h"
#include "sampleInterferogram.h"
#include "sampleSpectrum.h"
#include "sharedProcessing.h"

namespace {

using kovrasim::Sample;

// ---------------------------------------------------------------------------
// The film

using kovratest::CheckBand;

class FilmBandTest : public ::testing::TestWithParam<CheckBand> {};

// The transmittance's least value near each check position, found on a grid of
// a thousandth of a wavenumber: no neighbour's band moves it.
TEST_P(FilmBandTest, TransmittanceMinimumSitsAtThePublishedPosition) {
    const double reference = GetParam().wavenumber;
    double lowest = reference - 5.0;
    for (double wavenumber = reference - 5.0; wavenumber <= reference + 5.0; wavenumber += 0.001)
        if (kovrasim::transmittance(Sample::polystyrene, wavenumber) <
            kovrasim::transmittance(Sample::polystyrene, lowest))
            lowest = wavenumber;
    EXPECT_NEAR(lowest, reference, 0.002);
    EXPECT_LT(kovrasim::transmittance(Sample::polystyrene, reference), 0.9);
}

INSTANTIATE_TEST_SUITE_P(Polystyrene, FilmBandTest, ::testing::ValuesIn(kovratest::polystyreneCheckBands),
                         kovratest::CaseName{});

TEST(FilmBandTest, FilmIsClearBetweenItsBandsAndTheBackgroundEverywhere) {
    for (double wavenumber : {2200.0, 2500.0, 3600.0, 4000.0}) {
        EXPECT_GT(kovrasim::transmittance(Sample::polystyrene, wavenumber), 0.999) << wavenumber;
    }
    for (double wavenumber : {500.0, 1601.2, 3060.0}) {
        EXPECT_EQ(kovrasim::transmittance(Sample::background, wavenumber), 1.0) << wavenumber;
    }
}

// ---------------------------------------------------------------------------
// The frames a sample plays

struct PlayedCase {
    const char* name;
    Sample sample;
};
std::ostream& operator<<(std::ostream& out, const PlayedCase& c) { return out << c.name; }

const PlayedCase playedCases[] = {{"background", Sample::background}, {"polystyrene", Sample::polystyrene}};

constexpr std::size_t kPoints = 8192;
constexpr std::size_t kBurst = 1000;
constexpr int kScans = 16;

class PlayedInterferogramTest : public ::testing::TestWithParam<PlayedCase> {
protected:
    kovrasim::TwoChannels played() const {
        return kovrasim::synthesizeInterferogram({kPoints, kBurst, kScans, 3, GetParam().sample});
    }
};

TEST_P(PlayedInterferogramTest, ZeroPathDifferenceLiesAQuarterPointBeforeTheBurstInBothHalves) {
    const kovrasim::TwoChannels channels = played();
    for (std::size_t half : {std::size_t{0}, kPoints}) {
        const std::vector<std::int32_t>& low = channels.second;
        std::size_t largest = half;
        for (std::size_t i = half; i < half + kPoints; ++i)
            if (std::abs(low[i]) > std::abs(low[largest])) largest = i;
        EXPECT_EQ(largest, half + kBurst);
        // A quarter point before the burst index, the point before it is nearer
        // the zero path difference than the point after.
        EXPECT_GT(std::abs(low[half + kBurst - 1]), std::abs(low[half + kBurst + 1]));
        // The high-gain channel crosses 20000 only around the burst, so that
        // the low-gain channel is taken there and nowhere else.
        for (std::size_t i = half; i < half + kPoints; ++i)
            if (i + 100 < half + kBurst || i > half + kBurst + 100) {
                ASSERT_LT(std::abs(channels.first[i]), 20000) << "point " << i;
            }
    }
}

// The background's burst is the plain burst's height; the film takes light
// away, so its burst is lower.
TEST_P(PlayedInterferogramTest, BurstHeightIsTheLightThatPasses) {
    const kovrasim::TwoChannels channels = played();
    const double burst = channels.second[kBurst] / static_cast<double>(kScans);
    if (GetParam().sample == Sample::background) {
        EXPECT_NEAR(burst, kovrasim::kBurstAmplitude - 3, 0.2);
    } else {
        EXPECT_LT(burst, 0.99 * (kovrasim::kBurstAmplitude - 3));
        EXPECT_GT(burst, 0.9 * (kovrasim::kBurstAmplitude - 3));
    }
}

// The library's combination of the two channels gives back the interferogram
// played, on one scale throughout: the burst from the low-gain channel and the
// wings, where the film's bands live, from the high-gain one.
TEST_P(PlayedInterferogramTest, LibraryCombinationGivesBackThePlayedInterferogram) {
    kovrasim::TwoChannels channels = played();
    const kovrasim::SampleInterferogram& expected = kovrasim::sampleInterferogram(GetParam().sample);
    std::vector<double> combined(2 * kPoints);
    for (std::size_t half : {std::size_t{0}, kPoints}) {
        kovra::reference::combineChannels(channels.first.data() + half, channels.second.data() + half,
                                          combined.data() + half, static_cast<int>(kPoints), 1, 1);
    }
    double error = 0.0;
    double signal = 0.0;
    double wingError = 0.0;
    double wingSignal = 0.0;
    for (std::size_t i = 0; i < 2 * kPoints; ++i) {
        const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(i % kPoints) - static_cast<std::ptrdiff_t>(kBurst);
        const double value = expected.at(offset);
        // The channels' offsets leave a constant behind, which no spectrum sees.
        const double difference = combined[i] / kScans - value + 3.0;
        error += difference * difference;
        signal += value * value;
        if (std::abs(offset) > 200) {
            wingError += difference * difference;
            wingSignal += value * value;
        }
    }
    EXPECT_LT(std::sqrt(error / signal), 2e-3);
    if (GetParam().sample == Sample::polystyrene) {
        EXPECT_LT(std::sqrt(wingError / wingSignal), 0.02) << "the wings carry the bands";
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, PlayedInterferogramTest, ::testing::ValuesIn(playedCases), kovratest::CaseName{});

}  // namespace
