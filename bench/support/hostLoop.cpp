/*
 * Connects, starts a run with three events, and loops on them until the files event ends the run
 * with a rate, or an error or time-out ends it with 0. Each coadd event triggers one fetch into
 * the caller's buffer, and kovra_stop() follows either ending.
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

}  // namespace

double hostLoopRate(const char* address, int q, int frames, std::vector<double>& buffer, int* received) {
    // Created once and reused by later calls, so they must be reset before each run or a leftover
    // files event would end it at once.
    static HostEvents events;
    if (kovra_connect(address) != 0) return 0.0;
    for (void* event : {events.coadd, events.files, events.error}) kovra_resetEvent(event);
    void* const waited[] = {events.files, events.error, events.coadd};
    const std::int64_t begin = monotonicNs();
    if (kovra_start(1, q, 0, 0, frames, nullptr, events.coadd, events.files, events.error, nullptr) != 0) return 0.0;
    double rate = 0.0;
    int fetched = 0;
    int lastNumber = -1;
    for (;;) {
        const int which = kovra_waitForEvents(waited, 3, 10000);
        if (which == 0) {
            rate = frames / secondsBetween(begin, monotonicNs());
            break;
        }
        if (which != 2) break;  // error event or time-out
        kovra_resetEvent(events.coadd);
        int number = 0;
        int timestamp = 0;
        // A fetch counts when it succeeds and its number differs from the last one, so numbers 0,
        // 1, 1, 2 give 3 received.
        if (kovra_getData(buffer.data(), static_cast<unsigned>(2 * q), &number, &timestamp) == 0 &&
            number != lastNumber) {
            ++fetched;
            lastNumber = number;
        }
    }
    kovra_stop();
    if (received != nullptr) *received = fetched;
    return rate;
}

}  // namespace kovrabench
