#pragma once
// The one streamer of a fuzz process, wired to the scripted peer, and the run
// it acquires in. The run holds megabytes of work areas, so the rig is made
// once per process, not per input; every input starts it afresh with fresh().
#include "acquisition/instrumentRun.h"
#include "instrument/kovraStreamer.h"
#include "platform/event.h"
#include "scriptedSocketPort.h"

namespace kovrafuzz {

struct FuzzRig {
    kovratest::ScriptedSocketPort port;
    kovra::KovraStreamer streamer{"127.0.0.1", kovra::defaultInstrumentPort, &port};
    kovra::InstrumentRun run;
    // The host's events: scan complete, coadd complete, files complete, error.
    kovra::platform::Event events[4];

    // No connection (the next connect greets anew), an empty script, the clock
    // back at its start, no scan delay and no event set.
    void fresh();
};

// Made on first use and never destroyed: nothing of it runs at exit.
FuzzRig& fuzzRig();

// The rig for one input: fresh at its start, and fresh again at its end, so
// that what the input allocated (its script, the texts sent) is freed within
// the input; libFuzzer runs a leak check after every input whose allocations
// and frees do not match.
class RigSession {
public:
    RigSession() : rig_(fuzzRig()) { rig_.fresh(); }
    ~RigSession() { rig_.fresh(); }
    RigSession(const RigSession&) = delete;
    RigSession& operator=(const RigSession&) = delete;
    FuzzRig& rig() { return rig_; }

private:
    FuzzRig& rig_;
};

}  // namespace kovrafuzz
