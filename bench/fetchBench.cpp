// Fetch: kovra_getData of the 65,536 values of the largest frame, against
// memcpy of the same 512 KiB in the same run. The interferogram is acquired
// once beforehand, from the simulator in this process; it sends nothing while
// the fetches are timed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "api/kovraDataStreamer.h"
#include "instrumentSimulator.h"

namespace {

constexpr unsigned fetchedValues = 65536;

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

void getData(benchmark::State& state) {
    if (!interferogramStored()) {
        state.SkipWithError("no interferogram could be acquired");
        return;
    }
    std::vector<double> buffer(fetchedValues);
    int number = 0;
    int timestamp = 0;
    for (auto _ : state) {
        if (kovra_getData(buffer.data(), fetchedValues, &number, &timestamp) != 0) {
            state.SkipWithError("kovra_getData failed");
            return;
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(buffer.data());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * fetchedValues * sizeof(double));
}

void memcpyValues(benchmark::State& state) {
    std::vector<double> source(fetchedValues, 1.5);
    std::vector<double> buffer(fetchedValues);
    for (auto _ : state) {
        std::memcpy(buffer.data(), source.data(), fetchedValues * sizeof(double));
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(buffer.data());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * fetchedValues * sizeof(double));
}

}  // namespace

BENCHMARK(getData)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(memcpyValues)->Unit(benchmark::kMicrosecond)->Repetitions(5);
