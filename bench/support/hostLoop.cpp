/*
 * Times whole acquisition runs with one loop that serves both the process-wide functions and the
 * handle-based ones. Each public function wraps its interface in a Calls table and passes it to
 * runLoop with the events to wait on. A rate comes back only if the files event ends the run; a
 * failed start, an error event or a time-out gives 0.
 */
#include "hostLoop.h"

#include "kovraDataStreamer.h"
#include "monotonicClock.h"

namespace kovrabench {

namespace {

struct HostEvents {
    HostEvents() : coadd(kovra_createEvent()), files(kovra_createEvent()), error(kovra_createEvent()) {}
    ~HostEvents() {
        kovra_destroyEvent(coadd);
        kovra_destroyEvent(files);
        kovra_destroyEvent(error);
    }
    void* coadd;
    void* files;
    void* error;
};

// One run of frames interferograms through start, wait, getData and stop.
struct Calls {
    // Plain function pointers, so the lambdas stored here cannot capture; what they need arrives
    // through self.
    int (*start)(void* self, int q, int frames, const HostEvents& events);
    int (*getData)(void* self, double* buffer, unsigned points, int* number, int* timestamp);
    void (*stop)(void* self);
    void* self;
};

double runLoop(const Calls& calls, const HostEvents& events, int q, int frames, std::vector<double>& buffer,
               int* received) {
    // Events can still be set from an earlier run, and a stale files event would end this one at
    // once.
    for (void* event : {events.coadd, events.files, events.error}) kovra_resetEvent(event);
    // The order matters: the index returned by the wait is tested below as 0 for files, 1 for
    // error and 2 for coadd.
    void* const waited[] = {events.files, events.error, events.coadd};
    const std::int64_t begin = monotonicNs();
    if (calls.start(calls.self, q, frames, events) != 0) return 0.0;
    double rate = 0.0;
    int fetched = 0;
    int lastNumber = -1;
    for (;;) {
        const int which = kovra_waitForEvents(waited, 3, 10000);
        if (which == 0) {
            // For example, 500 frames in 0.25 s give 2000 per second, whatever number the host
            // fetched.
            rate = frames / secondsBetween(begin, monotonicNs());
            break;
        }
        if (which != 2) break;  // error event or time-out
        // Reset before fetching, so that a coadd signalled during the fetch wakes the loop again
        // instead of being lost.
        kovra_resetEvent(events.coadd);
        int number = 0;
        int timestamp = 0;
        // A number seen twice in a row counts once.
        if (calls.getData(calls.self, buffer.data(), static_cast<unsigned>(2 * q), &number, &timestamp) == 0 &&
            number != lastNumber) {
            ++fetched;
            lastNumber = number;
        }
    }
    calls.stop(calls.self);
    if (received != nullptr) *received = fetched;
    return rate;
}

}  // namespace

double hostLoopRate(const char* address, int q, int frames, std::vector<double>& buffer, int* received) {
    // Created on the first call and reused by later ones, so calls must not overlap.
    static HostEvents events;
    if (kovra_connect(address) != 0) return 0.0;
    const Calls calls{[](void*, int pairs, int count, const HostEvents& e) {
                          return kovra_start(1, pairs, 0, 0, count, nullptr, e.coadd, e.files, e.error, nullptr);
                      },
                      [](void*, double* values, unsigned points, int* number, int* timestamp) {
                          return kovra_getData(values, points, number, timestamp);
                      },
                      [](void*) { kovra_stop(); }, nullptr};
    return runLoop(calls, events, q, frames, buffer, received);
}

double instrumentLoopRate(kovra_Instrument* instrument, int q, int frames, std::vector<double>& buffer) {
    // Local to the call, so concurrent loops never reset each other's events; they outlive the
    // stop in runLoop.
    HostEvents events;
    const Calls calls{[](void* self, int pairs, int count, const HostEvents& e) {
                          return kovra_instrumentStart(static_cast<kovra_Instrument*>(self), 1, pairs, 0, 0, count,
                                                       nullptr, e.coadd, e.files, e.error, nullptr);
                      },
                      [](void* self, double* values, unsigned points, int* number, int* timestamp) {
                          return kovra_instrumentGetData(static_cast<kovra_Instrument*>(self), values, points, number,
                                                         timestamp);
                      },
                      [](void* self) { kovra_instrumentStop(static_cast<kovra_Instrument*>(self)); }, instrument};
    return runLoop(calls, events, q, frames, buffer, nullptr);
}

}  // namespace kovrabench
