// The result double buffer: one slot's store and fetch rules, the alternation
// of the two process-wide slots, and a reader racing the writer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/resultSlots.h"
#include "api/processState.h"
#include "caseName.h"
#include "logCapture.h"

namespace {

using kovra::ResultSlot;

// Each sentinel lies outside the values the tests store, so an output that a call leaves alone can
// be told from one it wrote, even from one it set to zero.
constexpr double sentinel = -12345.5;
constexpr std::int32_t numberSentinel = -777;
constexpr std::uint32_t timestampSentinel = 0x5A5A5A5Au;

// Distinct, non-zero values, so a copy of the wrong range or a missing
// zero-fill shows.
std::vector<double> rampFrom(double base, std::size_t count) {
    // The fraction keeps every value off zero, and quarters are exact in a double, so copies can
    // be compared with ==. From base -1.0 the values run -0.75, 0.25, 1.25.
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = base + static_cast<double>(i) + 0.25;
    }
    return values;
}

// Builds the log line a refused fetch is expected to write, from the slot's state bits, the points
// it holds and the points asked for. Asking 32769 of 32768 stored points gives "state= 4; points=
// 32768; requested points= 32769".
std::string failureLine(int state, int points, int requested) {
    return "kovraInstrument getData()::FAILED: state= " + std::to_string(state) +
           "; points= " + std::to_string(points) + "; requested points= " + std::to_string(requested);
}

// One row of the fetch table. `result` is 0 for a copy and 9 for a refusal; `stateAfter` is 0 for
// an empty slot, 4 for filled and unread, and 12 once a successful fetch has added the read bit.
struct FetchCase {
    const char* name;
    int stored;  // values stored before the fetch; -1: the slot was never filled
    std::uint32_t requested;
    int result;
    std::uint16_t stateAfter;
};
// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failure messages instead of the struct's raw bytes.
void PrintTo(const FetchCase& c, std::ostream* out) { *out << c.name; }

class SlotFetch : public ::testing::TestWithParam<FetchCase> {};

TEST_P(SlotFetch, ZeroFillsThenCopiesOrRefuses) {
    const FetchCase& c = GetParam();
    auto slot = std::make_unique<ResultSlot>();
    const std::vector<double> stored = rampFrom(1.0, c.stored < 0 ? 0 : static_cast<std::size_t>(c.stored));
    // The top bit set: the timestamp keeps all 32 bits.
    const std::uint32_t storedTimestamp = 0x80000001u;
    // A count of 0 would still call setData; only -1 leaves the slot as constructed, which is the
    // state the neverFilled cases need.
    if (c.stored >= 0) {
        slot->setData(stored.data(), static_cast<std::uint32_t>(c.stored), 42, storedTimestamp);
    }

    // One value more than requested, which no fetch may touch.
    std::vector<double> destination(c.requested + 1, sentinel);
    std::int32_t number = numberSentinel;
    std::uint32_t timestamp = timestampSentinel;
    kovratest::LogCapture log;
    const int result = slot->getData(destination.data(), c.requested, &number, &timestamp);

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(slot->stateBits(), c.stateAfter);
    // The extra element also exists when no points are requested, so the vector is never empty and
    // this index is valid in every case.
    EXPECT_EQ(destination[c.requested], sentinel) << "wrote past the requested points";
    if (c.result == 0) {
        EXPECT_EQ(number, 42);
        EXPECT_EQ(timestamp, storedTimestamp);
        for (std::uint32_t i = 0; i < c.requested; ++i) {
            ASSERT_EQ(destination[i], stored[i]) << "at " << i;
        }
        EXPECT_FALSE(log.containsSubstring("FAILED"));
    } else {
        // A refusal still zeroes the requested points, but it must not touch the number or the
        // timestamp, so a caller cannot take them for those of a real interferogram.
        EXPECT_EQ(number, numberSentinel);
        EXPECT_EQ(timestamp, timestampSentinel);
        for (std::uint32_t i = 0; i < c.requested; ++i) {
            ASSERT_EQ(destination[i], 0.0) << "at " << i;
        }
        // The logged state is the one before the fetch. A refusal does not change it, so a filled
        // slot logs the filled bit alone and an untouched slot logs 0 with 0 points.
        const int stateLogged = c.stored < 0 ? 0 : kovra::slotFilled;
        const int pointsLogged = c.stored < 0 ? 0 : c.stored;
        EXPECT_TRUE(log.contains(failureLine(stateLogged, pointsLogged, static_cast<int>(c.requested))));
    }
}

