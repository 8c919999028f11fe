#pragma once
// The C entry points are thin shims over the C++ core: nothing may leave them
// as an exception, so each body runs inside guarded(), which turns anything
// thrown (allocation failure included) into the entry point's failure result.
#include <exception>

namespace kovra {

void logEntryPointFault(const char* entryPoint);

template <typename Result, typename Body>
Result guarded(const char* entryPoint, Result onFault, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        logEntryPointFault(entryPoint);
        return onFault;
    }
}

template <typename Body>
void guardedVoid(const char* entryPoint, Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        logEntryPointFault(entryPoint);
    }
}

}  // namespace kovra
