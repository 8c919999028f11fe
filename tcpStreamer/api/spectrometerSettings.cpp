#include "api/spectrometerSettings.h"

#include <cstring>

#include "platform/lockHold.h"

namespace kovra {

namespace {

// Holds the block without ever running its destructor. The block is constant
// initialised, so it has its initial values as soon as the library is loaded,
// before any constructor of any translation unit runs, and getting it can never
// fail or throw.
union NeverDestroyed {
    constexpr NeverDestroyed() : settings() {}
    ~NeverDestroyed() {}
    SpectrometerSettings settings;
};

constinit NeverDestroyed block;

}  // namespace

SpectrometerSettings& spectrometerSettings() { return block.settings; }

bool storeSpectrometerAddress(const char* address) {
    if (address == nullptr) return false;
    std::size_t length = 0;
    while (length < spectrometerAddressCapacity && address[length] != '\0') ++length;
    if (length == spectrometerAddressCapacity) return false;  // 64 characters or more
    SpectrometerSettings& settings = spectrometerSettings();
    platform::ExclusiveHold guard(settings.addressLock);
    std::memset(settings.ipAddress, 0, sizeof settings.ipAddress);
    std::memcpy(settings.ipAddress, address, length);
    return true;
}

void copySpectrometerAddress(char (&address)[spectrometerAddressCapacity]) {
    SpectrometerSettings& settings = spectrometerSettings();
    platform::ExclusiveHold guard(settings.addressLock);
    std::memcpy(address, settings.ipAddress, sizeof address);
    address[spectrometerAddressCapacity - 1] = '\0';
}

}  // namespace kovra
