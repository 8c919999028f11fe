#pragma once
// AcquisitionWorkArea: the memory one run of the acquisition loop works in: the
// bytes received from the instrument, the samples of the frame being split,
// the interferogram made of them and the frame's counters. An instrument's run
// holds one (instrumentRun.h), allocated with it, so that a run never
// allocates; only one run uses it at a time.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kovra {

constexpr std::size_t streamBufferCapacity = 1128584;
// Sample pairs of one half of an interferogram, and its points (both halves).
constexpr std::size_t maxHalfPoints = 32768;
constexpr std::size_t maxInterferogramPoints = 2 * maxHalfPoints;

struct AcquisitionWorkArea {
    alignas(64) unsigned char streamBuffer[streamBufferCapacity];
    unsigned char* payload = nullptr;  // network-order words, possibly unaligned
    alignas(64) std::int32_t oddSamples[maxHalfPoints];
    alignas(64) std::int32_t evenSamples[maxHalfPoints];
    alignas(64) double interferogram[maxInterferogramPoints];
    // The interferogram as the data file's floats.
    alignas(64) float fileValues[maxInterferogramPoints];
    std::int32_t interferogramNumber = 0;
    std::int32_t payloadBytes = 0;
    std::uint32_t timestamp = 0;  // the header's word: an unsigned count
    // The words of the frame whose header the loop read last (possibly the
    // next one, still arriving); kovra_getData bounds a request by it on a
    // host thread while a run writes it.
    std::atomic<std::uint32_t> wordCount{0};
    // The scan notifiers of the frame on its way; host threads read it while
    // a run writes it.
    std::atomic<std::int32_t> scanCount{0};
};

}  // namespace kovra
