// libFuzzer program of the target fuzzAcquisitionLoop (see common/fuzzEntries.h).
#include <cstddef>
#include <cstdint>

#include "fuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return kovrafuzz::fuzzAcquisitionLoop(data, size);
}
