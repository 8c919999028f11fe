#include "acquisition/resultSlots.h"

#include <new>

namespace kovra {

std::atomic<std::int32_t> writeSlot{0};
std::atomic<std::int32_t> readSlot{0};

namespace {

struct SlotPair {
    kovraInstrument slots[2];
};

// The slots live in static storage that is constructed once and deliberately
// never destroyed. The worker thread is never stopped or deleted when the host
// unloads the library or the process exits, so it may still be storing into a
// slot, or a host thread still fetching, while static destructors run; a
// destroyed slot (its lock above all) under a running copy is undefined
// behaviour. Storage that is never destructed stays valid to the very end, and
// the process's exit returns it. Placement-new of one SlotPair (not of an
// array) needs no array cookie, so exactly sizeof(SlotPair) bytes are used.
alignas(SlotPair) unsigned char slotStorage[sizeof(SlotPair)];

SlotPair& slotPair() {
    // A function-local static: built by the first caller, thread-safe.
    static SlotPair* const pair = new (slotStorage) SlotPair();
    return *pair;
}

// Builds the slots while the library loads, so that the first store or fetch
// does not pay for it.
[[maybe_unused]] const bool slotsBuiltAtLoad = (slotPair(), true);

}  // namespace

std::span<kovraInstrument, 2> resultSlots() { return std::span<kovraInstrument, 2>(slotPair().slots); }

void storeInterferogram(const double* values, std::uint32_t points, std::int32_t interferogramNumber,
                        std::uint32_t timestamp) {
    const std::int32_t slot = writeSlot.load();
    resultSlots()[static_cast<std::size_t>(slot)].setData(values, points, interferogramNumber, timestamp);
    readSlot.store(slot);
    writeSlot.store((slot + 1) % 2);
}

int fetchNewest(double* destination, std::uint32_t points, std::int32_t* interferogramNumber, std::int32_t* timestamp) {
    const std::int32_t slot = readSlot.load();
    std::uint32_t frameTimestamp = 0;
    const int result = resultSlots()[static_cast<std::size_t>(slot)].getData(destination, points, interferogramNumber,
                                                                             &frameTimestamp);
    if (result == 0 && timestamp != nullptr) {
        // Same 32 bits; the host reads them back as unsigned.
        *timestamp = static_cast<std::int32_t>(frameTimestamp);
    }
    return result;
}

}  // namespace kovra
