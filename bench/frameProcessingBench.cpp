// Frame processing: the byte-order swap, the split and the two-channel
// processing of one whole frame, against memcpy of the same frame bytes in the
// same run. The two alternate within every round, so that both see the same
// machine (the machines are shared and their speed drifts); the ratio is the
// median of the rounds' ratios. Only the work is timed: putting the frame's
// network-order bytes back before each round is not.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "frameWork.h"
#include "monotonicClock.h"
#include "statistics.h"

namespace {

// Several copies per timed stretch, so that the clock's own cost does not
// count against the small frames.
constexpr int copiesPerRound = 16;

// The processor's clock as a chain of dependent additions runs it, in GHz: on
// a shared virtual machine it changes from minute to minute, and the
// processing (bound by the processor) slows with it while the copy (bound by
// memory) hardly does. Reported beside the ratio.
double additionChainGhz() {
    constexpr long additions = 100'000'000;
    long value = 0;
    const std::int64_t begin = kovrabench::monotonicNs();
    for (long i = 0; i < additions; ++i) {
        value += i;
        asm volatile("" : "+r"(value));  // kept in a register, never folded away
    }
    return static_cast<double>(additions) / static_cast<double>(kovrabench::monotonicNs() - begin);
}

void frameProcessing(benchmark::State& state) {
    kovrabench::FrameWork work(static_cast<int>(state.range(0)));
    const std::size_t bytes = work.frameBytes();
    std::vector<unsigned char> destination(bytes + 64);
    unsigned char* const target = destination.data() + (64 - reinterpret_cast<std::uintptr_t>(destination.data()) % 64);
    std::vector<double> processNs, copyNs, ratios;
    const double ghzBefore = additionChainGhz();
    for (auto _ : state) {
        work.loadFrame();
        benchmark::ClobberMemory();
        std::int64_t begin = kovrabench::monotonicNs();
        work.processFrame();
        benchmark::ClobberMemory();
        const double process = static_cast<double>(kovrabench::monotonicNs() - begin);

        work.loadFrame();
        benchmark::ClobberMemory();
        begin = kovrabench::monotonicNs();
        for (int copy = 0; copy < copiesPerRound; ++copy) {
            std::memcpy(target, work.receiveBuffer(), bytes);
            benchmark::ClobberMemory();
        }
        const double copy = static_cast<double>(kovrabench::monotonicNs() - begin) / copiesPerRound;

        state.SetIterationTime(process * 1e-9);
        processNs.push_back(process);
        copyNs.push_back(copy);
        ratios.push_back(process / copy);
    }
    benchmark::DoNotOptimize(work.interferogram()[0]);
    const double points = 2.0 * work.pairsPerHalf();
    state.counters["points"] = points;
    state.counters["frameBytes"] = static_cast<double>(bytes);
    state.counters["process_us"] = kovrabench::median(processNs) / 1000.0;
    state.counters["memcpy_us"] = kovrabench::median(copyNs) / 1000.0;
    state.counters["ns_per_point"] = kovrabench::median(processNs) / points;
    state.counters["ratio_to_memcpy"] = kovrabench::median(ratios);
    state.counters["addition_chain_GHz"] = (ghzBefore + additionChainGhz()) / 2.0;
}

}  // namespace

BENCHMARK(frameProcessing)
    ->ArgName("q")
    ->Arg(1024)
    ->Arg(4096)
    ->Arg(16384)
    ->Arg(32768)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMicrosecond);
