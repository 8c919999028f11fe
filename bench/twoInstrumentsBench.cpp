// Two instruments at once: interferograms per second that each of two
// instruments opened by handle delivers while both acquire at the same time,
// each from a loopback instrument of its own that answers every "start" at
// once, against what one of them delivers alone from the same instrument.
// The two share nothing in the library, so each should keep (nearly) its
// rate alone. Alone and together alternate in rounds of about half a second;
// the figure is the median over the rounds of the slower instrument's rate
// together divided by its rate alone in the same round.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "framePump.h"
#include "hostLoop.h"
#include "kovraDataStreamer.h"
#include "statistics.h"

namespace {

constexpr double roundSeconds = 0.5;
constexpr int rounds = 5;

struct PumpedInstrument {
    PumpedInstrument() { started = pump.start() && kovra_openInstrument(pump.address().c_str(), &instrument) == 0; }
    ~PumpedInstrument() { kovra_closeInstrument(instrument); }
    kovrabench::FramePump pump;
    kovra_Instrument* instrument = nullptr;
    bool started = false;
};

void twoInstruments(benchmark::State& state) {
    const int q = static_cast<int>(state.range(0));
    PumpedInstrument sides[2];
    if (!sides[0].started || !sides[1].started) {
        state.SkipWithError("the loopback instruments did not start");
        return;
    }
    std::vector<double> buffers[2] = {std::vector<double>(2 * static_cast<std::size_t>(q)),
                                      std::vector<double>(2 * static_cast<std::size_t>(q))};
    for (PumpedInstrument& side : sides) side.pump.setPairsPerHalf(q);
    std::vector<double> alone, together, ratios;
    for (auto _ : state) {
        const double estimate = kovrabench::instrumentLoopRate(sides[0].instrument, q, 50, buffers[0]);
        if (estimate <= 0.0) {
            state.SkipWithError("a run failed");
            return;
        }
        const int frames = std::max(50, static_cast<int>(estimate * roundSeconds));
        for (int round = 0; round < rounds; ++round) {
            double aloneRates[2];
            for (int i = 0; i < 2; ++i) {
                aloneRates[i] = kovrabench::instrumentLoopRate(sides[i].instrument, q, frames, buffers[i]);
            }
            double togetherRates[2] = {};
            std::thread other(
                [&] { togetherRates[1] = kovrabench::instrumentLoopRate(sides[1].instrument, q, frames, buffers[1]); });
            togetherRates[0] = kovrabench::instrumentLoopRate(sides[0].instrument, q, frames, buffers[0]);
            other.join();
            if (aloneRates[0] <= 0.0 || aloneRates[1] <= 0.0 || togetherRates[0] <= 0.0 || togetherRates[1] <= 0.0) {
                state.SkipWithError("a run failed");
                return;
            }
            alone.push_back((aloneRates[0] + aloneRates[1]) / 2.0);
            together.push_back(std::min(togetherRates[0], togetherRates[1]));
            ratios.push_back(std::min(togetherRates[0] / aloneRates[0], togetherRates[1] / aloneRates[1]));
        }
    }
    using kovrabench::median;
    state.counters["alone_per_s"] = median(alone);
    state.counters["together_slower_per_s"] = median(together);
    state.counters["ratio_together_to_alone"] = median(ratios);
}

}  // namespace

BENCHMARK(twoInstruments)->ArgName("q")->Arg(1024)->Arg(32768)->Iterations(1)->Unit(benchmark::kSecond);
