// The payload's byte order and split, one step at a time: swap the words in
// place, then pick each half's pairs.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "acquisition/frameFormat.h"
#include "acquisition/wordAccess.h"
#include "streamReferences.h"

namespace kovra::reference {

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

}  // namespace kovra::reference
