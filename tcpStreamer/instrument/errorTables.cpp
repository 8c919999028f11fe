/*
 * Maps numbers to fixed English texts through two independent switches, one for the library's own
 * codes and one for raw socket-layer statuses. Both return string literals, which stay valid for
 * the life of the library and must not be freed, and null for a number without an entry.
 */
#include "instrument/errorCodes.h"

namespace kovra {

// A code with bit 15 set matches no case: 0x8000 | 6 is 32774 and gives null, although 6 alone has
// a text.
const char* ownErrorText(std::uint32_t code) {
    switch (code) {
        case errorNone: return "No Error";
        case errorNoCommandSocket: return "Could not connect to command socket";
        case errorNoGreeting: return "Could not connect to data socket";
        case errorReplyTimeout: return "Timed out waiting for OK";
        case errorInstrumentReported: return "An error occured on the spectrometer";
        case errorSocketNotConnected: return "Could not connect to a socket";
        case errorConnectException: return "An exception occured while connecting to a network socket";
        case errorCalibrationFailed: return "Calscan failed";
        case errorScanThreadNotStarted: return "Could not start scan thread";
        case errorNoData: return "No Data Available";
        case errorScanThreadNotRunning: return "scan thread is not running";
        case errorDeadman: return "Deadman Timeout";
        case errorScanTimeout: return "Scan timeout";
        case errorNotEnoughData: return "Not enough data was delivered";
        case errorSocketRead: return "Socket read error";
        case errorAcquisitionRunning: return "An acquisition is running";
        case errorDataFileNotWritten: return "Could not write the data file";
        case errorSpectrumBadSettings: return "Bad spectrum settings";
        case errorSpectrumBadValues: return "Not an interferogram that can be transformed";
        case errorSpectrumTooSmall: return "The spectrum buffer is too small";
        case errorInstrumentInUse: return "The instrument is open already";
        default: return nullptr;
    }
}

// Takes the signed status, not the code made from it: -6 has an entry, while its code 0x8006 gives
// null. Zero is a failure here, where ownErrorText reads it as no error.
const char* statusLineFormat(long long status) {
    switch (status) {
        // Each entry has one "%s", so it needs exactly one string argument when formatted.
        case 0: return "WIL_CANNOT_COMPLY %s";
        case -1: return "WIL_EOF %s";
        case -2: return "WIL_ALREADY_IN_USE %s";
        case -3: return "WIL_NOT_IN_USE %s";
        case -4: return "WIL_IS_BLOCKING %s";
        case -5: return "WIL_BAD_STATUS_FLAG %s";
        case -6: return "WIL_BAD_DOTTED %s";
        case -7: return "WIL_INVALID_SOCKET %s";
        case -8: return "WIL_TIMED_OUT %s";
        case -9: return "WIL_NO_SOCK_ADDR %s";
        case -10: return "WIL_NO_PROTOCOL %s";
        case -11: return "WIL_NO_SERVICE %s";
        case -12: return "WIL_NO_HOST %s";
        case -15: return "WIL_NO_IP_ADDR %s";
        case -16: return "WIL_AWAITING %s";
        // The gaps at -13 and -14 end here, as does -10004, the interrupted call.
        default: return nullptr;
    }
}

}  // namespace kovra
