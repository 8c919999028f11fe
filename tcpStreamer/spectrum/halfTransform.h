#pragma once
// One half of an interferogram to the signals whose transforms give its
// spectrum: zpd, mean, apodization, Mertz ramp, zero filling and rotation
// for B, and the same of the double-sided part for P, the phase's transform.
#include "kovraSpectrum.h"
#include "spectrum/spectrumLayout.h"
#include "spectrum/transformWorkspace.h"

namespace kovra::spectrum {

// The zpd of a half of n values: the index of the largest magnitude, the
// lowest on ties.
int largestMagnitudeIndex(const double* half, int n);

// Writes B's signal into signal and, when withPhase, P's into phaseSignal
// (N points each). Returns whether P has a signal of its own: not when the
// double-sided part is empty or the whole half, where P is B.
bool prepareHalf(const kovra_SpectrumSettings& settings, const Layout& layout, const double* half, bool withPhase,
                 double* signal, double* phaseSignal, Workspace& workspace);

}  // namespace kovra::spectrum
