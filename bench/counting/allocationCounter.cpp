// The replaced allocation functions. The malloc family forwards to glibc's own
// entry points (__libc_malloc and friends), which a replacement of malloc
// leaves reachable; operator new forwards to that malloc, so an allocation
// through new counts once.
#include "allocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
// Declared by hand with C linkage so that the wrappers below can reach glibc's allocator directly;
// calling malloc from the replaced malloc would recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

// Starts from a constant, so it is ready for allocations made before any dynamic initialisation
// runs. It only grows.
std::atomic<std::uint64_t> allocations{0};

// Must not allocate itself, or it would re-enter malloc. Relaxed order is enough: threads must not
// lose increments, but the number orders no other data.
inline void count() { allocations.fetch_add(1, std::memory_order_relaxed); }

// Counts here because it bypasses the replaced malloc. Returns null on failure, which suits both
// the C functions and the nothrow forms of new.
void* alignedAllocation(std::size_t alignment, std::size_t size) {
    count();
    return __libc_memalign(alignment, size);
}

void* newAllocation(std::size_t size) {
    // Zero becomes 1 because malloc(0) may return null, which the next line would take for a
    // failure. No count() here: malloc already adds one.
    void* pointer = malloc(size == 0 ? 1 : size);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}

void* newAlignedAllocation(std::size_t size, std::align_val_t alignment) {
    void* pointer = alignedAllocation(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}

}  // namespace

namespace kovrabench {

// A running total since program start; callers subtract two readings. Readings of 1500 and 1520
// mean 20 allocation calls between them, whatever was freed.
std::uint64_t allocationsSoFar() { return allocations.load(); }

}  // namespace kovrabench

extern "C" {

void* malloc(std::size_t size) {
    count();
    return __libc_malloc(size);
}

// The parameter's trailing underscore keeps it from hiding count(), called in the body.
void* calloc(std::size_t count_, std::size_t size) {
    count();
    return __libc_calloc(count_, size);
}

void* realloc(void* pointer, std::size_t size) {
    // One per call, even when the block is resized in place. The count comes before the attempt,
    // so failed calls are included.
    count();
    return __libc_realloc(pointer, size);
}

void free(void* pointer) { __libc_free(pointer); }

void* memalign(std::size_t alignment, std::size_t size) { return alignedAllocation(alignment, size); }

void* aligned_alloc(std::size_t alignment, std::size_t size) { return alignedAllocation(alignment, size); }

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    void* pointer = alignedAllocation(alignment, size);
    // The error is the return value, and *result stays untouched on failure.
    if (pointer == nullptr) return ENOMEM;
    *result = pointer;
    return 0;
}

}  // extern "C"

void* operator new(std::size_t size) { return newAllocation(size); }
void* operator new[](std::size_t size) { return newAllocation(size); }
// Calls malloc rather than newAllocation because a noexcept function must report failure as null;
// an escaping bad_alloc would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return malloc(size == 0 ? 1 : size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return newAlignedAllocation(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return newAlignedAllocation(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return alignedAllocation(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return alignedAllocation(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}

void operator delete(void* pointer) noexcept { free(pointer); }
void operator delete[](void* pointer) noexcept { free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { free(pointer); }
// glibc's free also takes memalign blocks, so the aligned forms need no separate release and can
// ignore the alignment.
void operator delete(void* pointer, std::align_val_t) noexcept { free(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { free(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { free(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { free(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { free(pointer); }
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { free(pointer); }
