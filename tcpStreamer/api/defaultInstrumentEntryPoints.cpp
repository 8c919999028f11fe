// The original interface's kovra_ functions: connect, disconnect, commands,
// reboot, calibration scan, start, stop, fetch and last error, and the
// unexported helpers of the spectrometer_ family. Each is one call on the
// default instrument.
#include "acquisition/instrumentRegistry.h"
#include "api/guardedEntry.h"
#include "api/internalEntryPoints.h"
#include "instrument/errorCodes.h"
#include "kovraDataStreamer.h"
#include "transport/wil.h"

using namespace kovra;

extern "C" KOVRA_API int kovra_connect(const char* address) {
    return guarded("kovra_connect", -1, [&] { return defaultInstrument().connect(address); });
}

extern "C" KOVRA_API int kovra_disconnect(void) {
    return guarded("kovra_disconnect", 0, [] { return defaultInstrument().disconnect(); });
}

extern "C" KOVRA_API int kovra_sendCommand(const char* command, char* reply, int replySize) {
    return guarded("kovra_sendCommand", -1, [&] { return defaultInstrument().sendCommand(command, reply, replySize); });
}

extern "C" int kovra_reboot(void) {
    return guarded("kovra_reboot", -1, [] { return defaultInstrument().reboot(); });
}

extern "C" KOVRA_API int kovra_calibrationScan(int points, int gain, int* skip, int* zpd) {
    return guarded("kovra_calibrationScan", -1,
                   [&] { return defaultInstrument().calibrationScan(points, gain, skip, zpd); });
}

extern "C" KOVRA_API int kovra_start(int scans, int points, int gain, int skip, int files, void* scanCompleteEvent,
                                     void* coaddCompleteEvent, void* filesCompleteEvent, void* errorEvent,
                                     const wchar_t* fileName) {
    return guarded("kovra_start", -1, [&] {
        return defaultInstrument().start(StartParameters{scans, points, gain, skip, files, scanCompleteEvent,
                                                         coaddCompleteEvent, filesCompleteEvent, errorEvent, fileName});
    });
}

extern "C" KOVRA_API int kovra_stop(void) {
    return guarded("kovra_stop", -1, [] { return defaultInstrument().stop(); });
}

extern "C" KOVRA_API int kovra_getData(double* buffer, unsigned int points, int* number, int* timestamp) {
    return guarded("kovra_getData", -1, [&] { return defaultInstrument().getData(buffer, points, number, timestamp); });
}

extern "C" int kovra_getScanCount(void) {
    return guarded("kovra_getScanCount", 0, [] { return defaultInstrument().scanCount(); });
}

extern "C" int kovra_setScanDelay(int milliseconds) {
    return guarded("kovra_setScanDelay", -1, [&] { return defaultInstrument().setScanDelay(milliseconds); });
}

// The header's names are the codes the library stores.
static_assert(int{KOVRA_NO_COMMAND_SOCKET} == errorNoCommandSocket && int{KOVRA_NO_DATA_SOCKET} == errorNoGreeting &&
              int{KOVRA_REPLY_TIMEOUT} == errorReplyTimeout && int{KOVRA_INSTRUMENT_ERROR} == errorInstrumentReported &&
              int{KOVRA_NO_DATA_AVAILABLE} == errorNoData && int{KOVRA_DEADMAN_TIMEOUT} == errorDeadman &&
              int{KOVRA_WRONG_FIRMWARE} == errorWrongFirmware &&
              int{KOVRA_ACQUISITION_RUNNING} == errorAcquisitionRunning &&
              int{KOVRA_DATA_FILE_NOT_WRITTEN} == errorDataFileNotWritten &&
              int{KOVRA_INSTRUMENT_IN_USE} == errorInstrumentInUse);
static_assert(KOVRA_SOCKET_CODE_BIT == socketCodeBit && int{KOVRA_WIL_BAD_DOTTED} == errorBadAddress &&
              int{KOVRA_WIL_EOF} == (KOVRA_SOCKET_CODE_BIT | -wilEof) &&
              int{KOVRA_WIL_TIMED_OUT} == (KOVRA_SOCKET_CODE_BIT | -wilTimedOut) &&
              int{KOVRA_CONNECTION_REFUSED} == KOVRA_WINSOCK_CODE(wsaConnectionRefused));

extern "C" KOVRA_API int kovra_getLastError(int code, char* text, int textSize) {
    return guarded("kovra_getLastError", -1, [&] { return defaultInstrument().lastErrorText(code, text, textSize); });
}

extern "C" int kovra_getLastErrorCode(void) {
    return guarded("kovra_getLastErrorCode", 0, [] { return defaultInstrument().lastErrorCode(); });
}
