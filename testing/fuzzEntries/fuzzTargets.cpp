#include <array>

#include "fuzzEntries.h"

namespace kovrafuzz {

std::span<const FuzzTarget> fuzzTargets() {
    static constexpr std::array<FuzzTarget, 3> targets = {{
        {"fuzzStreamDecoder", fuzzStreamDecoder},
        {"fuzzAcquisitionLoop", fuzzAcquisitionLoop},
        {"fuzzCommandReplies", fuzzCommandReplies},
    }};
    return targets;
}

}  // namespace kovrafuzz
