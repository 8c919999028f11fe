// The payload's byte order and its split into the two channels of each half,
// in one pass per half (one pass over the payload less than swapping it in
// place first). The payload starts wherever its frame did in the receive
// buffer, so every word goes through a byte copy; the loops stay simple enough
// to vectorise.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "acquisition/frameFormat.h"
#include "acquisition/processorClones.h"
#include "acquisition/wordAccess.h"

namespace kovra {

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
