#pragma once
// The result double buffer between the acquisition loop, which stores a new
// interferogram every few seconds on its own thread, and the host, which
// fetches the newest one whenever it likes.
//
// Two slots of class ResultSlot per instrument. The loop always writes the slot it did
// not write last and then makes that slot the one to read; a reader copies out
// of the slot written last under that slot's lock. A slow reader therefore
// never holds up the next store, and a reader never sees a half-written
// interferogram: it gets the whole old or the whole new one, each with its own
// number and timestamp.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/lock.h"
#include "platform/threadSafety.h"

namespace kovra {

constexpr std::size_t maxSlotPoints = 65536;

// The bits of a slot's state.
constexpr std::uint16_t slotBusy = 0x2;    // a store or fetch is under way
constexpr std::uint16_t slotFilled = 0x4;  // the slot holds an interferogram
constexpr std::uint16_t slotRead = 0x8;    // the stored interferogram was fetched

// getData's result when the slot holds no interferogram or fewer values than
// asked for (the last-error code "No Data Available"; never stored as one).
constexpr int slotNoData = 9;

class ResultSlot;

namespace reference {
// A slot's state bits as they are now: what the tests read of a slot; defined
// with them (testing/references), not in the library.
std::uint16_t stateBits(const ResultSlot& slot);
}  // namespace reference

// One result slot.
class ResultSlot {
public:
    ResultSlot();
    ResultSlot(const ResultSlot&) = delete;
    ResultSlot& operator=(const ResultSlot&) = delete;

    // Stores a copy of points values with their number and timestamp. More
    // than maxSlotPoints values, or values without a source, store nothing
    // (only the log line shows the attempt).
    void setData(const double* source, std::uint32_t points, std::int32_t interferogramNumber, std::uint32_t timestamp);

    // Copies the first points stored values, the number and the timestamp
    // out: 0. slotNoData when the slot was never filled, holds fewer than
    // points values or there is no destination for them: the first points
    // values of destination are then zeros, the slot is unchanged. A null
    // out-parameter is skipped.
    int getData(double* destination, std::uint32_t points, std::int32_t* interferogramNumber, std::uint32_t* timestamp);

private:
    friend std::uint16_t reference::stateBits(const ResultSlot& slot);

    // Guarded by lock_. The timestamp is the frame's unsigned 32-bit count,
    // kept with all its bits.
    std::uint32_t points_ GUARDED_BY(lock_) = 0;
    std::uint32_t timestamp_ GUARDED_BY(lock_) = 0;
    std::int32_t interferogramNumber_ GUARDED_BY(lock_) = 0;
    // Changed by both threads outside the lock, so each change is one atomic
    // read-modify-write.
    std::atomic<std::uint16_t> state_{0};
    double data_[maxSlotPoints] GUARDED_BY(lock_);
    platform::Lock lock_;
};

// One instrument's two slots and which of them is which.
class ResultSlots {
public:
    ResultSlots() = default;
    ResultSlots(const ResultSlots&) = delete;
    ResultSlots& operator=(const ResultSlots&) = delete;

    // The loop's store step: setData on the slot at writeSlot, then readSlot =
    // writeSlot and writeSlot = the other slot. One thread at a time.
    void store(const double* values, std::uint32_t points, std::int32_t interferogramNumber, std::uint32_t timestamp);
    // The host's fetch: getData on the slot at readSlot. The timestamp comes
    // out as the host's int with the same 32 bits.
    int fetchNewest(double* destination, std::uint32_t points, std::int32_t* interferogramNumber,
                    std::int32_t* timestamp);

    std::span<ResultSlot, 2> slots() { return std::span<ResultSlot, 2>(slots_); }
    // The slot the next interferogram goes to; only the acquisition loop changes it.
    std::int32_t writeSlot() const { return writeSlot_.load(); }
    // The slot written last, the one a fetch reads.
    std::int32_t readSlot() const { return readSlot_.load(); }
    // Both back to slot 0, as when the slots were made; with no run storing.
    void resetIndices() {
        writeSlot_.store(0);
        readSlot_.store(0);
    }

private:
    ResultSlot slots_[2];
    std::atomic<std::int32_t> writeSlot_{0};
    std::atomic<std::int32_t> readSlot_{0};
};

}  // namespace kovra
