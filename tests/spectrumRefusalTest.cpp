// kovra_computeSpectrum's refusals, each with its code, settings checked before
// values; and kovra_defaultSpectrumSettings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "caseName.h"
#include "kovraSpectrum.h"

namespace {

// Starts from one valid call to kovra_computeSpectrum and lets each table row spoil or vary it
// before the call is made. The refusal rows expect a particular error code and untouched output
// buffers, while the accepted rows sit just inside the same limits and expect an exact point count
// with finite values. Both tables edit a fresh Call, whose defaults come from
// kovra_defaultSpectrumSettings, so a row differs from a valid call only by what its lambda does.
// Two plain tests then pin the default values themselves and the point count reported when the
// buffer is too small.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// An interferogram of two halves of 64 points with its burst in the middle.
std::vector<double> twoHalves(int half = 64) {
    std::vector<double> values;
    for (int h = 0; h < 2; ++h) {
        for (int i = 0; i < half; ++i) {
            // Integer division puts the burst at index half / 2, where x is 0 and the value 1:
            // index 32 for a half of 64, index 7 for a half of 15. Both halves get identical
            // values, and the reverse half is not mirrored.
            const double x = i - half / 2;
            values.push_back(std::exp(-x * x / 8.0) * std::cos(std::numbers::pi * x / 3.0));
        }
    }
    return values;
}

// The library fills the whole struct, structSize included, so the local may start uninitialised.
// Setting structSize to 0 or raising it by 8 is enough to have the settings refused.
kovra_SpectrumSettings defaults() {
    kovra_SpectrumSettings settings;
    kovra_defaultSpectrumSettings(&settings);
    return settings;
}

// One call: settings and values as the case leaves them, buffers of 1024.
struct Call {
    kovra_SpectrumSettings settings = defaults();
    // 128 values with the default argument: indices 0 to 63 are the forward half and 64 to 127 the
    // reverse half. Rows that poison a single value rely on this split.
    std::vector<double> values = twoHalves();
    std::optional<int> count;  // none: values.size()
    // The null flags make the test pass nullptr in place of the argument; the object behind it
    // stays valid. Only the refusal test reads them, so an accepted row that set one would change
    // nothing.
    bool nullSettings = false;
    bool nullValues = false;
    bool nullSpectrum = false;
    bool nullPoints = false;
    bool nullPhase = false;
    int capacity = 1024;
};

struct RefusalCase {
    const char* name;
    // Receives a Call in its default state and edits it in place. It runs before the count is
    // worked out, so replacing the values also changes the count that is passed.
    std::function<void(Call&)> change;
    int code;
};

class SpectrumRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SpectrumRefusalTest, RefusedWithItsCode) {
    Call call;
    GetParam().change(call);
    // The buffers hold 1024 elements whatever capacity the row claims, so a write past a claimed
    // capacity of 64 still lands in owned memory. The value -7.0 marks an element as not written.
    std::vector<double> wavenumbers(1024, -7.0), spectrum(1024, -7.0), phase(1024, -7.0);
    int points = -7;
    // An explicit count overrides the vector's size. The rows that set one use 15, 127 or -2, all
    // below the 128 values held, so the count never promises more than the vector has.
    const int count = call.count.value_or(static_cast<int>(call.values.size()));
    const int result =
        kovra_computeSpectrum(call.nullSettings ? nullptr : &call.settings,
                              call.nullValues ? nullptr : call.values.data(), count, wavenumbers.data(),
                              call.nullSpectrum ? nullptr : spectrum.data(), call.nullPhase ? nullptr : phase.data(),
                              call.capacity, call.nullPoints ? nullptr : &points);
    EXPECT_EQ(result, GetParam().code);
    // A refusal writes no point.
    EXPECT_EQ(spectrum[0], -7.0);
    EXPECT_EQ(wavenumbers[0], -7.0);
    // Too small a capacity is the one refusal that may write the point count, since the caller
    // needs it to size the buffer. After the other codes points must still be -7.
    if (GetParam().code != KOVRA_SPECTRUM_TOO_SMALL) {
        EXPECT_EQ(points, -7);
    }
}

constexpr int badSettings = KOVRA_SPECTRUM_BAD_SETTINGS;
constexpr int badValues = KOVRA_SPECTRUM_BAD_VALUES;

