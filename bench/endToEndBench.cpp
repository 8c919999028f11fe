// End to end: interferograms per second that the library takes through its
// public C interface, with events, from an instrument that answers each
// "start" at once with the simulator's frame (scans 1), against a raw client
// doing the same exchange over loopback: with reads of at most 1000 bytes and
// a readiness wait (the ceiling for the library's read pattern), and with
// large reads (the machine's ceiling). Two more raw clients tell where the
// library's time goes: one that also makes the socket layer's zero-time
// readiness check before every read, and one that on top of that hands each
// frame to a waiting host thread through an event, as the library does (all
// of the library's exchange but the processing). All alternate in rounds of
// about half a second; each figure is the median of its rounds, each ratio the
// median of the ratios within a round.
#include <benchmark/benchmark.h>

#include <vector>

#include "framePump.h"
#include "handoffClient.h"
#include "hostLoop.h"
#include "monotonicClock.h"
#include "rawClient.h"
#include "statistics.h"

namespace {

constexpr double roundSeconds = 0.4;
constexpr int rounds = 5;
constexpr std::size_t loopReadSize = 1000;
constexpr std::size_t largeReadSize = 1 << 20;

kovrabench::FramePump& pump() {
    static kovrabench::FramePump instance;
    static const bool started = instance.start();
    (void)started;
    return instance;
}

// frames exchanges by the raw client: interferograms per second, 0 on a failure.
double rawRate(int q, std::size_t readSize, int frames, bool checkBeforeRead = false) {
    kovrabench::RawClient client(readSize, checkBeforeRead);
    if (!client.connect(pump().port())) return 0.0;
    const std::string command = kovrabench::FramePump::startCommand(q);
    const std::int64_t begin = kovrabench::monotonicNs();
    for (int i = 0; i < frames; ++i) {
        if (!client.exchange(command)) return 0.0;
    }
    return frames / kovrabench::secondsBetween(begin, kovrabench::monotonicNs());
}

void endToEnd(benchmark::State& state) {
    const int q = static_cast<int>(state.range(0));
    pump().setPairsPerHalf(q);
    std::vector<double> buffer(2 * static_cast<std::size_t>(q));
    std::vector<double> library, raw, checked, handoff, rawLarge;
    std::vector<double> ratioToRaw, ratioToChecked, ratioToHandoff, ratioToLarge;
    for (auto _ : state) {
        const std::int64_t begin = kovrabench::monotonicNs();
        // A short round sets the frame count that fills a round.
        const double estimate = rawRate(q, loopReadSize, 100);
        if (estimate <= 0.0) {
            state.SkipWithError("the raw client's exchange failed");
            return;
        }
        const int frames = std::max(50, static_cast<int>(estimate * roundSeconds));
        const std::string command = kovrabench::FramePump::startCommand(q);
        for (int round = 0; round < rounds; ++round) {
            const double r = rawRate(q, loopReadSize, frames);
            const double l = kovrabench::hostLoopRate(pump().address().c_str(), q, frames, buffer);
            const double c = rawRate(q, loopReadSize, frames, true);
            const double h = kovrabench::runHandoff(pump().port(), command, frames, {loopReadSize, true, 0});
            const double large = rawRate(q, largeReadSize, frames);
            if (r <= 0.0 || l <= 0.0 || c <= 0.0 || h <= 0.0 || large <= 0.0) {
                state.SkipWithError("an exchange failed");
                return;
            }
            raw.push_back(r);
            library.push_back(l);
            checked.push_back(c);
            handoff.push_back(h);
            rawLarge.push_back(large);
            ratioToRaw.push_back(l / r);
            ratioToChecked.push_back(l / c);
            ratioToHandoff.push_back(l / h);
            ratioToLarge.push_back(l / large);
        }
        state.SetIterationTime(kovrabench::secondsBetween(begin, kovrabench::monotonicNs()));
    }
    using kovrabench::median;
    state.counters["library_per_s"] = median(library);
    state.counters["raw1000_per_s"] = median(raw);
    state.counters["raw1000Checked_per_s"] = median(checked);
    state.counters["raw1000CheckedEvent_per_s"] = median(handoff);
    state.counters["rawLarge_per_s"] = median(rawLarge);
    state.counters["ratio_to_raw1000"] = median(ratioToRaw);
    state.counters["ratio_to_raw1000Checked"] = median(ratioToChecked);
    state.counters["ratio_to_raw1000CheckedEvent"] = median(ratioToHandoff);
    state.counters["ratio_to_rawLarge"] = median(ratioToLarge);
    state.counters["frameBytes"] = 20.0 + 16.0 * q;
}

}  // namespace

BENCHMARK(endToEnd)->ArgName("q")->Arg(1024)->Arg(32768)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
