#pragma once
// Plain references of the stream decoding, for the tests and fuzzers to hold
// the library's own to: each works over the whole buffer at once, in the most
// direct way, where the acquisition loop searches incrementally (StreamSearch)
// and swaps and splits each half in one pass (swapAndSplitForwardHalf,
// swapAndSplitReverseHalf). None of it is in the library hosts load.
#include <cstddef>
#include <cstdint>

#include "acquisition/frameFormat.h"

namespace kovra::reference {

// StreamSearch::findScanNotifiers over all of buffer's valid bytes at once:
// the same result, log lines and blanking (frameFormat.h says which).
ScanNotifierResult findScanNotifiers(unsigned char* buffer, std::uint32_t validBytes);

// StreamSearch::seekFrame over all of buffer's valid bytes at once: findFrame,
// dropping each rejected header's bytes (validBytes shrinks) and searching on,
// until a frame is accepted or none is left. The outcome is frameFound or
// noFrame.
FrameSearchResult seekFrame(unsigned char* buffer, std::uint32_t& validBytes);

// Converts count consecutive big-endian 32-bit words at words, in place, to
// host order and returns words. Any address will do: the words are moved by
// byte copies.
unsigned char* swapToHostOrder(unsigned char* words, std::size_t count);

// The splits of a host-order payload (which holds wordCount words), as
// swapAndSplitForwardHalf and swapAndSplitReverseHalf leave them from the
// network-order one. The forward half: for i < q, evenSamples[i] = word 2i,
// oddSamples[i] = word 2i + 1. The reverse half, counted from the payload's
// end: evenSamples[i] = word wordCount - 2 - 2i, oddSamples[i] = word
// wordCount - 1 - 2i. Each writes q samples to each array (q is capped at
// maxPairsPerHalf).
void splitForwardHalf(const unsigned char* payload, std::uint32_t wordCount, std::int32_t* evenSamples,
                      std::int32_t* oddSamples);
void splitReverseHalf(const unsigned char* payload, std::uint32_t wordCount, std::int32_t* evenSamples,
                      std::int32_t* oddSamples);

}  // namespace kovra::reference
