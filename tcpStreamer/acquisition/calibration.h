#pragma once
// What a calibration scan finds in the interferogram it produced: the zero path
// difference (its peak) and the skip that later runs use, which leaves a guard
// of calibrationGuardPoints points before the peak.
#include "acquisition/acquisitionWorkArea.h"

namespace kovra {

constexpr int calibrationGuardPoints = 256;

struct CalibrationResult {
    int zpd = 0;   // index of the peak; 0 when nothing was searched
    int skip = 0;  // points to skip: zpd less the guard, never below 0
};

// Searches the first points points of the work area's interferogram, never
// past those the last run produced.
CalibrationResult locateZeroPathDifference(const AcquisitionWorkArea& work, int points);

}  // namespace kovra
