#pragma once
// Wavenumber spectra of interferograms: the one implementation behind
// kovra_computeSpectrum, for the library's C interface and for the tools that
// link the layer (kovraSpc). The settings are the public header's struct, so a
// tool and a host that pass the same settings get the same spectrum.
#include <span>
#include <vector>

#include "kovraSpectrum.h"

namespace kovra::spectrum {

// 0 or one of the public codes.
enum Result : int {
    ok = 0,
    badSettings = KOVRA_SPECTRUM_BAD_SETTINGS,
    badValues = KOVRA_SPECTRUM_BAD_VALUES,
    tooSmall = KOVRA_SPECTRUM_TOO_SMALL,
};

// The caller's buffers, capacity points each: spectrum must be given,
// wavenumbers and phase may be null. With KOVRA_PHASE_STORED phase is read.
struct Output {
    double* wavenumbers = nullptr;
    double* spectrum = nullptr;
    double* phase = nullptr;
    int capacity = 0;
};

// kovra_computeSpectrum's work, with its checks, codes and their order:
// settings, then values, then the capacity. points (not null) receives the
// number of output points once the settings and count are known to be good.
// Throws only std::bad_alloc.
Result compute(const kovra_SpectrumSettings* settings, const double* values, int count, const Output& output,
               int* points);

struct Spectrum {
    std::vector<double> wavenumbers;  // cm-1, ascending
    std::vector<double> values;
    std::vector<double> phase;  // radians, the phase used
};

// One spectrum into vectors sized to fit. With KOVRA_PHASE_STORED the phase
// of an earlier spectrum with the same settings and count is given as
// storedPhase (and copied into spectrum.phase). spectrum is left empty on a
// refusal.
Result compute(const kovra_SpectrumSettings& settings, std::span<const double> values, Spectrum& spectrum,
               std::span<const double> storedPhase = {});

// The defaults of kovra_defaultSpectrumSettings.
kovra_SpectrumSettings defaultSettings();

}  // namespace kovra::spectrum
