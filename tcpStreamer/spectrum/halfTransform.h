#pragma once
// One half of an interferogram to the signals whose transforms give its
// spectrum: zpd, mean, apodization, Mertz ramp, zero filling and rotation
// for B, and the same of the double-sided part for P, the phase's transform.
#include "kovraSpectrum.h"
#include "spectrum/apodization.h"
#include "spectrum/spectrumLayout.h"

namespace kovra::spectrum {

// The zpd of a half of n values: the index of the largest magnitude, the
// lowest on ties.
int largestMagnitudeIndex(const double* half, int n);

// What a half's signals are made of.
struct HalfPlan {
    const double* values = nullptr;  // the half's n values
    int zpd = 0;
    double mean = 0.0;
    int wing = 0;   // M - 1: the longer wing, over which B is apodized
    int reach = 0;  // L: the double-sided part's half width, for P
    // Whether P has a signal of its own: not without a phase transform, nor
    // when the double-sided part is empty or the whole half, where P is B.
    bool ownPhase = false;
};

HalfPlan planHalf(const kovra_SpectrumSettings& settings, const Layout& layout, const double* half, bool withPhase);

// B's signal (N points, zero-filled, zpd first) into signal[0], signal[stride],
// ... signal[(N - 1) stride]; the stride lets two real signals share one
// complex array, as its real and imaginary parts.
void writeSignal(const kovra_SpectrumSettings& settings, const Layout& layout, const HalfPlan& plan,
                 WindowCache& windows, double* signal, int stride);

// P's signal likewise (only when plan.ownPhase).
void writePhaseSignal(const kovra_SpectrumSettings& settings, const Layout& layout, const HalfPlan& plan,
                      WindowCache& windows, double* signal, int stride);

}  // namespace kovra::spectrum
