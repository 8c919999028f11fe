// The payload's byte order and its split into the two channels of each half.
// The payload starts wherever its frame did in the receive buffer, so every
// word goes through a byte copy; the loops stay simple enough to vectorise.
// The acquisition loop swaps and splits in one pass per half (one pass over
// the payload less than swapping it in place first).
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "acquisition/frameFormat.h"
#include "acquisition/processorClones.h"
#include "acquisition/wordAccess.h"

namespace kovra {

unsigned char* swapToHostOrder(unsigned char* words, std::size_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        // Byte by byte: GCC vectorises this into byte shuffles, but not a
        // 4-byte load and store at an address of unknown alignment.
        for (std::size_t i = 0; i < count; ++i) {
            unsigned char* word = words + 4 * i;
            const unsigned char b0 = word[0];
            const unsigned char b1 = word[1];
            word[0] = word[3];
            word[1] = word[2];
            word[2] = b1;
            word[3] = b0;
        }
    }
    return words;
}

void splitForwardHalf(const unsigned char* payload, std::uint32_t wordCount, std::int32_t* evenSamples,
                      std::int32_t* oddSamples) {
    const std::uint32_t q = std::min(pairsPerHalf(wordCount), maxPairsPerHalf);
    for (std::uint32_t i = 0; i < q; ++i) {
        const unsigned char* pair = payload + std::size_t{8} * i;
        evenSamples[i] = wordAccess::loadSigned(pair);
        oddSamples[i] = wordAccess::loadSigned(pair + 4);
    }
}

void splitReverseHalf(const unsigned char* payload, std::uint32_t wordCount, std::int32_t* evenSamples,
                      std::int32_t* oddSamples) {
    const std::uint32_t q = std::min(pairsPerHalf(wordCount), maxPairsPerHalf);
    if (q == 0) {
        return;
    }
    // Pair i of the reverse half starts at word wordCount - 2 - 2i. The
    // payload is read forward from the reverse half's first pair (word
    // wordCount - 2q) and the samples are stored from the arrays' ends back, so
    // that the loads run forward (GCC vectorises that, not a backward load).
    const unsigned char* reverseHalf = payload + std::size_t{4} * (wordCount - 2 * q);
    std::int32_t* evenEnd = evenSamples + q;
    std::int32_t* oddEnd = oddSamples + q;
    for (std::uint32_t j = 0; j < q; ++j) {
        const unsigned char* pair = reverseHalf + std::size_t{8} * j;
        const std::ptrdiff_t back = -1 - static_cast<std::ptrdiff_t>(j);
        evenEnd[back] = wordAccess::loadSigned(pair);
        oddEnd[back] = wordAccess::loadSigned(pair + 4);
    }
}

// The payload's words are big-endian: each is turned into host order on its
// way into the channel arrays. restrict: the arrays never overlap the payload,
// and without the promise the compiler re-reads the payload after each store.
namespace {

inline std::int32_t loadNetworkOrder(const unsigned char* bytes) {
    return static_cast<std::int32_t>(wordAccess::loadBigEndian(bytes));
}

}  // namespace

// Built for SSSE3 beside the baseline (processorClones.h): only with a byte
// shuffle does GCC vectorise the swap, and with it the whole split.
KOVRA_SSSE3_CLONES
void swapAndSplitForwardHalf(const unsigned char* payload, std::uint32_t wordCount, std::int32_t* evenSamples,
                             std::int32_t* oddSamples) {
    const std::size_t q = std::min(pairsPerHalf(wordCount), maxPairsPerHalf);
    const unsigned char* __restrict pairs = payload;
    std::int32_t* __restrict even = evenSamples;
    std::int32_t* __restrict odd = oddSamples;
    for (std::size_t i = 0; i < q; ++i) {
        even[i] = loadNetworkOrder(pairs + 8 * i);
        odd[i] = loadNetworkOrder(pairs + 8 * i + 4);
    }
}

KOVRA_SSSE3_CLONES
void swapAndSplitReverseHalf(const unsigned char* payload, std::uint32_t wordCount, std::int32_t* evenSamples,
                             std::int32_t* oddSamples) {
    const std::size_t q = std::min(pairsPerHalf(wordCount), maxPairsPerHalf);
    if (q == 0) {
        return;
    }
    // As splitReverseHalf: the payload read forward from the reverse half's
    // first pair, the samples stored from the arrays' ends back.
    const unsigned char* __restrict pairs = payload + std::size_t{4} * (wordCount - 2 * q);
    std::int32_t* __restrict evenEnd = evenSamples + q;
    std::int32_t* __restrict oddEnd = oddSamples + q;
    for (std::size_t j = 0; j < q; ++j) {
        evenEnd[-1 - static_cast<std::ptrdiff_t>(j)] = loadNetworkOrder(pairs + 8 * j);
        oddEnd[-1 - static_cast<std::ptrdiff_t>(j)] = loadNetworkOrder(pairs + 8 * j + 4);
    }
}

void zeroUncoveredPoints(double* interferogram, std::uint32_t wordCount) {
    const std::uint32_t covered = 2 * pairsPerHalf(wordCount);
    const std::uint32_t points = interferogramPoints(wordCount);
    for (std::uint32_t i = covered; i < points; ++i) {
        interferogram[i] = 0.0;
    }
}

}  // namespace kovra
