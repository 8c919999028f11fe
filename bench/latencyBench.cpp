// Latency: from the instrument's write of a frame's last byte to the host
// seeing the coadd event, median and 99th percentile, against the raw client
// with the same read pattern (reads of at most 1000 bytes, a readiness wait)
// that hands each frame to a waiting host thread through the same kind of
// event. The instrument notes the time just before it writes a frame's last
// byte; each host notes when it woke. A pause of a few milliseconds after
// every frame (the library's scan delay, the raw client's sleep) keeps the
// frames apart, so that every one is seen on its own and the host is waiting
// when it comes. Library and raw client alternate in rounds; a third series
// runs the raw client with its reader raised as the library raises its worker.
#include <benchmark/benchmark.h>

#include <vector>

#include "framePump.h"
#include "handoffClient.h"
#include "kovraDataStreamer.h"
#include "monotonicClock.h"
#include "statistics.h"

namespace {

constexpr int pauseMs = 3;
constexpr int framesPerRound = 100;
constexpr int rounds = 4;
constexpr std::size_t loopReadSize = 1000;

kovrabench::FramePump& pump() {
    static kovrabench::FramePump instance;
    static const bool started = instance.start();
    (void)started;
    return instance;
}

// Latency in microseconds of frame k, seen by the host at seenNs.
bool latencyOf(std::size_t k, std::int64_t seenNs, std::vector<double>& latencies) {
    const std::int64_t lastByte = pump().lastByteTimeNs(k);
    if (lastByte == 0 || seenNs < lastByte) return false;
    latencies.push_back(static_cast<double>(seenNs - lastByte) / 1000.0);
    return true;
}

bool libraryRound(int q, std::vector<double>& latencies, std::vector<double>& buffer) {
    static void* const coadd = kovra_createEvent();
    static void* const files = kovra_createEvent();
    static void* const error = kovra_createEvent();
    if (kovra_connect(pump().address().c_str()) != 0) return false;
    spectrometer_setScanDelay(pauseMs);
    for (void* event : {coadd, files, error}) kovra_resetEvent(event);
    if (kovra_start(1, q, 0, 0, framesPerRound, nullptr, coadd, files, error, nullptr) != 0) return false;
    void* const waited[] = {files, error, coadd};
    bool finished = false;
    for (;;) {
        const int which = kovra_waitForEvents(waited, 3, 10000);
        if (which != 2) {
            finished = which == 0;
            break;
        }
        const std::int64_t seen = kovrabench::monotonicNs();
        kovra_resetEvent(coadd);
        int number = -1;
        int timestamp = 0;
        if (kovra_getData(buffer.data(), static_cast<unsigned>(2 * q), &number, &timestamp) == 0 && number >= 0)
            latencyOf(static_cast<std::size_t>(number), seen, latencies);
    }
    kovra_stop();
    spectrometer_setScanDelay(0);
    return finished;
}

bool rawRound(int q, std::vector<double>& latencies, bool raisedReader) {
    const kovrabench::HandoffOptions options{loopReadSize, false, pauseMs, raisedReader};
    return kovrabench::runHandoff(pump().port(), kovrabench::FramePump::startCommand(q), framesPerRound, options,
                                  [&](int frame, std::int64_t seen) {
                                      if (frame >= 0) latencyOf(static_cast<std::size_t>(frame), seen, latencies);
                                  }) > 0.0;
}

void coaddLatency(benchmark::State& state) {
    const int q = static_cast<int>(state.range(0));
    pump().setPairsPerHalf(q);
    std::vector<double> buffer(2 * static_cast<std::size_t>(q));
    std::vector<double> library, raw, rawRaised;
    for (auto _ : state) {
        const std::int64_t begin = kovrabench::monotonicNs();
        for (int round = 0; round < rounds; ++round) {
            if (!rawRound(q, raw, false) || !libraryRound(q, library, buffer) || !rawRound(q, rawRaised, true)) {
                state.SkipWithError("a round failed");
                return;
            }
        }
        state.SetIterationTime(kovrabench::secondsBetween(begin, kovrabench::monotonicNs()));
    }
    using kovrabench::median;
    using kovrabench::quantile;
    state.counters["library_median_us"] = median(library);
    state.counters["library_p99_us"] = quantile(library, 0.99);
    state.counters["raw1000_median_us"] = median(raw);
    state.counters["raw1000_p99_us"] = quantile(raw, 0.99);
    state.counters["ratio_median"] = median(library) / median(raw);
    // The same raw client with its reader at the worker's priority: what the
    // priority alone does to the latency on this machine.
    state.counters["raw1000Raised_median_us"] = median(rawRaised);
    state.counters["ratio_median_raised"] = median(library) / median(rawRaised);
    state.counters["ratio_p99"] = quantile(library, 0.99) / quantile(raw, 0.99);
    state.counters["library_samples"] = static_cast<double>(library.size());
    state.counters["raw_samples"] = static_cast<double>(raw.size());
}

}  // namespace

BENCHMARK(coaddLatency)->ArgName("q")->Arg(1024)->Arg(32768)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
