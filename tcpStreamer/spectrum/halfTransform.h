#pragma once
// One half of an interferogram to its transforms: zpd, mean, apodization,
// Mertz ramp, zero filling and rotation, the real DFT B, and the transform P
// of the double-sided part that the phase comes from.
#include "kovraSpectrum.h"
#include "spectrum/spectrumLayout.h"
#include "spectrum/transformWorkspace.h"

namespace kovra::spectrum {

// The zpd of a half of n values: the index of the largest magnitude, the
// lowest on ties.
int largestMagnitudeIndex(const double* half, int n);

// Leaves B in workspace.transform and, when withPhase, P in
// workspace.phaseTransform. Returns whether P is B (an empty double-sided
// part, or one that is the whole half), which is then not transformed twice.
bool transformHalf(const kovra_SpectrumSettings& settings, const Layout& layout, const double* half, bool withPhase,
                   Workspace& workspace);

}  // namespace kovra::spectrum
