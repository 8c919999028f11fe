// The Python iterator: interferograms per second that a loop over the
// package's Instrument.acquire receives (in a Python process of its own, the
// values going straight into numpy where it imports, else array.array)
// against those that the C host example's loop in this process fetches, both
// on the same frame pump and over runs of the same length. A host that is late
// for an interferogram gets the next one instead (the library keeps the
// newest), so a slow loop shows as fewer received. The two alternate in rounds
// of about half a second; each figure is the median of its rounds, the ratio
// the median of the ratios within a round.
//
// The interpreter: KOVRA_BENCH_PYTHON, else python3.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framePump.h"
#include "hostLoop.h"
#include "monotonicClock.h"
#include "pythonHost.h"
#include "statistics.h"

namespace {

constexpr double roundSeconds = 0.4;
constexpr int rounds = 5;

kovrabench::FramePump& pump() {
    static kovrabench::FramePump instance;
    static const bool started = instance.start();
    (void)started;
    return instance;
}

std::string python() {
    const char* chosen = std::getenv("KOVRA_BENCH_PYTHON");
    return chosen != nullptr && chosen[0] != '\0' ? chosen : "python3";
}

void pythonIterator(benchmark::State& state) {
    const int q = static_cast<int>(state.range(0));
    pump().setPairsPerHalf(q);
    std::vector<double> buffer(2 * static_cast<std::size_t>(q));
    kovrabench::PythonHost host;
    if (!host.start(python(), pump().address(), q)) {
        state.SkipWithError(host.error().c_str());
        return;
    }
    std::vector<double> c, py, ratio, receivedShare, cReceivedShare, runRate;
    for (auto _ : state) {
        const std::int64_t begin = kovrabench::monotonicNs();
        // A short round sets the frame count that fills a round.
        const double estimate = kovrabench::hostLoopRate(pump().address().c_str(), q, 100, buffer);
        if (estimate <= 0.0) {
            state.SkipWithError("the C host loop failed");
            return;
        }
        const int frames = std::max(50, static_cast<int>(estimate * roundSeconds));
        for (int round = 0; round < rounds; ++round) {
            int hostReceived = 0;
            const double hostRate =
                kovrabench::hostLoopRate(pump().address().c_str(), q, frames, buffer, &hostReceived);
            double pythonRate = 0.0;
            int received = 0;
            if (hostRate <= 0.0 || !host.run(frames, pythonRate, received)) {
                state.SkipWithError(hostRate <= 0.0 ? "the C host loop failed" : host.error().c_str());
                return;
            }
            const double hostDelivered = hostRate * hostReceived / frames;
            const double pythonDelivered = pythonRate * received / frames;
            c.push_back(hostDelivered);
            py.push_back(pythonDelivered);
            ratio.push_back(pythonDelivered / hostDelivered);
            runRate.push_back(pythonRate);
            receivedShare.push_back(static_cast<double>(received) / frames);
            cReceivedShare.push_back(static_cast<double>(hostReceived) / frames);
        }
        state.SetIterationTime(kovrabench::secondsBetween(begin, kovrabench::monotonicNs()));
    }
    using kovrabench::median;
    state.counters["python_per_s"] = median(py);
    state.counters["c_per_s"] = median(c);
    state.counters["ratio_to_c"] = median(ratio);
    state.counters["python_run_per_s"] = median(runRate);
    state.counters["received_share"] = median(receivedShare);
    state.counters["c_received_share"] = median(cReceivedShare);
    state.counters["numpy"] = host.usesNumpy() ? 1.0 : 0.0;
}

}  // namespace

BENCHMARK(pythonIterator)
    ->ArgName("q")
    ->Arg(1024)
    ->Arg(32768)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
