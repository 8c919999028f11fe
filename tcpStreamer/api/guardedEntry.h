#pragma once
// The C entry points are thin shims over the C++ core: nothing may leave them
// as an exception, so each body runs inside guarded(), which turns anything
// thrown (allocation failure included) into the entry point's failure result.
// The one thing that passes is the unwinding with which the C library ends a
// host thread that was cancelled or exited inside a call: it must go on to
// the thread's end, so these are not noexcept (the unwinding would meet
// std::terminate there).
#include <exception>

#include "platform/threadExitUnwinding.h"

namespace kovra {

void logEntryPointFault(const char* entryPoint);

template <typename Result, typename Body>
KOVRA_CATCHES_THREAD_EXIT Result guarded(const char* entryPoint, Result onFault, Body&& body) {
    try {
        return body();
    }
    KOVRA_LET_THREAD_EXIT_PASS
    catch (...) {
        logEntryPointFault(entryPoint);
        return onFault;
    }
}

template <typename Body>
KOVRA_CATCHES_THREAD_EXIT void guardedVoid(const char* entryPoint, Body&& body) {
    try {
        body();
    }
    KOVRA_LET_THREAD_EXIT_PASS
    catch (...) {
        logEntryPointFault(entryPoint);
    }
}

}  // namespace kovra
