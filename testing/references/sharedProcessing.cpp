/*
 * Keeps one processing state for the whole process and runs combineChannels on it, so successive
 * calls work on the same state.
 */
#include "sharedProcessing.h"

namespace kovra::reference {
namespace {
ProcessingState sharedState;
}  // namespace

ProcessingState& sharedProcessingState() { return sharedState; }
// These are aliases, not copies: a write through one changes sharedState itself.
std::int32_t& taperStart = sharedState.taperStart;
std::int32_t& burstStart = sharedState.burstStart;
std::int32_t& burstEnd = sharedState.burstEnd;
std::int32_t& taperEnd = sharedState.taperEnd;
double (&blendWeights)[blendWeightCount] = sharedState.blendWeights;

void combineChannels(std::int32_t* first, const std::int32_t* second, double* output, int n, int thresholdScale,
                     int recomputeWindow) {
    kovra::combineChannels(sharedState, first, second, output, n, thresholdScale, recomputeWindow);
}

}  // namespace kovra::reference
