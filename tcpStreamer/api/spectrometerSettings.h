#pragma once
// The settings of the spectrometer_ family: what a host sets between calls and
// what spectrometer_calibrationScan, spectrometer_startCoadd and
// spectrometer_open read. One block for the process, with its initial values
// from the moment the library is loaded; nothing saves, restores or destroys it.
//
// Host threads write and read it without other coordination, so every number
// and handle is atomic; the address text has a lock of its own.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "platform/constantInitLock.h"
#include "platform/threadSafety.h"

namespace kovra {

// The streamer keeps at most 63 characters of an address, plus the terminator.
constexpr std::size_t spectrometerAddressCapacity = 64;

struct SpectrometerSettings {
    std::atomic<std::int32_t> scans{16};
    std::atomic<std::int32_t> files{1};
    std::atomic<std::int32_t> gain{1};
    std::atomic<std::int32_t> points{16384};
    std::atomic<std::int32_t> scanDirection{3};  // 3: both directions, which doubles getPoints
    std::atomic<std::int32_t> skipPoints{0};
    std::atomic<void*> scanCompleteEvent{nullptr};
    std::atomic<void*> coaddCompleteEvent{nullptr};
    std::atomic<void*> filesCompleteEvent{nullptr};
    std::atomic<void*> errorEvent{nullptr};

    // Read and written only through the two functions below.
    platform::ConstantInitLock addressLock;
    char ipAddress[spectrometerAddressCapacity] GUARDED_BY(addressLock) = {};
};

// The one block. It is never destroyed, so calls made while the process winds
// down still find it.
SpectrometerSettings& spectrometerSettings();

// Stores address as the instrument address that the next spectrometer_open
// passes on. A null address, or one longer than 63 characters, is refused:
// false, and the stored address stays as it was.
bool storeSpectrometerAddress(const char* address);
// The stored address, always terminated.
void copySpectrometerAddress(char (&address)[spectrometerAddressCapacity]);

}  // namespace kovra
