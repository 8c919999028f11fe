// libFuzzer program of the target fuzzComputeSpectrum (see common/fuzzEntries.h).
#include <cstddef>
#include <cstdint>

#include "fuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return kovrafuzz::fuzzComputeSpectrum(data, size);
}
