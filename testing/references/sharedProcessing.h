#pragma once
// combineChannels on one processing state that the whole test process shares,
// and that state's fields by the names the tests read them by: the form in
// which the tests call the processing without an instrument around it. The
// library keeps a state per instrument (its run's) and has no shared one.
#include <cstdint>

#include "acquisition/interferogramProcessing.h"

namespace kovra::reference {

ProcessingState& sharedProcessingState();
extern std::int32_t& taperStart;
extern std::int32_t& burstStart;
extern std::int32_t& burstEnd;
extern std::int32_t& taperEnd;
extern double (&blendWeights)[blendWeightCount];

// kovra::combineChannels on sharedProcessingState().
void combineChannels(std::int32_t* first, const std::int32_t* second, double* output, int n, int thresholdScale,
                     int recomputeWindow);

}  // namespace kovra::reference
