// Waiting cost: CPU time of this whole process (getrusage) per second of wall
// time while the library waits, as a fraction of one core: (a) an acquisition
// runs against an instrument that sends nothing after "start", (b) a command
// waits for a reply that never comes (the full 5 s), (c) the greeting wait
// for an instrument that never greets (the full 10 s), (d) kovra_setLogCallback
// waits for a slow delivery of the old callback while two host threads keep
// logging (their lines are held back until the setter is through). The instrument is the
// simulator program in a process of its own, so none of its time counts; the
// host thread itself only blocks in the library's call or on an event.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kovraDataStreamer.h"
#include "monotonicClock.h"
#include "processCpu.h"
#include "processReset.h"
#include "simulatorProcess.h"

namespace {

constexpr int silentAcquisitionMs = 3000;

// The simulator with these options and a fresh streamer connected to it (or
// not, for a greeting that never comes): the first connect of a streamer
// fixes its address.
bool instrument(kovratest::SimulatorProcess& simulator, const std::vector<std::string>& options,
                benchmark::State& state) {
    kovra_stop();
    kovra::reference::resetProcessState();
    if (!simulator.startWith(options)) {
        state.SkipWithError(simulator.error().c_str());
        return false;
    }
    return true;
}

void report(benchmark::State& state, double share, std::int64_t beginNs) {
    state.SetIterationTime(kovrabench::secondsBetween(beginNs, kovrabench::monotonicNs()));
    state.counters["core_fraction"] = share;
}

void silentAcquisition(benchmark::State& state) {
    kovratest::SimulatorProcess simulator;
    if (!instrument(simulator, {"--silent"}, state)) return;
    if (kovra_connect(simulator.address().c_str()) != 0) {
        state.SkipWithError("no connection to the simulator");
        return;
    }
    void* error = kovra_createEvent();
    for (auto _ : state) {
        if (kovra_start(1, 4096, 0, 0, 0, nullptr, nullptr, nullptr, error, nullptr) != 0) {
            state.SkipWithError("kovra_start failed");
            break;
        }
        // Past the start: the loop now waits for data that never come.
        kovra_waitForEvent(error, 200);
        const std::int64_t begin = kovrabench::monotonicNs();
        const kovrabench::CoreShare share;
        const bool ended = kovra_waitForEvent(error, silentAcquisitionMs) == 0;
        report(state, share.sinceStart(), begin);
        kovra_stop();
        if (ended) state.SkipWithError("the acquisition ended early");
    }
    kovra_destroyEvent(error);
    kovra::reference::resetProcessState();
}

void unansweredCommand(benchmark::State& state) {
    kovratest::SimulatorProcess simulator;
    if (!instrument(simulator, {"--reply", "none"}, state)) return;
    if (kovra_connect(simulator.address().c_str()) != 0) {
        state.SkipWithError("no connection to the simulator");
        return;
    }
    for (auto _ : state) {
        char reply[64];
        const std::int64_t begin = kovrabench::monotonicNs();
        const kovrabench::CoreShare share;
        const int result = kovra_sendCommand("valves 1 2 3\r\n", reply, sizeof reply);
        report(state, share.sinceStart(), begin);
        if (result != 3) state.SkipWithError("the command did not time out");
    }
    kovra::reference::resetProcessState();
}

void greetingWait(benchmark::State& state) {
    kovratest::SimulatorProcess simulator;
    if (!instrument(simulator, {"--greeting", "none"}, state)) return;
    for (auto _ : state) {
        const std::int64_t begin = kovrabench::monotonicNs();
        const kovrabench::CoreShare share;
        const int result = kovra_connect(simulator.address().c_str());
        report(state, share.sinceStart(), begin);
        if (result != 2) state.SkipWithError("the greeting wait did not time out");
    }
    kovra::reference::resetProcessState();
}

// The thread that holds the old callback: its line takes this long.
constexpr int slowDeliveryMs = 1500;
thread_local bool holdsTheCallback = false;

void slowOnTheHoldersLine(void*, const char*) {
    if (holdsTheCallback) std::this_thread::sleep_for(std::chrono::milliseconds(slowDeliveryMs));
}

void callbackSetterWait(benchmark::State& state) {
    kovra_stop();
    kovra::reference::resetProcessState();  // no streamer: kovra_stop only logs its line
    for (auto _ : state) {
        kovra_setLogCallback(&slowOnTheHoldersLine, nullptr);
        std::thread holder([] {
            holdsTheCallback = true;
            kovra_stop();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::atomic<bool> done{false};
        std::vector<std::thread> loggers;
        for (int i = 0; i < 2; ++i)
            loggers.emplace_back([&] {
                while (!done.load()) kovra_stop();
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::int64_t begin = kovrabench::monotonicNs();
        const kovrabench::CoreShare share;
        kovra_setLogCallback(nullptr, nullptr);  // returns once the holder's line is through
        report(state, share.sinceStart(), begin);
        done.store(true);
        for (std::thread& logger : loggers) logger.join();
        holder.join();
    }
}

}  // namespace

BENCHMARK(silentAcquisition)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(unansweredCommand)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(greetingWait)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(callbackSetterWait)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
