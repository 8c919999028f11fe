#pragma once
// The C library ends a thread (pthread_exit, pthread_cancel) by unwinding its
// stack with a special exception. A catch-all that swallows it makes glibc
// abort the whole process ("exception not rethrown"), so every catch-all of
// the library lets it pass first: the thread ends, and the guards on its way
// release their locks.
//
//     try { ... }
//     KOVRA_LET_THREAD_EXIT_PASS
//     catch (...) { ... }
//
// KOVRA_LET_THREAD_EXIT_PASS_AFTER(statement) runs statement before it lets
// the unwinding go on. Where the C library ends threads otherwise (Windows)
// both are empty.
//
// A function with such a handler carries KOVRA_CATCHES_THREAD_EXIT: the
// unwinding is no C++ object, so the handler's reference is bound to null,
// which the undefined-behaviour sanitizer would report. The handler never
// touches it.
#if defined(__GLIBCXX__)
#include <cxxabi.h>
#define KOVRA_CATCHES_THREAD_EXIT __attribute__((no_sanitize("null")))
#define KOVRA_LET_THREAD_EXIT_PASS_AFTER(statement) \
    catch (abi::__forced_unwind&) {                 \
        statement;                                  \
        throw;                                      \
    }
#else
#define KOVRA_CATCHES_THREAD_EXIT
#define KOVRA_LET_THREAD_EXIT_PASS_AFTER(statement)
#endif
#define KOVRA_LET_THREAD_EXIT_PASS KOVRA_LET_THREAD_EXIT_PASS_AFTER((void)0)
