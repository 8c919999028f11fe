#pragma once
// Heap allocations of this process, counted by replacing the allocation
// functions (operator new in all its forms and the malloc family) in the
// program that links allocationCounter.cpp. Every allocation of every thread
// counts, the library's worker included; frees do not.
#include <cstdint>

namespace kovrabench {

std::uint64_t allocationsSoFar();

}  // namespace kovrabench