// Most rows break one thing, so the code can be put down to that one change. Where a value could
// fail for two reasons, the row avoids the second: a count of -2 is even, so oddness is not what
// refuses it, and two halves of 32769 give 65538 values, the first even count above 65536. A
// capacity of 64 is one short of the 65 points that the default call gives.
INSTANTIATE_TEST_SUITE_P(
    Codes, SpectrumRefusalTest,
    ::testing::Values(
        RefusalCase{"nullSettings", [](Call& c) { c.nullSettings = true; }, badSettings},
        RefusalCase{"structSizeUnknown", [](Call& c) { c.settings.structSize += 8; }, badSettings},
        RefusalCase{"structSizeZero", [](Call& c) { c.settings.structSize = 0; }, badSettings},
        RefusalCase{"apodizationBelowBoxcar", [](Call& c) { c.settings.apodization = -1; }, badSettings},
        RefusalCase{"apodizationAboveNortonBeerStrong", [](Call& c) { c.settings.apodization = 8; }, badSettings},
        RefusalCase{"phaseCorrectionOutOfRange", [](Call& c) { c.settings.phaseCorrection = 5; }, badSettings},
        RefusalCase{"phaseCorrectionNegative", [](Call& c) { c.settings.phaseCorrection = -1; }, badSettings},
        RefusalCase{"sweepsOutOfRange", [](Call& c) { c.settings.sweeps = 4; }, badSettings},
        RefusalCase{"sweepsNegative", [](Call& c) { c.settings.sweeps = -1; }, badSettings},
        RefusalCase{"zeroFillingZero", [](Call& c) { c.settings.zeroFilling = 0; }, badSettings},
        RefusalCase{"zeroFillingSeventeen", [](Call& c) { c.settings.zeroFilling = 17; }, badSettings},
        RefusalCase{"zpdBelowMinusOne", [](Call& c) { c.settings.zpd = -2; }, badSettings},
        RefusalCase{"laserZero", [](Call& c) { c.settings.laserWavenumber = 0.0; }, badSettings},
        RefusalCase{"laserNegative", [](Call& c) { c.settings.laserWavenumber = -15798.0; }, badSettings},
        RefusalCase{"laserNotANumber", [](Call& c) { c.settings.laserWavenumber = nan; }, badSettings},
        RefusalCase{"laserInfinite", [](Call& c) { c.settings.laserWavenumber = infinity; }, badSettings},
        RefusalCase{"samplingZero", [](Call& c) { c.settings.samplingInterval = 0.0; }, badSettings},
        RefusalCase{"samplingNotANumber", [](Call& c) { c.settings.samplingInterval = nan; }, badSettings},
        RefusalCase{"spacingUnderflows",
                    [](Call& c) {
                        // Each value is positive and finite by itself, so checking them one by one
                        // would let both through. The interval divided by the laser wavenumber is
                        // 1e-600, far below the smallest double, and becomes 0.
                        c.settings.samplingInterval = 1e-300;
                        c.settings.laserWavenumber = 1e300;
                    },
                    badSettings},
        RefusalCase{"phaseResolutionNegative", [](Call& c) { c.settings.phaseResolution = -1.0; }, badSettings},
        RefusalCase{"phaseResolutionInfinite", [](Call& c) { c.settings.phaseResolution = infinity; }, badSettings},
        RefusalCase{"rangeInverted",
                    [](Call& c) {
                        c.settings.firstWavenumber = 4000.0;
                        c.settings.lastWavenumber = 400.0;
                    },
                    badSettings},
        RefusalCase{"rangeNotANumber", [](Call& c) { c.settings.lastWavenumber = nan; }, badSettings},
        RefusalCase{"rangeBeyondTheLastWavenumber",
                    [](Call& c) {
                        // The last point lies at 15798 cm-1 with the default laser and interval,
                        // so this range is in order but holds no point.
                        c.settings.firstWavenumber = 20000.0;
                        c.settings.lastWavenumber = 30000.0;
                    },
                    badSettings},
        RefusalCase{"rangeBelowZero",
                    [](Call& c) {
                        // The whole range lies under the first point at 0. A negative first
                        // wavenumber is not refused for itself: -100 to 500 is accepted further
                        // down because it reaches points.
                        c.settings.firstWavenumber = -50.0;
                        c.settings.lastWavenumber = -10.0;
                    },
                    badSettings},
        RefusalCase{"rangeBetweenTwoPoints",  // points lie 246.84 cm-1 apart here
                    [](Call& c) {
                        // The spacing is 15798 / (0.5 x 128) = 246.84 cm-1. Point 4 lies at 987.4
                        // and point 5 at 1234.2, so nothing falls between 1000.1 and 1000.2.
                        c.settings.firstWavenumber = 1000.1;
                        c.settings.lastWavenumber = 1000.2;
                    },
                    badSettings},
        RefusalCase{"settingsBeforeValues",
                    [](Call& c) {
                        // Two faults at once, each with its own code; getting badSettings shows
                        // that the settings are looked at first.
                        c.settings.apodization = 99;
                        c.nullValues = true;
                    },
                    badSettings},
        RefusalCase{"nullValues", [](Call& c) { c.nullValues = true; }, badValues},
        RefusalCase{"nullSpectrum", [](Call& c) { c.nullSpectrum = true; }, badValues},
        RefusalCase{"nullPoints", [](Call& c) { c.nullPoints = true; }, badValues},
        RefusalCase{"storedPhaseWithoutPhase",
                    [](Call& c) {
                        // With a stored phase the phase buffer is an input, so it may not be null.
                        // In the default Mertz mode a null phase is no reason for refusal, as
                        // TooSmallStillGivesThePointsNeeded shows.
                        c.settings.phaseCorrection = KOVRA_PHASE_STORED;
                        c.nullPhase = true;
                    },
                    badValues},
        RefusalCase{"halfOfFifteenPoints", [](Call& c) { c.values = twoHalves(15); }, badValues},
        RefusalCase{"singleOfFifteenPoints",
                    [](Call& c) {
                        // The vector still holds 128 finite values and only the count says 15, so
                        // it is the length of the single scan that is refused.
                        c.settings.sweeps = KOVRA_SWEEPS_SINGLE;
                        c.count = 15;
                    },
                    badValues},
        RefusalCase{"negativeCount", [](Call& c) { c.count = -2; }, badValues},
        RefusalCase{"moreThan65536Values", [](Call& c) { c.values = twoHalves(32769); }, badValues},
        RefusalCase{"oddCountWithBothSweeps", [](Call& c) { c.count = 127; }, badValues},
        RefusalCase{"oddCountWithForwardSweep",
                    [](Call& c) {
                        // An odd count cannot be split into two equal halves, and using only the
                        // forward one does not lift that rule. The same 127 values are accepted
                        // when they are read as a single scan.
                        c.settings.sweeps = KOVRA_SWEEPS_FORWARD;
                        c.count = 127;
                    },
                    badValues},
        RefusalCase{"notANumberInTheForwardHalf", [](Call& c) { c.values[3] = nan; }, badValues},
        RefusalCase{"infinityInTheReverseHalf", [](Call& c) { c.values[100] = -infinity; }, badValues},
        RefusalCase{"notANumberInTheUsedReverseHalf",
                    [](Call& c) {
                        // Index 127 is the very last value of the half in use, so a check that
                        // stopped one value early would miss it.
                        c.settings.sweeps = KOVRA_SWEEPS_REVERSE;
                        c.values[127] = nan;
                    },
                    badValues},
        RefusalCase{"zpdAtTheHalfLength", [](Call& c) { c.settings.zpd = 64; }, badValues},
        RefusalCase{"zpdBeyondTheSingleScan",
                    [](Call& c) {
                        // As a single scan the 128 values have indices 0 to 127, which makes 128
                        // the first one outside. The limit depends on the count, hence badValues,
                        // whereas -2 is wrong for any count and gives badSettings.
                        c.settings.sweeps = KOVRA_SWEEPS_SINGLE;
                        c.settings.zpd = 128;
                    },
                    badValues},
        RefusalCase{"capacityBelowThePoints", [](Call& c) { c.capacity = 64; }, KOVRA_SPECTRUM_TOO_SMALL},
        RefusalCase{"capacityNegative", [](Call& c) { c.capacity = -1; }, KOVRA_SPECTRUM_TOO_SMALL}),
    kovratest::CaseName{});

