#include "acquisition/resultSlots.h"

#include <new>

namespace kovra {

namespace {

// The default instrument's slots live in static storage that is constructed
// once and deliberately never destroyed. Its worker thread is never stopped
// or deleted when the host unloads the library or the process exits, so it
// may still be storing into a slot, or a host thread still fetching, while
// static destructors run; a destroyed slot (its lock above all) under a
// running copy is undefined behaviour. Storage that is never destructed stays
// valid to the very end, and the process's exit returns it.
alignas(ResultSlots) unsigned char slotStorage[sizeof(ResultSlots)];

ResultSlots& slotPair() {
    // A function-local static: built by the first caller, thread-safe.
    static ResultSlots* const pair = new (slotStorage) ResultSlots();
    return *pair;
}

// Builds the slots while the library loads, so that the first store or fetch
// does not pay for it.
[[maybe_unused]] const bool slotsBuiltAtLoad = (slotPair(), true);

}  // namespace

void ResultSlots::store(const double* values, std::uint32_t points, std::int32_t interferogramNumber,
                        std::uint32_t timestamp) {
    const std::int32_t slot = writeSlot_.load();
    slots_[slot].setData(values, points, interferogramNumber, timestamp);
    readSlot_.store(slot);
    writeSlot_.store((slot + 1) % 2);
}

int ResultSlots::fetchNewest(double* destination, std::uint32_t points, std::int32_t* interferogramNumber,
                             std::int32_t* timestamp) {
    const std::int32_t slot = readSlot_.load();
    std::uint32_t frameTimestamp = 0;
    const int result = slots_[slot].getData(destination, points, interferogramNumber, &frameTimestamp);
    if (result == 0 && timestamp != nullptr) {
        // Same 32 bits; the host reads them back as unsigned.
        *timestamp = static_cast<std::int32_t>(frameTimestamp);
    }
    return result;
}

void ResultSlots::resetIndices() {
    writeSlot_.store(0);
    readSlot_.store(0);
}

ResultSlots& defaultResultSlots() { return slotPair(); }

std::span<ResultSlot, 2> resultSlots() { return defaultResultSlots().slots(); }

void storeInterferogram(const double* values, std::uint32_t points, std::int32_t interferogramNumber,
                        std::uint32_t timestamp) {
    defaultResultSlots().store(values, points, interferogramNumber, timestamp);
}

int fetchNewest(double* destination, std::uint32_t points, std::int32_t* interferogramNumber, std::int32_t* timestamp) {
    return defaultResultSlots().fetchNewest(destination, points, interferogramNumber, timestamp);
}

}  // namespace kovra
