#include "acquisition/resultSlots.h"

namespace kovra {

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

}  // namespace kovra