// What the refusals leave alone: a half that is not used may hold anything.
struct AcceptedCase {
    const char* name;
    std::function<void(Call&)> change;
    int points;
};

class SpectrumAcceptedTest : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(SpectrumAcceptedTest, GivesThePoints) {
    Call call;
    GetParam().change(call);
    std::vector<double> spectrum(1024), phase(1024);
    int points = 0;
    const int count = call.count.value_or(static_cast<int>(call.values.size()));
    // Wavenumbers are passed as null here, so every accepted row also shows that this output is
    // optional. The assertion is fatal because the checks below only mean something after a
    // successful call.
    ASSERT_EQ(kovra_computeSpectrum(&call.settings, call.values.data(), count, nullptr, spectrum.data(), phase.data(),
                                    call.capacity, &points),
              0);
    EXPECT_EQ(points, GetParam().points);
    // One NaN or infinity taken into a transform would spread over its points, so finite results
    // show that a bad value in the unused half was not used.
    for (int k = 0; k < points; ++k) ASSERT_TRUE(std::isfinite(spectrum[k])) << k;
}

// The point count is N / 2 + 1, with N the power of two reached from scan length times zero
// filling: 64 x 16 = 1024 gives 513. The zpd rows take the two ends of the valid indices, 0 and
// 63. The default range of 0 to 0 yields all 65 points, so it stands for the whole spectrum and
// not for a range of one point.
INSTANTIATE_TEST_SUITE_P(Settings, SpectrumAcceptedTest,
                         ::testing::Values(
                             // 64 points zero-filled 2: N = 128, 65 points from 0 to 15798 cm-1.
                             AcceptedCase{"defaults", [](Call&) {}, 65},
                             AcceptedCase{"notANumberInTheUnusedReverseHalf",
                                          [](Call& c) {
                                              c.settings.sweeps = KOVRA_SWEEPS_FORWARD;
                                              c.values[100] = nan;
                                          },
                                          65},
                             AcceptedCase{"oddCountAsOneScan",
                                          [](Call& c) {
                                              c.settings.sweeps = KOVRA_SWEEPS_SINGLE;
                                              c.count = 127;
                                          },
                                          129},  // 127 x 2 -> N = 256
                             AcceptedCase{"capacityExactlyThePoints", [](Call& c) { c.capacity = 65; }, 65},
                             AcceptedCase{"rangeOfOnePoint",  // point 4 lies at 987.4 cm-1
                                          [](Call& c) {
                                              c.settings.firstWavenumber = 987.0;
                                              c.settings.lastWavenumber = 1000.0;
                                          },
                                          1},
                             AcceptedCase{"rangeFromBelowZero",
                                          [](Call& c) {
                                              c.settings.firstWavenumber = -100.0;
                                              c.settings.lastWavenumber = 500.0;
                                          },
                                          3},  // 0, 246.8 and 493.7 cm-1
                             AcceptedCase{"zpdOnTheFirstPoint", [](Call& c) { c.settings.zpd = 0; }, 65},
                             AcceptedCase{"zpdOnTheLastPoint", [](Call& c) { c.settings.zpd = 63; }, 65},
                             AcceptedCase{"largestZeroFilling", [](Call& c) { c.settings.zeroFilling = 16; }, 513}),
                         kovratest::CaseName{});

