#pragma once
// InstrumentRun: what an instrument keeps for its acquisition runs, one at a
// time: the controls, the work area, the processing state that the halves of
// its frames pass on to each other, and the two result slots the runs store
// into and the host fetches from. The controls are the values the host's calls and the run both use
// while it goes on: the interferogram limit that a stop lowers and the run
// polls, the mark a run sets once it has reported its end (a start on that
// event then awaits it instead of refusing), and the pause before each further
// interferogram. The work area is the memory the loop works in.
#include <atomic>
#include <cstdint>

#include "acquisition/acquisitionWorkArea.h"
#include "acquisition/interferogramProcessing.h"
#include "acquisition/resultSlots.h"

namespace kovra {

class RunControls {
public:
    // Interferograms a run takes before it ends (0: until killed); a stop sets
    // 1 to end a run after its current interferogram.
    void setInterferogramLimit(std::int32_t interferograms) { interferogramLimit_.store(interferograms); }
    std::int32_t interferogramLimit() const { return interferogramLimit_.load(); }
    // Marked once a run has set its files or error event: it only sends "stop"
    // and closes its file before it ends. Cleared by a start before it starts
    // the next run's worker, and by a run (a calibration scan's) when it begins.
    void markEnding() { ending_.store(true); }
    void clearEnding() { ending_.store(false); }
    bool ending() const { return ending_.load(); }
    // The pause (ms) a run makes before each further interferogram; read at
    // every pause, so the host may change it at any time.
    void setScanDelay(int milliseconds) { scanDelay_.store(milliseconds); }
    int scanDelay() const { return scanDelay_.load(); }
    // All three as a new instrument has them.
    void reset() {
        interferogramLimit_.store(0);
        ending_.store(false);
        scanDelay_.store(0);
    }

private:
    std::atomic<std::int32_t> interferogramLimit_{0};
    std::atomic<bool> ending_{false};
    std::atomic<int> scanDelay_{0};
};

struct InstrumentRun {
    RunControls controls;
    AcquisitionWorkArea work;
    ProcessingState processing;
    ResultSlots slots;
};

}  // namespace kovra
