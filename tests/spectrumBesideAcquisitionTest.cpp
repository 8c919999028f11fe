// kovra_computeSpectrum beside the acquisition: a refusal or a spectrum leaves
// the stored last error as it was, kovra_getLastError gives the spectrum
// codes' texts, and the interferograms of a run become spectra while the run
// goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisitionFixture.h"
#include "api/internalEntryPoints.h"
#include "caseName.h"
#include "kovraDataStreamer.h"
#include "kovraSpectrum.h"
#include "streamerFixture.h"

namespace {

// Limits each single wait in milliseconds, not the whole run: the loop below starts a new wait on
// every pass.
constexpr int eventWaitMs = 10000;

class SpectrumBesideAcquisition : public kovratest::AcquisitionFixture {};

TEST_F(SpectrumBesideAcquisition, RefusalsAndSpectraLeaveTheStoredErrorAsItWas) {
    // A refused connection stores a nonzero code first. With 0 stored, the last check could not
    // tell an error left alone from one that was cleared.
    ASSERT_EQ(kovra_connect(kovratest::refusedLoopbackAddress().c_str()), 42829);
    kovra_SpectrumSettings settings;
    kovra_defaultSpectrumSettings(&settings);
    std::vector<double> values(256);
    // Peaks of 1.0 at 40 and 168, one in each half of the 256 values, over a ripple of at most
    // 0.06.
    for (int i = 0; i < 256; ++i) values[i] = (i % 128 == 40) ? 1.0 : 0.01 * (i % 7);
    std::vector<double> spectrum(512);
    int points = 0;
    EXPECT_EQ(kovra_computeSpectrum(&settings, values.data(), 256, nullptr, spectrum.data(), nullptr, 512, &points), 0);
    // The input is the one just accepted and only the capacity drops to 4, so the refusal can come
    // from nothing but the buffer.
    EXPECT_EQ(kovra_computeSpectrum(&settings, values.data(), 256, nullptr, spectrum.data(), nullptr, 4, &points),
              KOVRA_SPECTRUM_TOO_SMALL);
    EXPECT_EQ(kovra_computeSpectrum(&settings, values.data(), 255, nullptr, spectrum.data(), nullptr, 512, &points),
              KOVRA_SPECTRUM_BAD_VALUES);
    // Changed last, because the calls above share this struct and need it valid to reach their own
    // outcomes.
    settings.zeroFilling = 0;
    EXPECT_EQ(kovra_computeSpectrum(&settings, values.data(), 256, nullptr, spectrum.data(), nullptr, 512, &points),
              KOVRA_SPECTRUM_BAD_SETTINGS);
    // Read after one spectrum and three refusals, so a code stored by any of the four calls would
    // show here.
    EXPECT_EQ(kovra_getLastErrorCode(), 42829);
}

struct TextCase {
    const char* name;
    int code;
    const char* text;
};

class SpectrumCodeText : public kovratest::AcquisitionFixture, public ::testing::WithParamInterface<TextCase> {};

TEST_P(SpectrumCodeText, IsTheLineOfTheCode) {
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);
    char text[256];
    // The code is passed in explicitly, so the text can be asked for without making a computation
    // fail first.
    ASSERT_EQ(kovra_getLastError(GetParam().code, text, sizeof text), 0);
    EXPECT_EQ(std::string(text), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SpectrumCodeText,
    ::testing::Values(TextCase{"badSettings", KOVRA_SPECTRUM_BAD_SETTINGS, "Bad spectrum settings"},
                      TextCase{"badValues", KOVRA_SPECTRUM_BAD_VALUES, "Not an interferogram that can be transformed"},
                      TextCase{"tooSmall", KOVRA_SPECTRUM_TOO_SMALL, "The spectrum buffer is too small"}),
    kovratest::CaseName{});

TEST_F(SpectrumBesideAcquisition, EveryInterferogramOfARunBecomesASpectrumWhileItRuns) {
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);
    constexpr int files = 4;
    ASSERT_EQ(kovra_start(1, 1024, 0, 0, files, scanEvent(), coaddEvent(), filesEvent(), errorEvent(), nullptr), 0);
    kovra_SpectrumSettings settings;
    kovra_defaultSpectrumSettings(&settings);
    settings.firstWavenumber = 400.0;
    settings.lastWavenumber = 4000.0;
    int made = 0;
    while (!isSet(filesEvent())) {
        void* wanted[3] = {coaddEvent(), filesEvent(), errorEvent()};
        // The result is an index into wanted: 0 for a coadd, 1 for the end of the run, 2 for an
        // error. The checks below depend on that order.
        const int which = kovra_waitForEvents(wanted, 3, eventWaitMs);
        ASSERT_TRUE(which == 0 || which == 1) << "the run ended on an error or timed out: " << which;
        if (which != 0) break;
        // Reset before the read, so that a coadd finishing during it sets the event again and the
        // next pass sees it.
        kovra_resetEvent(coaddEvent());
        std::vector<double> values(2048);
        int number = -1, stamp = 0;
        // A read without data is skipped rather than failed; the loop goes back to waiting.
        if (kovra_getData(values.data(), 2048, &number, &stamp) != 0) continue;
        // Room for 2048 / 2 + 1 points. The 400 to 4000 window can fill fewer, so the last valid
        // entry is at points - 1.
        std::vector<double> wavenumbers(1025), spectrum(1025), phase(1025);
        int points = 0;
        ASSERT_EQ(kovra_computeSpectrum(&settings, values.data(), 2048, wavenumbers.data(), spectrum.data(),
                                        phase.data(), 1025, &points),
                  0);
        EXPECT_GE(wavenumbers[0], 400.0);
        EXPECT_LE(wavenumbers[points - 1], 4000.0);
        ++made;
    }
    EXPECT_TRUE(waitFor(filesEvent(), eventWaitMs));
    EXPECT_FALSE(isSet(errorEvent()));
    // Coadds that finish between two passes share one event, so the count may stay below files.
    EXPECT_GE(made, 1);
    EXPECT_EQ(kovra_getLastErrorCode(), 0);  // the run's "No Error", as it stored it
    EXPECT_EQ(kovra_stop(), 0);
}

}  // namespace
