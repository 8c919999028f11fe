#pragma once
// The four library events of one acquisition, made before it starts. The
// process keeps them until it ends.

namespace kovraconsole {

struct AcquisitionEvents {
    void* scanComplete = nullptr;
    void* error = nullptr;
    void* coaddComplete = nullptr;
    void* filesComplete = nullptr;
};

// false when an event could not be made (it has said so).
bool createAcquisitionEvents(AcquisitionEvents& events);

}  // namespace kovraconsole
