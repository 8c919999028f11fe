#include "sampleInterferogram.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <unsupported/Eigen/FFT>

#include "interferogramSynth.h"
#include "sampleSpectrum.h"

namespace kovrasim {
namespace {

// The transform's length: eight times the longest half, so that the spectrum
// is sampled every 0.12 cm-1, far finer than any band, and the period's
// repetitions of the interferogram lie far beyond every point a frame holds.
constexpr std::size_t kPeriod = 8 * 2 * kMaxPairsPerHalf;

// The interferogram over one period, point k at the path difference
// (k + kZpdOffset) dx for k below kPeriod / 2 and (k - kPeriod + kZpdOffset)
// dx above: the cosine transform of the single-beam spectrum, made a real
// inverse transform of the spectrum times the phase of the quarter-point shift.
std::vector<double> periodOf(Sample sample) {
    const double dx = kSamplingInterval / kLaserWavenumber;
    const double binWidth = 1.0 / (static_cast<double>(kPeriod) * dx);
    std::vector<std::complex<double>> spectrum(kPeriod / 2 + 1);
    // Bin 0 (no wavenumber) and the last (the Nyquist wavenumber, where the
    // optics pass nothing) stay empty.
    for (std::size_t k = 1; k < kPeriod / 2; ++k) {
        const double shift = 2.0 * std::numbers::pi * static_cast<double>(k) * kZpdOffset / kPeriod;
        spectrum[k] = std::polar(singleBeam(sample, static_cast<double>(k) * binWidth), shift);
    }
    Eigen::FFT<double> fft;
    fft.SetFlag(Eigen::FFT<double>::Unscaled);
    fft.SetFlag(Eigen::FFT<double>::HalfSpectrum);
    std::vector<double> period(kPeriod);
    fft.inv(period.data(), spectrum.data(), static_cast<Eigen::FFT<double>::Index>(kPeriod));
    return period;
}

}  // namespace

struct PlayedInterferograms {
    SampleInterferogram background;
    SampleInterferogram polystyrene;

    PlayedInterferograms() {
        const std::vector<double> backgroundPeriod = periodOf(Sample::background);
        const double scale = kBurstAmplitude / backgroundPeriod[0];
        keep(background, backgroundPeriod, scale);
        keep(polystyrene, periodOf(Sample::polystyrene), scale);
    }

    static void keep(SampleInterferogram& target, const std::vector<double>& period, double scale) {
        target.values_.resize(2 * kMaxPairsPerHalf);
        for (std::size_t i = 0; i < target.values_.size(); ++i) {
            const std::size_t k = (i + kPeriod - kMaxPairsPerHalf) % kPeriod;
            target.values_[i] = scale * period[k];
        }
    }
};

const SampleInterferogram& sampleInterferogram(Sample sample) {
    static const PlayedInterferograms played;
    return sample == Sample::polystyrene ? played.polystyrene : played.background;
}

}  // namespace kovrasim
