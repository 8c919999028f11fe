// Fetch: kovra_getData of the 65,536 values of the largest frame, against
// memcpy of the same 512 KiB into the same destination in the same run. The
// two alternate within every round; the ratio is the median of the rounds'
// ratios. The copy's source is 64-byte aligned and half a page away from the
// destination's place in its page, the copy's best case. The interferogram is
// acquired once beforehand, from the simulator in this process; it sends
// nothing while the fetches are timed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "instrumentSimulator.h"
#include "kovraDataStreamer.h"
#include "monotonicClock.h"
#include "statistics.h"

namespace {

constexpr unsigned fetchedValues = 65536;
constexpr std::size_t fetchedBytes = fetchedValues * sizeof(double);

// An instrument, a connection and one stored interferogram of q = 32768 for
// the life of the program.
bool interferogramStored() {
    static const bool stored = [] {
        static kovrasim::InstrumentSimulator simulator;
        kovrasim::Behaviour behaviour;
        behaviour.stream.scanIntervalMs = 0;
        simulator.setBehaviour(behaviour);
        if (!simulator.start("127.0.0.1", 0)) return false;
        void* files = kovra_createEvent();
        const bool done = kovra_connect(simulator.address().c_str()) == 0 &&
                          kovra_start(1, 32768, 0, 0, 1, nullptr, nullptr, files, nullptr, nullptr) == 0 &&
                          kovra_waitForEvent(files, 10000) == 0;
        kovra_stop();
        kovra_destroyEvent(files);
        return done;
    }();
    return stored;
}

void fetch(benchmark::State& state) {
    if (!interferogramStored()) {
        state.SkipWithError("no interferogram could be acquired");
        return;
    }
    std::vector<double> buffer(fetchedValues);
    const auto destinationInPage = reinterpret_cast<std::uintptr_t>(buffer.data()) % 4096;
    std::vector<unsigned char> sourceBlock(fetchedBytes + 8192, 0x3F);
    const std::uintptr_t sourceInPage = ((destinationInPage + 2048) % 4096) & ~std::uintptr_t{63};
    const std::uintptr_t blockInPage = reinterpret_cast<std::uintptr_t>(sourceBlock.data()) % 4096;
    const unsigned char* const source = sourceBlock.data() + (sourceInPage + 4096 - blockInPage) % 4096;
    int number = 0;
    int timestamp = 0;
    std::vector<double> fetchNs, copyNs, ratios;
    for (auto _ : state) {
        std::int64_t begin = kovrabench::monotonicNs();
        const int result = kovra_getData(buffer.data(), fetchedValues, &number, &timestamp);
        benchmark::ClobberMemory();
        const double fetched = static_cast<double>(kovrabench::monotonicNs() - begin);
        begin = kovrabench::monotonicNs();
        std::memcpy(buffer.data(), source, fetchedBytes);
        benchmark::ClobberMemory();
        const double copied = static_cast<double>(kovrabench::monotonicNs() - begin);
        if (result != 0) {
            state.SkipWithError("kovra_getData failed");
            return;
        }
        state.SetIterationTime(fetched * 1e-9);
        fetchNs.push_back(fetched);
        copyNs.push_back(copied);
        ratios.push_back(fetched / copied);
    }
    benchmark::DoNotOptimize(buffer.data());
    state.counters["getData_us"] = kovrabench::median(fetchNs) / 1000.0;
    state.counters["memcpy_us"] = kovrabench::median(copyNs) / 1000.0;
    state.counters["ratio_to_memcpy"] = kovrabench::median(ratios);
}

}  // namespace

BENCHMARK(fetch)->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMicrosecond);
