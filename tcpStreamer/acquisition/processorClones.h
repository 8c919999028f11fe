#pragma once
// Loops that GCC builds more than once, for more than one x86-64 instruction
// set, with the build for the processor at hand picked when the library is
// loaded (an ifunc). Elsewhere (another processor, another compiler, Windows)
// each loop is built once, for the target, and the macros are empty.
//
// Only instruction sets that cannot change a result are named. "avx2" alone
// brings no fused multiply-add (that is "fma", and "arch=" targets such as
// haswell include it): with one, GCC (which contracts by default,
// -ffp-contract=fast) would make a * b + c one rounding instead of two, and
// the results would no longer be bit for bit those of the baseline build.
// Never "fma", never an "arch=".
//
// Not under ThreadSanitizer: it instruments the resolver that picks the clone,
// which the dynamic loader runs before the sanitizer's runtime exists, and
// every program linking the library crashes at load.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && !defined(__SANITIZE_THREAD__)
// The byte swap of the split: the baseline instruction set has no byte
// shuffle, so GCC keeps the swap scalar there; with SSSE3 (every x86-64
// processor since 2006) it vectorises the whole split. Not AVX2: its split
// spends permutes across the register's halves on every 32 bytes, and came
// out slower than the SSSE3 one on the AMD Zen it was measured on.
#define KOVRA_SSSE3_CLONES __attribute__((target_clones("default", "ssse3")))
// The conversions between int32 and double that bound the processing, and
// the burst searches: the baseline takes two doubles or four samples per
// instruction, AVX2 four or eight.
#define KOVRA_AVX2_CLONES __attribute__((target_clones("default", "avx2")))
#else
#define KOVRA_SSSE3_CLONES
#define KOVRA_AVX2_CLONES
#endif
