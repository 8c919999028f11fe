// Frame processing: the byte-order swap, the split and the two-channel
// processing of one whole frame, against memcpy of the same frame bytes in the
// same run. Only the work is timed: putting the frame's network-order bytes
// back before each round (the swap works in place) is not.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "frameWork.h"
#include "monotonicClock.h"

namespace {

void setFrameCounters(benchmark::State& state, const kovrabench::FrameWork& work) {
    state.counters["points"] = static_cast<double>(2 * work.pairsPerHalf());
    state.counters["frameBytes"] = static_cast<double>(work.frameBytes());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(work.frameBytes()));
}

void processFrame(benchmark::State& state) {
    kovrabench::FrameWork work(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        work.loadFrame();
        benchmark::ClobberMemory();
        const std::int64_t begin = kovrabench::monotonicNs();
        work.processFrame();
        benchmark::ClobberMemory();
        state.SetIterationTime(kovrabench::secondsBetween(begin, kovrabench::monotonicNs()));
    }
    benchmark::DoNotOptimize(work.interferogram()[0]);
    setFrameCounters(state, work);
}

// The ceiling: copying the frame's bytes once, from the receive buffer into
// another buffer of the same alignment. Several copies per timed round, so the
// clock's own cost does not count against the small frames.
void memcpyFrame(benchmark::State& state) {
    kovrabench::FrameWork work(static_cast<int>(state.range(0)));
    constexpr int copiesPerRound = 16;
    const std::size_t bytes = work.frameBytes();
    std::vector<unsigned char> destination(bytes + 64);
    unsigned char* const target = destination.data() + (64 - reinterpret_cast<std::uintptr_t>(destination.data()) % 64);
    const unsigned char* const source = work.receiveBuffer();
    for (auto _ : state) {
        work.loadFrame();
        benchmark::ClobberMemory();
        const std::int64_t begin = kovrabench::monotonicNs();
        for (int copy = 0; copy < copiesPerRound; ++copy) {
            std::memcpy(target, source, bytes);
            benchmark::ClobberMemory();
        }
        state.SetIterationTime(kovrabench::secondsBetween(begin, kovrabench::monotonicNs()) / copiesPerRound);
    }
    setFrameCounters(state, work);
}

void pairsPerHalf(benchmark::internal::Benchmark* benchmark) {
    for (int q : {1024, 4096, 16384, 32768}) benchmark->Arg(q);
    benchmark->ArgName("q")->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);
}

}  // namespace

BENCHMARK(processFrame)->Apply(pairsPerHalf);
BENCHMARK(memcpyFrame)->Apply(pairsPerHalf);