// The rows cover both sides of the limit: a request up to the stored count succeeds, one point
// more is refused. Zero points is a successful read of a filled slot but a refusal on an empty
// one, so the filled state counts even when nothing is copied.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlotFetch,
    ::testing::Values(FetchCase{"neverFilled", -1, 16, 9, 0}, FetchCase{"neverFilledNoPoints", -1, 0, 9, 0},
                      FetchCase{"allStored", 32768, 32768, 0, 12}, FetchCase{"oneMoreThanStored", 32768, 32769, 9, 4},
                      FetchCase{"forwardHalf", 32768, 16384, 0, 12}, FetchCase{"noPoints", 32768, 0, 0, 12},
                      FetchCase{"largestInterferogram", 65536, 65536, 0, 12}),
    kovratest::CaseName{});

// A plain TEST, so the parameterized fixture of the same name is not used here. One point too many
// is refused first; the following fetch of exactly 100 must still find the data, number and
// timestamp of the store.
TEST(SlotFetch, RefusalLeavesTheSlotAsItWas) {
    auto slot = std::make_unique<ResultSlot>();
    const std::vector<double> stored = rampFrom(5.0, 100);
    slot->setData(stored.data(), 100, 3, 30);
    std::vector<double> destination(101);
    std::int32_t number = 0;
    std::uint32_t timestamp = 0;
    ASSERT_EQ(slot->getData(destination.data(), 101, &number, &timestamp), 9);

    ASSERT_EQ(slot->getData(destination.data(), 100, &number, &timestamp), 0);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(timestamp, 30u);
    EXPECT_EQ(destination[99], stored[99]);
}

class SlotStore : public ::testing::TestWithParam<bool> {};

// A store over a slot already read must clear the read bit, not merely set the filled one;
// otherwise new data would look as if it had been fetched. The parameter chooses whether a read
// comes first.
TEST_P(SlotStore, StateIsFilledAndUnreadAfterEveryStore) {
    const bool readBefore = GetParam();
    auto slot = std::make_unique<ResultSlot>();
    const std::vector<double> values = rampFrom(0.0, 64);
    slot->setData(values.data(), 64, 1, 1);
    if (readBefore) {
        std::vector<double> destination(64);
        // Null for the number and the timestamp is accepted: the fetch succeeds and marks the slot
        // read all the same.
        ASSERT_EQ(slot->getData(destination.data(), 64, nullptr, nullptr), 0);
        ASSERT_EQ(slot->stateBits(), kovra::slotFilled | kovra::slotRead);
    }
    // Created only after the first store, which has the same 64 points, so that the line checked
    // below comes from the second one.
    kovratest::LogCapture log;
    slot->setData(values.data(), 64, 2, 2);
    EXPECT_EQ(slot->stateBits(), kovra::slotFilled);
    EXPECT_TRUE(log.contains("kovraInstrument setData() points= 64"));
}

INSTANTIATE_TEST_SUITE_P(ReadOrNot, SlotStore, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& row) {
    return std::string(row.param ? "readBefore" : "neverRead");
});

// The refused store has 65537 points, one above the limit. Its point count is logged even so,
// while the ten values, number and timestamp stored before must all survive.
TEST(SlotStore, MoreThanTheLargestInterferogramStoresNothing) {
    auto slot = std::make_unique<ResultSlot>();
    const std::vector<double> old = rampFrom(100.0, 10);
    slot->setData(old.data(), 10, 7, 70);
    const std::vector<double> tooMany = rampFrom(-1.0, kovra::maxSlotPoints + 1);

    kovratest::LogCapture log;
    slot->setData(tooMany.data(), static_cast<std::uint32_t>(tooMany.size()), 8, 80);
    EXPECT_TRUE(log.contains("kovraInstrument setData() points= 65537"));
    EXPECT_EQ(slot->stateBits(), kovra::slotFilled);

    std::vector<double> destination(11, sentinel);
    std::int32_t number = 0;
    std::uint32_t timestamp = 0;
    // Asking for 11 shows that the slot's count is still 10: had the oversized store changed only
    // the count, this fetch would have succeeded.
    EXPECT_EQ(slot->getData(destination.data(), 11, &number, &timestamp), 9);
    EXPECT_TRUE(log.contains(failureLine(kovra::slotFilled, 10, 11)));
    ASSERT_EQ(slot->getData(destination.data(), 10, &number, &timestamp), 0);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(timestamp, 70u);
    EXPECT_EQ(destination[0], old[0]);
    EXPECT_EQ(destination[9], old[9]);
}