TEST(SpectrumSettingsTest, DefaultsAreTheDocumentedOnes) {
    kovra_SpectrumSettings settings;
    // Fills the struct with a nonzero pattern first, so that a field the function forgets cannot
    // pass as one of the expected zeros by luck.
    std::memset(&settings, 0x5a, sizeof settings);
    kovra_defaultSpectrumSettings(&settings);
    EXPECT_EQ(settings.structSize, static_cast<int>(sizeof(kovra_SpectrumSettings)));
    EXPECT_EQ(settings.apodization, KOVRA_BLACKMAN_HARRIS_3);
    EXPECT_EQ(settings.phaseCorrection, KOVRA_PHASE_MERTZ);
    EXPECT_EQ(settings.sweeps, KOVRA_SWEEPS_BOTH);
    EXPECT_EQ(settings.zeroFilling, 2);
    EXPECT_EQ(settings.zpd, -1);
    EXPECT_EQ(settings.laserWavenumber, 15798.0);
    EXPECT_EQ(settings.samplingInterval, 0.5);
    EXPECT_EQ(settings.phaseResolution, 0.0);
    EXPECT_EQ(settings.firstWavenumber, 0.0);
    EXPECT_EQ(settings.lastWavenumber, 0.0);
    kovra_defaultSpectrumSettings(nullptr);  // nothing to fill, no crash
}

TEST(SpectrumSettingsTest, TooSmallStillGivesThePointsNeeded) {
    const kovra_SpectrumSettings settings = defaults();
    const std::vector<double> values = twoHalves();
    // Eight elements for the 65 points needed. The call must report 65 and leave the buffer alone
    // instead of filling the part that fits, so a caller can allocate by that number and call
    // again.
    std::vector<double> spectrum(8, -7.0);
    int points = 0;
    EXPECT_EQ(kovra_computeSpectrum(&settings, values.data(), static_cast<int>(values.size()), nullptr, spectrum.data(),
                                    nullptr, 8, &points),
              KOVRA_SPECTRUM_TOO_SMALL);
    EXPECT_EQ(points, 65);
    EXPECT_EQ(spectrum[0], -7.0);
}

}  // namespace
