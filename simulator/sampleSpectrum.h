#pragma once
// The single-beam spectrum that the simulated instrument measures: a
// blackbody-like source, seen through the optics' envelope (beamsplitter and
// detector), times the transmittance of what stands in the sample
// compartment. A background has nothing there; the polystyrene film is the
// wavenumber check that labs keep beside their spectrometers, with its bands
// at their published positions.
#include <optional>
#include <span>
#include <string_view>

#include "instrumentSimulator.h"

namespace kovrasim {

// One absorption band: a Gaussian in absorbance (decadic).
struct AbsorptionBand {
    double wavenumber;  // of the maximum, cm-1
    double absorbance;  // at the maximum
    double width;       // full width at half maximum, cm-1
};

// The film's bands, in descending wavenumber. The wavenumber checks
// (3060.0, 2849.5, 1942.9, 1601.2, 1583.0, 1154.5, 1028.3 cm-1) are at least
// three times their width from every neighbour, and Gaussian bands have no
// long tails, so no neighbour moves their maxima by a thousandth of a
// wavenumber.
std::span<const AbsorptionBand> polystyreneBands();

// The sample's transmittance (0 to 1) at a wavenumber (cm-1).
double transmittance(Sample sample, double wavenumber);
// The single-beam spectrum at a wavenumber (cm-1), in arbitrary units; 0 at
// and below 0 cm-1.
double singleBeam(Sample sample, double wavenumber);

// "none", "background", "polystyrene".
std::string_view sampleName(Sample sample);
std::optional<Sample> sampleNamed(std::string_view name);

}  // namespace kovrasim
