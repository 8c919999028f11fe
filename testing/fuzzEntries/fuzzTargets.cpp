/*
 * Pairs each fuzz entry function with its name in one read-only table.
 */
#include <array>

#include "fuzzEntries.h"

namespace kovrafuzz {

std::span<const FuzzTarget> fuzzTargets() {
    // Static because the returned span only points into it; another row needs the 5 raised.
    static constexpr std::array<FuzzTarget, 5> targets = {{
        {"fuzzStreamDecoder", fuzzStreamDecoder},
        {"fuzzAcquisitionLoop", fuzzAcquisitionLoop},
        {"fuzzCommandReplies", fuzzCommandReplies},
        {"fuzzSpcReader", fuzzSpcReader},
        {"fuzzComputeSpectrum", fuzzComputeSpectrum},
    }};
    return targets;
}

}  // namespace kovrafuzz
