// The handle-based functions: each checks its handle and makes one call on
// that instrument, with the result of its handle-less twin.
#include "acquisition/instrumentRegistry.h"
#include "api/guardedEntry.h"
#include "kovraDataStreamer.h"

using namespace kovra;

namespace {

constexpr int noHandle = -2;

// A handle is the address of the instrument it stands for.
Instrument* instrumentOf(kovra_Instrument* handle) { return reinterpret_cast<Instrument*>(handle); }

// Runs body on the handle's instrument inside guarded(); -2 for a null handle.
template <typename Body>
int onInstrument(const char* entryPoint, kovra_Instrument* handle, int onFault, Body&& body) {
    if (handle == nullptr) return noHandle;
    return guarded(entryPoint, onFault, [&] { return body(*instrumentOf(handle)); });
}

}  // namespace

extern "C" KOVRA_API int kovra_openInstrument(const char* address, kovra_Instrument** instrument) {
    if (instrument == nullptr) return noHandle;
    *instrument = nullptr;
    return guarded("kovra_openInstrument", -1, [&] {
        Instrument* opened = nullptr;
        const int result = openInstrument(address, &opened);
        *instrument = reinterpret_cast<kovra_Instrument*>(opened);
        return result;
    });
}

extern "C" KOVRA_API void kovra_closeInstrument(kovra_Instrument* instrument) {
    guardedVoid("kovra_closeInstrument", [&] { closeInstrument(instrumentOf(instrument)); });
}

extern "C" KOVRA_API int kovra_instrumentConnect(kovra_Instrument* instrument) {
    return onInstrument("kovra_instrumentConnect", instrument, -1,
                        [](Instrument& self) { return self.connect(nullptr); });
}

extern "C" KOVRA_API int kovra_instrumentDisconnect(kovra_Instrument* instrument) {
    return onInstrument("kovra_instrumentDisconnect", instrument, 0,
                        [](Instrument& self) { return self.disconnect(); });
}

extern "C" KOVRA_API int kovra_instrumentSendCommand(kovra_Instrument* instrument, const char* command, char* reply,
                                                     int replySize) {
    return onInstrument("kovra_instrumentSendCommand", instrument, -1,
                        [&](Instrument& self) { return self.sendCommand(command, reply, replySize); });
}

extern "C" KOVRA_API int kovra_instrumentCalibrationScan(kovra_Instrument* instrument, int points, int gain, int* skip,
                                                         int* zpd) {
    return onInstrument("kovra_instrumentCalibrationScan", instrument, -1,
                        [&](Instrument& self) { return self.calibrationScan(points, gain, skip, zpd); });
}

extern "C" KOVRA_API int kovra_instrumentStart(kovra_Instrument* instrument, int scans, int points, int gain, int skip,
                                               int files, void* scanCompleteEvent, void* coaddCompleteEvent,
                                               void* filesCompleteEvent, void* errorEvent, const wchar_t* fileName) {
    return onInstrument("kovra_instrumentStart", instrument, -1, [&](Instrument& self) {
        return self.start(StartParameters{scans, points, gain, skip, files, scanCompleteEvent, coaddCompleteEvent,
                                          filesCompleteEvent, errorEvent, fileName});
    });
}

extern "C" KOVRA_API int kovra_instrumentStop(kovra_Instrument* instrument) {
    return onInstrument("kovra_instrumentStop", instrument, -1, [](Instrument& self) { return self.stop(); });
}

extern "C" KOVRA_API int kovra_instrumentGetData(kovra_Instrument* instrument, double* buffer, unsigned int points,
                                                 int* number, int* timestamp) {
    return onInstrument("kovra_instrumentGetData", instrument, -1,
                        [&](Instrument& self) { return self.getData(buffer, points, number, timestamp); });
}

extern "C" KOVRA_API int kovra_instrumentGetLastError(kovra_Instrument* instrument, int code, char* text,
                                                      int textSize) {
    return onInstrument("kovra_instrumentGetLastError", instrument, -1,
                        [&](Instrument& self) { return self.lastErrorText(code, text, textSize); });
}

extern "C" KOVRA_API int kovra_instrumentGetLastErrorCode(kovra_Instrument* instrument) {
    return onInstrument("kovra_instrumentGetLastErrorCode", instrument, 0,
                        [](Instrument& self) { return self.lastErrorCode(); });
}