TEST(SlotStore, TheLargestInterferogramIsStoredWhole) {
    auto slot = std::make_unique<ResultSlot>();
    const std::vector<double> values = rampFrom(3.0, kovra::maxSlotPoints);
    slot->setData(values.data(), static_cast<std::uint32_t>(values.size()), 1, 1);
    std::vector<double> destination(values.size());
    ASSERT_EQ(slot->getData(destination.data(), static_cast<std::uint32_t>(values.size()), nullptr, nullptr), 0);
    EXPECT_EQ(destination, values);
}

// The process-wide slots. Their contents survive from earlier tests of the
// process, so each test starts its indices afresh and checks only what it
// stored itself.
class DoubleBuffer : public ::testing::Test {
protected:
    // The reset makes the next store go to slot 0, which the index checks below rely on. Repeating
    // it in TearDown keeps this test's indices from reaching later tests of the process.
    void SetUp() override { kovra::resetProcessStateForTests(); }
    void TearDown() override { kovra::resetProcessStateForTests(); }
};

TEST_F(DoubleBuffer, StoresAlternateAndTheNewestIsRead) {
    const std::vector<double> first = rampFrom(10.0, 8);
    const std::vector<double> second = rampFrom(20.0, 8);

    kovra::storeInterferogram(first.data(), 8, 100, 1000);
    EXPECT_EQ(kovra::defaultResultSlots().readSlot(), 0);
    EXPECT_EQ(kovra::defaultResultSlots().writeSlot(), 1);
    kovra::storeInterferogram(second.data(), 8, 101, 0xFFFFFFFEu);
    EXPECT_EQ(kovra::defaultResultSlots().readSlot(), 1);
    EXPECT_EQ(kovra::defaultResultSlots().writeSlot(), 0);

    std::vector<double> destination(8);
    std::int32_t number = 0;
    std::uint32_t stamp = 0;
    // Slot 0 is read directly, past the newest-slot choice, to show that the second store went to
    // the other slot and left the first interferogram intact.
    ASSERT_EQ(kovra::resultSlots()[0].getData(destination.data(), 8, &number, &stamp), 0);
    EXPECT_EQ(number, 100);
    EXPECT_EQ(destination, first);

    // The host's timestamp is signed, so 0xFFFFFFFE arrives as -2 and has to be cast back before
    // it is compared.
    std::int32_t hostStamp = 0;
    ASSERT_EQ(kovra::fetchNewest(destination.data(), 8, &number, &hostStamp), 0);
    EXPECT_EQ(number, 101);
    EXPECT_EQ(destination, second);
    // The host's int carries the unsigned count bit for bit.
    EXPECT_EQ(static_cast<std::uint32_t>(hostStamp), 0xFFFFFFFEu);

    // The third store wraps round to slot 0 and replaces number 100, and the newest fetch must
    // follow it there.
    kovra::storeInterferogram(first.data(), 8, 102, 1002);
    EXPECT_EQ(kovra::defaultResultSlots().readSlot(), 0);
    EXPECT_EQ(kovra::defaultResultSlots().writeSlot(), 1);
    ASSERT_EQ(kovra::fetchNewest(destination.data(), 8, &number, &hostStamp), 0);
    EXPECT_EQ(number, 102);
}

TEST_F(DoubleBuffer, FetchOfMoreThanTheNewestHoldsIsRefused) {
    const std::vector<double> values = rampFrom(1.0, 4);
    kovra::storeInterferogram(values.data(), 4, 5, 5);
    std::vector<double> destination(5, sentinel);
    std::int32_t number = numberSentinel;
    std::int32_t stamp = numberSentinel;
    EXPECT_EQ(kovra::fetchNewest(destination.data(), 5, &number, &stamp), 9);
    EXPECT_EQ(stamp, numberSentinel);
    EXPECT_EQ(destination, std::vector<double>(5, 0.0));
}

