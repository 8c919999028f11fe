#pragma once
// Everything one run of the acquisition loop is given.
#include <cstdint>

namespace kovra::platform {
class Event;
}

namespace kovra {

class HostEventGate;
class ResultSlots;
struct ProcessingState;

struct ScanRequest {
    int scans = 1;
    int points = 0;
    int gain = 0;
    int skip = 0;
    int interferograms = 0;  // interferograms to take; 0: until killed
    // The host's events; each may be null. Set through gate, never reset.
    void* scanCompleteEvent = nullptr;
    void* coaddCompleteEvent = nullptr;
    void* filesCompleteEvent = nullptr;
    void* errorEvent = nullptr;
    // Null: the events are set directly (the calibration scan sets none).
    HostEventGate* gate = nullptr;
    // Polled between reads and before every restart; it also ends the connect,
    // the greeting wait, the idle pauses and the scan delay at once.
    const platform::Event* killEvent = nullptr;
    // The SPC file to write; null or empty: none.
    const wchar_t* fileName = nullptr;
    // Where the interferograms go and what their processing keeps between
    // halves: the instrument's own. Null: the default instrument's.
    ResultSlots* slots = nullptr;
    ProcessingState* processing = nullptr;
};

}  // namespace kovra
