// End to end: a background and a polystyrene film acquired from the simulator
// on loopback through the public C interface, as a host acquires them (16
// scans coadded into each interferogram of 8192 points per half), turned into
// an absorbance spectrum with the default settings. Each wavenumber check band
// of the film comes out at its published position, its maximum found by the
// parabola through its three highest points.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "caseName.h"
#include "kovraDataStreamer.h"
#include "kovraSpectrum.h"
#include "polystyreneCheckBands.h"
#include "streamerFixture.h"

namespace {

constexpr int kPoints = 8192;
constexpr int kScans = 16;
// The pharmacopoeia allows 1.0 to 2.0 cm-1.
constexpr double kTolerance = 0.2;

using kovratest::CheckBand;

struct Spectrum {
    std::vector<double> wavenumbers;
    std::vector<double> values;
};

class PolystyreneSpectrum : public kovratest::StreamerFixture, public ::testing::WithParamInterface<CheckBand> {
protected:
    void SetUp() override {
        StreamerFixture::SetUp();
        kovrasim::Behaviour behaviour;
        behaviour.stream.scanIntervalMs = 0;
        simulator.setBehaviour(behaviour);
    }

    // What the instrument measures with `sample` in its compartment: one
    // interferogram, its single-beam spectrum with the default settings.
    Spectrum singleBeam(const std::string& sample) {
        Spectrum spectrum;
        EXPECT_EQ(kovra_connect(simulator.address().c_str()), 0);
        char reply[64];
        EXPECT_EQ(kovra_sendCommand(("sample " + sample + "\r\n").c_str(), reply, sizeof reply), 0) << reply;
        void* files = kovra_createEvent();
        void* error = kovra_createEvent();
        EXPECT_EQ(kovra_start(kScans, kPoints, 0, 0, 1, nullptr, nullptr, files, error, nullptr), 0);
        EXPECT_EQ(kovra_waitForEvent(files, 20000), 0);
        std::vector<double> interferogram(2 * kPoints);
        EXPECT_EQ(kovra_getData(interferogram.data(), 2 * kPoints, nullptr, nullptr), 0);
        kovra_stop();
        kovra_destroyEvent(files);
        kovra_destroyEvent(error);

        kovra_SpectrumSettings settings;
        kovra_defaultSpectrumSettings(&settings);
        int points = 0;
        double none = 0.0;
        EXPECT_EQ(kovra_computeSpectrum(&settings, interferogram.data(), 2 * kPoints, nullptr, &none, nullptr, 0,
                                        &points),
                  KOVRA_SPECTRUM_TOO_SMALL);
        spectrum.wavenumbers.resize(static_cast<std::size_t>(points));
        spectrum.values.resize(static_cast<std::size_t>(points));
        EXPECT_EQ(kovra_computeSpectrum(&settings, interferogram.data(), 2 * kPoints, spectrum.wavenumbers.data(),
                                        spectrum.values.data(), nullptr, points, &points),
                  0);
        return spectrum;
    }
};

// The parabola through the highest point within a few wavenumbers of the
// reference and its two neighbours: the wavenumber of its vertex.
double bandMaximum(const Spectrum& absorbance, double reference) {
    std::size_t highest = 0;
    for (std::size_t k = 1; k + 1 < absorbance.wavenumbers.size(); ++k)
        if (std::abs(absorbance.wavenumbers[k] - reference) < 4.0 &&
            (highest == 0 || absorbance.values[k] > absorbance.values[highest]))
            highest = k;
    const double before = absorbance.values[highest - 1];
    const double at = absorbance.values[highest];
    const double after = absorbance.values[highest + 1];
    const double step = absorbance.wavenumbers[highest + 1] - absorbance.wavenumbers[highest];
    return absorbance.wavenumbers[highest] + step * 0.5 * (before - after) / (before - 2.0 * at + after);
}

TEST_P(PolystyreneSpectrum, BandMaximumIsAtItsPublishedPosition) {
    const Spectrum background = singleBeam("background");
    const Spectrum film = singleBeam("polystyrene");
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(film.wavenumbers, background.wavenumbers);
    Spectrum absorbance{film.wavenumbers, std::vector<double>(film.values.size())};
    for (std::size_t k = 0; k < film.values.size(); ++k)
        absorbance.values[k] = -std::log10(film.values[k] / background.values[k]);

    const double found = bandMaximum(absorbance, GetParam().wavenumber);
    EXPECT_NEAR(found, GetParam().wavenumber, kTolerance);
}

INSTANTIATE_TEST_SUITE_P(CheckBands, PolystyreneSpectrum, ::testing::ValuesIn(kovratest::polystyreneCheckBands),
                         kovratest::CaseName{});

}  // namespace