// A writer stores interferograms whose every value is its number while a
// reader fetches the newest one. The interferograms alternate between 65536
// and 32768 points in each slot, so a fetch that checked the stored count
// before taking the lock would sometimes copy a stale tail; every fetch must be
// whole.
TEST_F(DoubleBuffer, EveryFetchIsWholeWhileTheWriterStores) {
    // The attempts are a minimum for the reader, and the stores a maximum for the writer, which
    // therefore ends even if the reader is slow to finish.
    constexpr int fetchAttempts = 2000;
    constexpr int maxStores = 200000;
    std::atomic<bool> readerStarted{false};
    std::atomic<bool> readerDone{false};
    std::atomic<int> stores{0};

    const auto storeNumber = [](std::vector<double>& values, int n) {
        // Stores alternate between slots, so the size must change every second number for each
        // slot to see both: 0 and 1 have 65536 points, 2 and 3 have 32768, 4 and 5 have 65536
        // again.
        const std::uint32_t points = (n / 2) % 2 == 0 ? 65536u : 32768u;
        std::fill_n(values.begin(), points, static_cast<double>(n));
        kovra::storeInterferogram(values.data(), points, n, 0x80000000u + static_cast<std::uint32_t>(n));
    };
    // Both slots first get interferograms of the same kind, whatever earlier
    // tests of the process left in them.
    std::vector<double> initial(kovra::maxSlotPoints);
    storeNumber(initial, -4);
    storeNumber(initial, -3);

    std::thread writer([&] {
        std::vector<double> values(kovra::maxSlotPoints);
        // Holds the stores back until the reader is about to fetch, so that the writer does not
        // use them up before the two threads overlap.
        while (!readerStarted.load()) {
            std::this_thread::yield();
        }
        for (int n = 0; n < maxStores && !readerDone.load(); ++n) {
            storeNumber(values, n);
            stores.store(n + 1);
        }
    });

    std::vector<double> destination(kovra::maxSlotPoints);
    int wholeFetches = 0;
    int brokenFetches = 0;
    int refusals = 0;
    int otherResults = 0;
    readerStarted.store(true);
    // On a loaded machine the writer may sit descheduled for all of the
    // reader's quick attempts: the reader goes on until a fetch has been whole
    // and the writer has stored both sizes (10 s at most).
    const auto overlapLimit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The count is n + 1, so more than 2 means number 2, the writer thread's first short
    // interferogram, has been stored.
    const auto overlapped = [&] { return wholeFetches > 0 && stores.load() > 2; };
    for (int attempt = 0; attempt < fetchAttempts || (!overlapped() && std::chrono::steady_clock::now() < overlapLimit);
         ++attempt) {
        std::int32_t number = -1;
        std::int32_t stamp = 0;
        const int result = kovra::fetchNewest(destination.data(), 65536, &number, &stamp);
        // Expected whenever the newest interferogram is a short one, since the reader always asks
        // for 65536 points. It is counted only for the failure message.
        if (result == 9) {
            ++refusals;
            continue;
        }
        if (result != 0) {
            ++otherResults;
            continue;
        }
        // The stamp was derived from the number, so a mismatch means the two came from different
        // stores. The loop then holds every value against the same number, which exposes a tail
        // left from an older store.
        bool whole = static_cast<std::uint32_t>(stamp) == 0x80000000u + static_cast<std::uint32_t>(number);
        for (double value : destination) {
            whole = whole && value == static_cast<double>(number);
        }
        ++(whole ? wholeFetches : brokenFetches);
    }
    // The writer uses this function's locals by reference, so it is told to stop and joined before
    // any of them goes out of scope.
    readerDone.store(true);
    writer.join();

    EXPECT_EQ(brokenFetches, 0);
    EXPECT_EQ(otherResults, 0);
    EXPECT_GT(wholeFetches, 0) << "no fetch overlapped the writer; refusals: " << refusals;
    EXPECT_GT(stores.load(), 2);
}

}  // namespace
