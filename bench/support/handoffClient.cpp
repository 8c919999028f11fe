/*
 * Splits the exchange between a reader thread, which sends commands and receives frames, and the
 * calling thread, which waits on events. The reader publishes its progress in an atomic count
 * before setting the frame event, and sets the done event when it ends.
 */
#include "handoffClient.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "kovraDataStreamer.h"
#include "monotonicClock.h"
#include "platform/thread.h"
#include "rawClient.h"

namespace kovrabench {

double runHandoff(std::uint16_t port, const std::string& command, int frames, const HandoffOptions& options,
                  const std::function<void(int frame, std::int64_t seenNs)>& seen) {
    RawClient client(options.readSize, options.checkBeforeRead);
    if (!client.connect(port)) return 0.0;
    void* frameEvent = kovra_createEvent();
    void* doneEvent = kovra_createEvent();
    std::atomic<int> complete{0};
    std::atomic<bool> failed{false};
    const std::int64_t begin = monotonicNs();
    std::thread reader([&] {
        if (options.raisedReader) kovra::platform::raiseCallingThreadPriority();
        for (int i = 0; i < frames; ++i) {
            if (!client.exchange(command)) {
                failed = true;
                break;
            }
            complete = i + 1;
            kovra_setEvent(frameEvent);
            if (options.pauseMs > 0 && i + 1 < frames)
                std::this_thread::sleep_for(std::chrono::milliseconds(options.pauseMs));
        }
        // Set after a failed exchange too, so that the host does not sit out its time-out; the
        // failed flag tells the two endings apart.
        kovra_setEvent(doneEvent);
    });
    void* const waited[] = {doneEvent, frameEvent};
    std::int64_t end = 0;
    for (;;) {
        const int which = kovra_waitForEvents(waited, 2, 10000);
        if (which == 1) {
            const std::int64_t now = monotonicNs();
            // Reset before the count is read: a frame completed after the reset sets the event
            // again and is not missed. Frames that finish close together can share one wake-up,
            // and seen then gets the newest number, for example 4 without a call for 3.
            kovra_resetEvent(frameEvent);
            if (seen) seen(complete.load() - 1, now);
            continue;
        }
        end = monotonicNs();
        break;
    }
    reader.join();
    kovra_destroyEvent(frameEvent);
    kovra_destroyEvent(doneEvent);
    if (failed || complete.load() != frames) return 0.0;
    return frames / secondsBetween(begin, end);
}

}  // namespace kovrabench
