#pragma once
// Annotations for clang's thread-safety analysis (-Wthread-safety): which lock
// guards which state, and which functions take, release or need a lock. The
// analysis then finds at compile time an access made without its lock. Other
// compilers see nothing of them.
//
// A lock type is a CAPABILITY; a guard object that holds a lock for its scope
// is a SCOPED_CAPABILITY; data is GUARDED_BY its lock; a function that must be
// called with a lock held REQUIRES it, one that must be called without it
// EXCLUDES it.
#if defined(__clang__)
#define KOVRA_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define KOVRA_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) KOVRA_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY KOVRA_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) KOVRA_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) KOVRA_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) KOVRA_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) KOVRA_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define REQUIRES(...) KOVRA_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) KOVRA_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define ACQUIRE(...) KOVRA_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) KOVRA_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) KOVRA_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) KOVRA_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define RELEASE_GENERIC(...) KOVRA_THREAD_ANNOTATION(release_generic_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) KOVRA_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) KOVRA_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(x) KOVRA_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS KOVRA_THREAD_ANNOTATION(no_thread_safety_analysis)
