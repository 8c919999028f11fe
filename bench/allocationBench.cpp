// Allocations: the heap allocations of this process per frame in a long run
// through the public interface, counted by the replaced allocation functions
// of this program (counting/allocationCounter.cpp); the instrument is the
// simulator program in a process of its own. The count runs from the host's
// first coadd event (the first frame stored) to the files event; the host in
// between only waits, resets its event and fetches, which allocate nothing.
// With and without an SPC file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "allocationCounter.h"
#include "kovraDataStreamer.h"
#include "monotonicClock.h"
#include "simulatorProcess.h"

namespace {

constexpr int framesPerRun = 400;
constexpr int pairsPerHalf = 4096;

kovratest::SimulatorProcess& simulator() {
    static kovratest::SimulatorProcess process;
    static const bool started = process.startWith({"--scan-interval", "0"});
    (void)started;
    return process;
}

void allocationsPerFrame(benchmark::State& state) {
    const bool withFile = state.range(0) != 0;
    if (simulator().address().empty()) {
        state.SkipWithError(simulator().error().c_str());
        return;
    }
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kovraAllocations" + std::to_string(::getpid()) + ".spc");
    const std::wstring fileName = file.wstring();
    void* coadd = kovra_createEvent();
    void* files = kovra_createEvent();
    void* error = kovra_createEvent();
    std::vector<double> buffer(2 * pairsPerHalf);
    for (auto _ : state) {
        if (kovra_connect(simulator().address().c_str()) != 0) {
            state.SkipWithError("no connection to the simulator");
            break;
        }
        const std::int64_t begin = kovrabench::monotonicNs();
        const std::uint64_t atStart = kovrabench::allocationsSoFar();
        if (kovra_start(1, pairsPerHalf, 0, 0, framesPerRun, nullptr, coadd, files, error,
                        withFile ? fileName.c_str() : nullptr) != 0) {
            state.SkipWithError("kovra_start failed");
            break;
        }
        void* const waited[] = {files, error, coadd};
        std::uint64_t atFirstFrame = 0;
        int firstNumber = -1;
        int lastNumber = -1;
        bool finished = false;
        for (;;) {
            const int which = kovra_waitForEvents(waited, 3, 10000);
            if (which != 2) {
                finished = which == 0;
                break;
            }
            kovra_resetEvent(coadd);
            int number = -1;
            int timestamp = 0;
            if (kovra_getData(buffer.data(), 2 * pairsPerHalf, &number, &timestamp) != 0) continue;
            if (firstNumber < 0) {
                firstNumber = number;
                atFirstFrame = kovrabench::allocationsSoFar();
            }
            lastNumber = number;
        }
        const std::uint64_t atEnd = kovrabench::allocationsSoFar();
        state.SetIterationTime(kovrabench::secondsBetween(begin, kovrabench::monotonicNs()));
        kovra_stop();
        if (!finished || firstNumber < 0) {
            state.SkipWithError("the run did not finish");
            break;
        }
        // Frames stored after the one the count began with.
        const int counted = framesPerRun - 1 - firstNumber;
        state.counters["allocations"] = static_cast<double>(atEnd - atFirstFrame);
        state.counters["frames"] = counted;
        state.counters["allocations_per_frame"] =
            counted > 0 ? static_cast<double>(atEnd - atFirstFrame) / counted : 0.0;
        state.counters["last_number"] = lastNumber;
        // The counter at work: starting a run does allocate (a thread, a file).
        state.counters["allocations_whole_run"] = static_cast<double>(atEnd - atStart);
    }
    kovra_destroyEvent(coadd);
    kovra_destroyEvent(files);
    kovra_destroyEvent(error);
    std::filesystem::remove(file);
}

}  // namespace

BENCHMARK(allocationsPerFrame)
    ->ArgName("file")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
