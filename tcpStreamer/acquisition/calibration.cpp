/*
 * Finds the interferogram's peak among the points really produced and derives the skip from it.
 */
#include "acquisition/calibration.h"

#include <algorithm>

#include "acquisition/frameFormat.h"
#include "acquisition/interferogramProcessing.h"

namespace kovra {

CalibrationResult locateZeroPathDifference(const AcquisitionWorkArea& work, int points) {
    const int produced = static_cast<int>(interferogramPoints(work.wordCount.load()));
    const int searched = std::clamp(points, 0, produced);
    CalibrationResult result;
    result.zpd = searched > 0 ? findPeakIndex(work.interferogram, searched) : 0;
    // A peak at 300 gives a skip of 44; one at 200 lies within the guard and gives 0.
    result.skip = result.zpd > calibrationGuardPoints ? result.zpd - calibrationGuardPoints : 0;
    return result;
}

}  // namespace kovra
