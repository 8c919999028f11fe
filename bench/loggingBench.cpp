// Logging without a listener: what the acquisition loop's log lines cost a
// frame when no host callback, no KOVRA_LOG channel and no log file takes
// them. Three figures from the same run: the cost of one log call without a
// listener, the loop's log lines per frame (counted through a callback in a
// separate run), and the time of a frame end to end without a listener (the
// frame pump of the end-to-end benchmark, in this process). The share is
// lines x cost / frame time.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "diagnostics/log.h"
#include "framePump.h"
#include "kovraDataStreamer.h"
#include "monotonicClock.h"

namespace {

kovrabench::FramePump& pump() {
    static kovrabench::FramePump instance;
    static const bool started = instance.start();
    (void)started;
    return instance;
}

std::atomic<long> linesSeen{0};
void countLine(void*, const char*) { linesSeen.fetch_add(1, std::memory_order_relaxed); }

// Enough frames for a second or so.
int framesPerRun(int q) { return q <= 4096 ? 3000 : 400; }

// One run of framesPerRun interferograms, the host fetching each; seconds it took.
double run(int q) {
    void* coadd = kovra_createEvent();
    void* files = kovra_createEvent();
    void* error = kovra_createEvent();
    std::vector<double> buffer(2 * static_cast<std::size_t>(q));
    double seconds = 0.0;
    const bool connected = kovra_connect(pump().address().c_str()) == 0;
    const std::int64_t begin = kovrabench::monotonicNs();
    if (connected && kovra_start(1, q, 0, 0, framesPerRun(q), nullptr, coadd, files, error, nullptr) == 0) {
        void* const waited[] = {files, error, coadd};
        for (;;) {
            const int which = kovra_waitForEvents(waited, 3, 10000);
            if (which == 0) seconds = kovrabench::secondsBetween(begin, kovrabench::monotonicNs());
            if (which != 2) break;
            kovra_resetEvent(coadd);
            int number = 0;
            int timestamp = 0;
            kovra_getData(buffer.data(), static_cast<unsigned>(2 * q), &number, &timestamp);
        }
    }
    kovra_stop();
    kovra_destroyEvent(coadd);
    kovra_destroyEvent(files);
    kovra_destroyEvent(error);
    return seconds;
}

bool listenerAbsent(benchmark::State& state) {
    if (std::getenv("KOVRA_LOG") != nullptr) {
        state.SkipWithError("KOVRA_LOG is set: the log has a listener");
        return false;
    }
    return true;
}

// The loop's most frequent line, once per read.
void logCallWithoutListener(benchmark::State& state) {
    if (!listenerAbsent(state)) return;
    int location = 0;
    for (auto _ : state) {
        kovra::logMessageW(L"KovraStreamer: read %d of %d bytes to location %d", 1000, 524288, location);
        location += 1000;
        benchmark::ClobberMemory();
    }
}

void loggingShareOfAFrame(benchmark::State& state) {
    if (!listenerAbsent(state)) return;
    const int q = static_cast<int>(state.range(0));
    pump().setPairsPerHalf(q);
    for (auto _ : state) {
        const std::int64_t begin = kovrabench::monotonicNs();
        linesSeen = 0;
        kovra_setLogCallback(countLine, nullptr);
        const double counted = run(q);
        kovra_setLogCallback(nullptr, nullptr);
        const double linesPerFrame = static_cast<double>(linesSeen.load()) / framesPerRun(q);
        const double seconds = run(q);
        // The cost of a call, measured here again so that all three figures
        // come from the same stretch of the run.
        constexpr int calls = 200000;
        const std::int64_t callsBegin = kovrabench::monotonicNs();
        for (int i = 0; i < calls; ++i)
            kovra::logMessageW(L"KovraStreamer: read %d of %d bytes to location %d", 1000, 524288, i);
        const double callNs = static_cast<double>(kovrabench::monotonicNs() - callsBegin) / calls;
        state.SetIterationTime(kovrabench::secondsBetween(begin, kovrabench::monotonicNs()));
        if (counted <= 0.0 || seconds <= 0.0) {
            state.SkipWithError("a run failed");
            break;
        }
        const double frameNs = seconds * 1e9 / framesPerRun(q);
        state.counters["lines_per_frame"] = linesPerFrame;
        state.counters["call_ns"] = callNs;
        state.counters["frame_us"] = frameNs / 1000.0;
        state.counters["share_of_frame"] = linesPerFrame * callNs / frameNs;
    }
}

}  // namespace

BENCHMARK(logCallWithoutListener);
BENCHMARK(loggingShareOfAFrame)
    ->ArgName("q")
    ->Arg(1024)
    ->Arg(32768)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
