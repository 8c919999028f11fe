// kovra_getLastError and kovra_getLastErrorCode.
#include "acquisition/instrumentRegistry.h"
#include "api/guardedEntry.h"
#include "api/internalEntryPoints.h"
#include "instrument/errorCodes.h"
#include "kovraDataStreamer.h"
#include "transport/wil.h"

using namespace kovra;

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
