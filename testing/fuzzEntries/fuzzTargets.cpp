/*
 * Lists the fuzz targets by name in one fixed table.
 */
#include <array>

#include "fuzzEntries.h"

namespace kovrafuzz {

std::span<const FuzzTarget> fuzzTargets() {
    // Static, because the returned span only points into it.
    static constexpr std::array<FuzzTarget, 4> targets = {{
        {"fuzzStreamDecoder", fuzzStreamDecoder},
        {"fuzzAcquisitionLoop", fuzzAcquisitionLoop},
        {"fuzzCommandReplies", fuzzCommandReplies},
        {"fuzzSpcReader", fuzzSpcReader},
    }};
    return targets;
}

}  // namespace kovrafuzz
