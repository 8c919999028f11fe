// The instrument line shape of every apodization function against the
// published figures: the spectrum of a pure cosine at a point of the output
// grid, in a symmetric interferogram of 4097 points, zero-filled 16 times, as
// one scan and without phase correction (so that sidelobes keep their sign).
// Widths are taken at half height between points, sidelobe extremes from a
// parabola through the three points around each, all relative to the peak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "caseName.h"
#include "kovraSpectrum.h"

namespace {

constexpr int wing = 2048;             // points on either side of zpd
constexpr int length = 2 * wing + 1;   // symmetric: no Mertz ramp
constexpr int linePoint = 40000;       // the cosine's point on the output grid
constexpr int transformSize = 131072;  // 4097 x 16, up to a power of two
// Points per resolution unit 1 / (2 wing dx): boxcar's first zero.
constexpr double pointsPerUnit = transformSize / (2.0 * wing);

struct LineShape {
    double fullWidth;  // at half height, in points of the output grid
    double lowest;     // the most negative sidelobe, relative to the peak (0 if none)
    double highest;    // the most positive sidelobe
    double largest() const { return std::max(-lowest, highest); }
};

double parabolaExtreme(double before, double at, double after) {
    const double curvature = before - 2.0 * at + after;
    if (curvature == 0.0) return at;
    return at - (after - before) * (after - before) / (8.0 * curvature);
}

LineShape measure(int apodization) {
    std::vector<double> values(length);
    for (int i = 0; i < length; ++i) {
        values[i] = std::cos(2.0 * std::numbers::pi * linePoint * static_cast<double>(i - wing) / transformSize);
    }
    kovra_SpectrumSettings settings;
    kovra_defaultSpectrumSettings(&settings);
    settings.apodization = apodization;
    settings.phaseCorrection = KOVRA_PHASE_NONE;
    settings.sweeps = KOVRA_SWEEPS_SINGLE;
    settings.zeroFilling = 16;
    settings.zpd = wing;  // a cosine has its largest magnitude at every period
    std::vector<double> spectrum(transformSize / 2 + 1);
    int points = 0;
    EXPECT_EQ(kovra_computeSpectrum(&settings, values.data(), length, nullptr, spectrum.data(), nullptr,
                                    static_cast<int>(spectrum.size()), &points),
              0);
    EXPECT_EQ(points, transformSize / 2 + 1);
    const double peak = spectrum[linePoint];
    const auto at = [&](int offset) { return spectrum[linePoint + offset] / peak; };

    LineShape shape{};
    // Half height on each side, interpolated between the points around it.
    for (int side : {-1, 1}) {
        int d = 0;
        while (at(side * (d + 1)) > 0.5) ++d;
        const double inside = at(side * d);
        const double outside = at(side * (d + 1));
        shape.fullWidth += d + (inside - 0.5) / (inside - outside);
    }
    // The main lobe ends where the magnitude stops falling; the sidelobes lie
    // beyond, out to 40 resolution units.
    const int reach = static_cast<int>(40 * pointsPerUnit);
    for (int side : {-1, 1}) {
        int d = 0;
        while (std::fabs(at(side * (d + 1))) < std::fabs(at(side * d))) ++d;
        for (int e = d + 1; e < reach; ++e) {
            const double before = at(side * (e - 1)), here = at(side * e), after = at(side * (e + 1));
            if (here < before && here <= after && here < 0.0) {
                shape.lowest = std::min(shape.lowest, parabolaExtreme(before, here, after));
            }
            if (here > before && here >= after && here > 0.0) {
                shape.highest = std::max(shape.highest, parabolaExtreme(before, here, after));
            }
        }
    }
    return shape;
}

double boxcarWidth() {
    static const double width = measure(KOVRA_BOXCAR).fullWidth;
    return width;
}

TEST(SpectrumLineShape, BoxcarIsTheSincOfItsWing) {
    const LineShape shape = measure(KOVRA_BOXCAR);
    RecordProperty("fullWidthUnits", std::to_string(shape.fullWidth / pointsPerUnit));
    RecordProperty("lowest", std::to_string(shape.lowest));
    RecordProperty("highest", std::to_string(shape.highest));
    // FWHM 1.20671 resolution units; sidelobes -0.217234 and +0.128375.
    EXPECT_NEAR(shape.fullWidth / pointsPerUnit, 1.20671, 0.002);
    EXPECT_NEAR(shape.lowest, -0.217234, 0.0005);
    EXPECT_NEAR(shape.highest, 0.128375, 0.0005);
}

// Each function's width against boxcar's, and its sidelobes.
struct ShapeCase {
    const char* name;
    int apodization;
    std::optional<double> widthRatio;       // FWHM / boxcar's
    double widthTolerance;                  // relative
    std::optional<double> lowest;           // the most negative sidelobe as published
    std::optional<double> highest;          // the most positive one
    double sidelobeTolerance;               // absolute
    std::optional<double> largestDecibels;  // |sidelobe| at most this, dB below the peak
};

class SpectrumLineShapeTable : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(SpectrumLineShapeTable, MatchesThePublishedFigures) {
    const ShapeCase& c = GetParam();
    const LineShape shape = measure(c.apodization);
    const double ratio = shape.fullWidth / boxcarWidth();
    RecordProperty("widthRatio", std::to_string(ratio));
    RecordProperty("lowest", std::to_string(shape.lowest));
    RecordProperty("highest", std::to_string(shape.highest));
    RecordProperty("largestDecibels", std::to_string(20.0 * std::log10(shape.largest())));
    if (c.widthRatio) {
        EXPECT_NEAR(ratio, *c.widthRatio, *c.widthRatio * c.widthTolerance);
    }
    if (c.lowest) {
        EXPECT_NEAR(shape.lowest, *c.lowest, c.sidelobeTolerance);
    }
    if (c.highest) {
        EXPECT_NEAR(shape.highest, *c.highest, c.sidelobeTolerance);
    }
    if (c.largestDecibels) {
        EXPECT_LE(20.0 * std::log10(shape.largest()), *c.largestDecibels);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Functions, SpectrumLineShapeTable,
    ::testing::Values(
        // sinc^2: FWHM 1.77179 units against sinc's 1.20671, never negative.
        ShapeCase{"triangular", KOVRA_TRIANGULAR, 1.77179 / 1.20671, 0.002, 0.0, 0.047190, 0.00005, std::nullopt},
        ShapeCase{"happGenzel", KOVRA_HAPP_GENZEL, 1.81522 / 1.20671, 0.002, std::nullopt, 0.00734934, 0.00005,
                  std::nullopt},
        ShapeCase{"blackmanHarris3", KOVRA_BLACKMAN_HARRIS_3, std::nullopt, 0.0, std::nullopt, std::nullopt, 0.0,
                  -67.0},
        // -92.01 dB in the continuous limit.
        ShapeCase{"blackmanHarris4", KOVRA_BLACKMAN_HARRIS_4, std::nullopt, 0.0, std::nullopt, std::nullopt, 0.0,
                  -91.9},
        ShapeCase{"nortonBeerWeak", KOVRA_NORTON_BEER_WEAK, 1.2, 0.01, std::nullopt, std::nullopt, 0.0, std::nullopt},
        ShapeCase{"nortonBeerMedium", KOVRA_NORTON_BEER_MEDIUM, 1.4, 0.01, std::nullopt, std::nullopt, 0.0,
                  std::nullopt},
        ShapeCase{"nortonBeerStrong", KOVRA_NORTON_BEER_STRONG, 1.6, 0.01, std::nullopt, std::nullopt, 0.0,
                  std::nullopt}),
    kovratest::CaseName{});

}  // namespace
