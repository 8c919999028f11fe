#include <algorithm>

#include "acquisition/resultSlots.h"
#include "diagnostics/log.h"
#include "platform/lockHold.h"

namespace kovra {

ResultSlot::ResultSlot() { std::fill_n(data_, maxSlotPoints, 0.0); }

void ResultSlot::setData(const double* source, std::uint32_t count, std::int32_t number, std::uint32_t frameTimestamp) {
    logMessageW(L"kovraInstrument setData() points= %d", static_cast<int>(count));
    if (count > maxSlotPoints || (source == nullptr && count != 0)) {
        return;
    }
    state_.fetch_or(slotBusy);
    {
        platform::ExclusiveHold hold(lock_);
        points_ = count;
        timestamp_ = frameTimestamp;
        interferogramNumber_ = number;
        std::copy_n(source, count, data_);
    }
    state_.fetch_or(slotFilled);
    state_.fetch_and(static_cast<std::uint16_t>(~slotRead));
    state_.fetch_and(static_cast<std::uint16_t>(~slotBusy));
}

int ResultSlot::getData(double* destination, std::uint32_t requested, std::int32_t* number,
                        std::uint32_t* frameTimestamp) {
    // A fetch that copies overwrites every requested value, so the zeros are
    // written only when nothing is copied: one pass over the caller's array,
    // not two.
    //
    // The stored count is checked under the lock, together with the copy: a
    // check made before the lock lets a store slip in between that leaves
    // fewer values than asked for, and the copy would hand out a stale tail.
    // slotBusy is therefore set only once the check has passed, under the
    // lock. The failure is logged only once the lock is released, so a slow
    // log listener never holds up the acquisition loop's next store.
    std::uint16_t stateSeen = 0;
    std::uint32_t pointsSeen = 0;
    bool copied = false;
    {
        platform::ExclusiveHold hold(lock_);
        stateSeen = state_.load();
        pointsSeen = points_;
        if ((stateSeen & slotFilled) != 0 && pointsSeen >= requested && (destination != nullptr || requested == 0)) {
            state_.fetch_or(slotBusy);
            std::copy_n(data_, requested, destination);
            if (number != nullptr) {
                *number = interferogramNumber_;
            }
            if (frameTimestamp != nullptr) {
                *frameTimestamp = timestamp_;
            }
            copied = true;
        }
    }
    if (!copied) {
        if (destination != nullptr) {
            std::fill_n(destination, requested, 0.0);
        }
        logMessageW(L"kovraInstrument getData()::FAILED: state= %d; points= %d; requested points= %d",
                    static_cast<int>(stateSeen), static_cast<int>(pointsSeen), static_cast<int>(requested));
        return slotNoData;
    }
    state_.fetch_or(slotRead);
    state_.fetch_and(static_cast<std::uint16_t>(~slotBusy));
    return 0;
}

}  // namespace kovra
