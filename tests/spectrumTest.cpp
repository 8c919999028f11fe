// Spectra of interferograms of known spectra: where a line comes out, what
// Mertz phase correction does to a shifted zpd, how two sweeps and a stored
// phase combine, and calls from several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "caseName.h"
#include "kovraSpectrum.h"
#include "spectrum/spectrum.h"
#include "syntheticInterferogram.h"

namespace {

using kovratest::Band;
using kovratest::interferogramOf;

constexpr double pi = std::numbers::pi;

struct Computed {
    std::vector<double> wavenumbers;
    std::vector<double> values;
    std::vector<double> phase;
};

kovra_SpectrumSettings defaults() {
    kovra_SpectrumSettings settings;
    kovra_defaultSpectrumSettings(&settings);
    return settings;
}

// Through the C interface; phase in is the stored phase for KOVRA_PHASE_STORED.
Computed computeSpectrum(const kovra_SpectrumSettings& settings, const std::vector<double>& values,
                         std::vector<double> phaseIn = {}) {
    Computed out;
    constexpr int capacity = 1 << 17;
    out.wavenumbers.resize(capacity);
    out.values.resize(capacity);
    out.phase = std::move(phaseIn);
    out.phase.resize(capacity);
    int points = 0;
    EXPECT_EQ(kovra_computeSpectrum(&settings, values.data(), static_cast<int>(values.size()), out.wavenumbers.data(),
                                    out.values.data(), out.phase.data(), capacity, &points),
              0);
    out.wavenumbers.resize(points);
    out.values.resize(points);
    out.phase.resize(points);
    return out;
}

std::vector<double> joined(const std::vector<double>& forward, const std::vector<double>& reverse) {
    std::vector<double> values = forward;
    values.insert(values.end(), reverse.begin(), reverse.end());
    return values;
}

// The wavenumber of the highest point, refined by the parabola through it and
// its neighbours.
double peakWavenumber(const Computed& s) {
    const auto top = std::max_element(s.values.begin() + 1, s.values.end() - 1) - s.values.begin();
    const double before = s.values[top - 1], at = s.values[top], after = s.values[top + 1];
    const double offset = 0.5 * (before - after) / (before - 2.0 * at + after);
    return s.wavenumbers[top] + offset * (s.wavenumbers[top + 1] - s.wavenumbers[top]);
}

double largest(const std::vector<double>& values) {
    double most = 0.0;
    for (double v : values) most = std::max(most, std::fabs(v));
    return most;
}

struct LineCase {
    const char* name;
    double wavenumber;
    double forwardCentre;  // the zpd of each half, fractional
    double reverseCentre;
    int apodization;
    int sweeps;
};

class SpectrumLinePosition : public ::testing::TestWithParam<LineCase> {};

TEST_P(SpectrumLinePosition, ComesOutAtItsWavenumber) {
    const LineCase& c = GetParam();
    const std::vector<Band> band{{c.wavenumber, 3.0, 1.0}};
    kovra_SpectrumSettings settings = defaults();
    settings.apodization = c.apodization;
    settings.sweeps = c.sweeps;
    // Points 0.24 cm-1 apart, so that the parabola through the top three
    // points is the top of the line within a few hundredths of a cm-1.
    settings.zeroFilling = 16;
    const Computed s = computeSpectrum(settings, joined(interferogramOf(band, 4096, c.forwardCentre),
                                                        interferogramOf(band, 4096, c.reverseCentre)));
    EXPECT_NEAR(peakWavenumber(s), c.wavenumber, 0.02);
    EXPECT_GT(*std::max_element(s.values.begin(), s.values.end()), 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SpectrumLinePosition,
    ::testing::Values(
        LineCase{"centredBurstBothSweeps", 1234.5, 2048.0, 2048.0, KOVRA_BLACKMAN_HARRIS_3, KOVRA_SWEEPS_BOTH},
        LineCase{"earlyBurstWithTheRamp", 2849.5, 500.0, 500.0, KOVRA_BLACKMAN_HARRIS_3, KOVRA_SWEEPS_BOTH},
        LineCase{"lateBurstWithTheRamp", 1601.2, 3700.0, 3700.0, KOVRA_HAPP_GENZEL, KOVRA_SWEEPS_BOTH},
        LineCase{"halvesWithTheirOwnZpd", 3060.0, 1000.25, 1200.75, KOVRA_NORTON_BEER_MEDIUM, KOVRA_SWEEPS_BOTH},
        LineCase{"reverseHalfAlone", 1028.3, 100.0, 1500.5, KOVRA_BOXCAR, KOVRA_SWEEPS_REVERSE},
        LineCase{"allValuesAsOneScan", 1942.9, 4096.0, 0.0, KOVRA_TRIANGULAR, KOVRA_SWEEPS_SINGLE}),
    kovratest::CaseName{});

// Bands of several widths, for the comparisons of whole spectra.
const std::vector<Band> bands{{1000.0, 8.0, 1.0}, {1600.0, 5.0, 0.6}, {2900.0, 12.0, 1.4}};

TEST(SpectrumPhaseCorrection, MertzUndoesAFractionalZpdShift) {
    for (const double shift : {0.25, -0.4}) {
        kovra_SpectrumSettings settings = defaults();
        settings.sweeps = KOVRA_SWEEPS_FORWARD;
        const std::vector<double> straight = interferogramOf(bands, 4096, 1024.0);
        const std::vector<double> shifted = interferogramOf(bands, 4096, 1024.0 + shift);
        const Computed reference = computeSpectrum(settings, joined(straight, straight));
        const Computed corrected = computeSpectrum(settings, joined(shifted, shifted));
        settings.phaseCorrection = KOVRA_PHASE_NONE;
        const Computed uncorrected = computeSpectrum(settings, joined(shifted, shifted));
        const double scale = largest(reference.values);
        double correctedError = 0.0, uncorrectedError = 0.0;
        for (std::size_t k = 0; k < reference.values.size(); ++k) {
            correctedError = std::max(correctedError, std::fabs(corrected.values[k] - reference.values[k]));
            uncorrectedError = std::max(uncorrectedError, std::fabs(uncorrected.values[k] - reference.values[k]));
        }
        EXPECT_LT(correctedError, 0.002 * scale) << shift;
        // The shift matters without the correction: a linear phase of 2 pi nu
        // shift dx turns the 2900 cm-1 band by up to 0.2 rad.
        EXPECT_GT(uncorrectedError, 0.01 * scale) << shift;
    }
}

TEST(SpectrumPhaseCorrection, SignedMertzKeepsTheSignOfABandThatPointsDown) {
    // A broad band, so that the centre burst is one clear largest magnitude.
    const std::vector<double> down = interferogramOf({{1500.0, 150.0, -1.0}}, 2048, 700.3);
    kovra_SpectrumSettings settings = defaults();
    const Computed mertz = computeSpectrum(settings, joined(down, down));
    settings.phaseCorrection = KOVRA_PHASE_MERTZ_SIGNED;
    const Computed signedMertz = computeSpectrum(settings, joined(down, down));
    const auto at1500 = static_cast<std::size_t>(std::lround(1500.0 / mertz.wavenumbers[1]));
    EXPECT_GT(mertz.values[at1500], 0.0);
    EXPECT_LT(signedMertz.values[at1500], 0.0);
    EXPECT_NEAR(signedMertz.values[at1500], -mertz.values[at1500], 1e-9 * largest(mertz.values));
}

TEST(SpectrumSweeps, BothEqualHalvesGiveEitherHalf) {
    const std::vector<double> half = interferogramOf(bands, 4096, 1500.25);
    const std::vector<double> values = joined(half, half);
    kovra_SpectrumSettings settings = defaults();
    const Computed both = computeSpectrum(settings, values);
    for (const int sweep : {KOVRA_SWEEPS_FORWARD, KOVRA_SWEEPS_REVERSE}) {
        settings.sweeps = sweep;
        const Computed one = computeSpectrum(settings, values);
        ASSERT_EQ(one.values.size(), both.values.size());
        const double scale = largest(one.values);
        for (std::size_t k = 0; k < one.values.size(); ++k) {
            ASSERT_NEAR(both.values[k], one.values[k], 1e-12 * scale) << k;
            ASSERT_NEAR(std::remainder(both.phase[k] - one.phase[k], 2.0 * pi), 0.0, 1e-9) << k;
            ASSERT_EQ(both.wavenumbers[k], one.wavenumbers[k]);
        }
    }
}

TEST(SpectrumSweeps, BothIsTheMeanOfTheTwoHalvesSpectra) {
    const std::vector<double> values =
        joined(interferogramOf(bands, 2048, 600.0), interferogramOf({{1300.0, 9.0, 0.8}}, 2048, 1300.5));
    kovra_SpectrumSettings settings = defaults();
    const Computed both = computeSpectrum(settings, values);
    settings.sweeps = KOVRA_SWEEPS_FORWARD;
    const Computed forward = computeSpectrum(settings, values);
    settings.sweeps = KOVRA_SWEEPS_REVERSE;
    const Computed reverse = computeSpectrum(settings, values);
    const double scale = largest(forward.values);
    for (std::size_t k = 0; k < both.values.size(); ++k) {
        ASSERT_NEAR(both.values[k], 0.5 * (forward.values[k] + reverse.values[k]), 1e-12 * scale) << k;
    }
}

TEST(SpectrumSweeps, PhasesEitherSideOfTheCutAtPiAverageToPi) {
    // A line that points down, its zpd a fifth of a point late in one half and
    // early in the other: phases pi - a and -pi + a, whose mean on the circle
    // is pi (the arithmetic mean, 0, would be the opposite direction).
    const std::vector<Band> down{{1500.0, 100.0, -1.0}};
    const std::vector<double> values = joined(interferogramOf(down, 2048, 1024.2), interferogramOf(down, 2048, 1023.8));
    kovra_SpectrumSettings settings = defaults();
    settings.phaseCorrection = KOVRA_PHASE_NONE;
    settings.sweeps = KOVRA_SWEEPS_FORWARD;
    const Computed forward = computeSpectrum(settings, values);
    settings.sweeps = KOVRA_SWEEPS_REVERSE;
    const Computed reverse = computeSpectrum(settings, values);
    settings.sweeps = KOVRA_SWEEPS_BOTH;
    const Computed both = computeSpectrum(settings, values);
    const auto at1500 = static_cast<std::size_t>(std::lround(1500.0 / both.wavenumbers[1]));
    // The two halves lie on either side of the cut...
    EXPECT_GT(std::fabs(forward.phase[at1500]), pi - 0.2);
    EXPECT_LT(forward.phase[at1500] * reverse.phase[at1500], 0.0);
    // ... and their mean lies beside pi (the little that is left is the
    // ramp's, the same in both halves), far from their arithmetic mean.
    EXPECT_GT(std::fabs(both.phase[at1500]), pi - 0.01);
    EXPECT_LT(std::fabs(0.5 * (forward.phase[at1500] + reverse.phase[at1500])), 0.2);
}

TEST(SpectrumStoredPhase, TheFirstCallsPhaseGivesTheSameSpectrumAgain) {
    const std::vector<double> half = interferogramOf(bands, 4096, 900.3);
    for (const int sweeps : {KOVRA_SWEEPS_FORWARD, KOVRA_SWEEPS_SINGLE}) {
        kovra_SpectrumSettings settings = defaults();
        settings.sweeps = sweeps;
        settings.firstWavenumber = 400.0;
        settings.lastWavenumber = 4000.0;
        const std::vector<double> values = sweeps == KOVRA_SWEEPS_SINGLE ? half : joined(half, half);
        const Computed first = computeSpectrum(settings, values);
        settings.phaseCorrection = KOVRA_PHASE_STORED;
        const Computed again = computeSpectrum(settings, values, first.phase);
        ASSERT_EQ(again.values.size(), first.values.size());
        const double scale = largest(first.values);
        for (std::size_t k = 0; k < first.values.size(); ++k) {
            ASSERT_NEAR(again.values[k], first.values[k], 1e-12 * scale) << k;
            ASSERT_EQ(again.phase[k], first.phase[k]) << "the stored phase is read, not written";
        }
    }
}

TEST(SpectrumRange, KeepsThePointsWithinAndTheirWavenumbers) {
    const std::vector<double> half = interferogramOf(bands, 2048, 700.0);
    kovra_SpectrumSettings settings = defaults();
    const Computed whole = computeSpectrum(settings, joined(half, half));
    settings.firstWavenumber = 400.0;
    settings.lastWavenumber = 4000.0;
    const Computed part = computeSpectrum(settings, joined(half, half));
    ASSERT_FALSE(part.wavenumbers.empty());
    EXPECT_GE(part.wavenumbers.front(), 400.0);
    EXPECT_LT(part.wavenumbers.front() - whole.wavenumbers[1], 400.0);
    EXPECT_LE(part.wavenumbers.back(), 4000.0);
    EXPECT_GT(part.wavenumbers.back() + whole.wavenumbers[1], 4000.0);
    const auto offset = std::find(whole.wavenumbers.begin(), whole.wavenumbers.end(), part.wavenumbers.front()) -
                        whole.wavenumbers.begin();
    for (std::size_t k = 0; k < part.values.size(); ++k) {
        ASSERT_EQ(part.values[k], whole.values[offset + k]);
        ASSERT_EQ(part.phase[k], whole.phase[offset + k]);
    }
    // The last point of the whole spectrum lies at the Nyquist wavenumber,
    // laser / (2 x sampling interval).
    EXPECT_DOUBLE_EQ(whole.wavenumbers.back(), 15798.0);
}

TEST(SpectrumLayerInterface, VectorsHoldWhatTheCFunctionWrites) {
    const std::vector<double> values = joined(interferogramOf(bands, 2048, 800.0), interferogramOf(bands, 2048, 801.0));
    const kovra_SpectrumSettings settings = defaults();
    kovra::spectrum::Spectrum spectrum;
    ASSERT_EQ(kovra::spectrum::compute(settings, values, spectrum), kovra::spectrum::ok);
    const Computed through = computeSpectrum(settings, values);
    EXPECT_EQ(spectrum.wavenumbers, through.wavenumbers);
    EXPECT_EQ(spectrum.values, through.values);
    EXPECT_EQ(spectrum.phase, through.phase);
    kovra_SpectrumSettings stored = settings;
    stored.phaseCorrection = KOVRA_PHASE_STORED;
    kovra::spectrum::Spectrum again;
    ASSERT_EQ(kovra::spectrum::compute(stored, values, again, spectrum.phase), kovra::spectrum::ok);
    EXPECT_EQ(again.phase, spectrum.phase);
    // A stored phase of another length is not one of these settings.
    EXPECT_EQ(kovra::spectrum::compute(stored, values, again, std::vector<double>(3)), kovra::spectrum::badValues);
    EXPECT_TRUE(again.values.empty());
}

// Workspaces keep their plans and windows between calls: what one call left
// behind never shows in the next.
TEST(SpectrumWorkspaces, ASpectrumAfterOthersOfOtherShapesIsTheSame) {
    const std::vector<double> values = joined(interferogramOf(bands, 2048, 600.0), interferogramOf(bands, 2048, 650.5));
    const kovra_SpectrumSettings settings = defaults();
    const Computed first = computeSpectrum(settings, values);
    for (const int apodization : {KOVRA_BLACKMAN_HARRIS_3, KOVRA_NORTON_BEER_WEAK}) {
        for (const double centre : {300.0, 1000.0, 1700.0}) {
            kovra_SpectrumSettings other = settings;
            other.apodization = apodization;
            other.zeroFilling = 4;
            const std::vector<double> shifted = interferogramOf(bands, 2048, centre);
            computeSpectrum(other, joined(shifted, shifted));
        }
    }
    const Computed again = computeSpectrum(settings, values);
    EXPECT_EQ(again.values, first.values);
    EXPECT_EQ(again.phase, first.phase);
    // Another function over the same wings has a window of its own.
    kovra_SpectrumSettings otherFunction = settings;
    otherFunction.apodization = KOVRA_HAPP_GENZEL;
    EXPECT_NE(computeSpectrum(otherFunction, values).values, first.values);
}

TEST(SpectrumThreads, CallsAtOnceGiveWhatOneCallGives) {
    const std::vector<double> values =
        joined(interferogramOf(bands, 4096, 1000.0), interferogramOf(bands, 4096, 999.5));
    const kovra_SpectrumSettings settings = defaults();
    const Computed expected = computeSpectrum(settings, values);
    constexpr int threadCount = 4;
    std::vector<int> mismatches(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            // Each thread also asks for other sizes, so workspaces change hands
            // with plans of several sizes.
            for (int round = 0; round < 6; ++round) {
                kovra_SpectrumSettings own = settings;
                own.zeroFilling = 1 + (round + t) % 3;
                std::vector<double> spectrum(1 << 14);
                int points = 0;
                kovra_computeSpectrum(&own, values.data(), static_cast<int>(values.size()), nullptr, spectrum.data(),
                                      nullptr, static_cast<int>(spectrum.size()), &points);
                const Computed again = computeSpectrum(settings, values);
                if (again.values != expected.values || again.phase != expected.phase) ++mismatches[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(threadCount, 0));
}

}  // namespace
