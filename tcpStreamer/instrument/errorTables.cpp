#include "instrument/errorCodes.h"

namespace kovra {

const char* ownErrorText(std::uint32_t code) {
    switch (code) {
        case 0: return "No Error";
        case 1: return "Could not connect to command socket";
        case 2: return "Could not connect to data socket";
        case 3: return "Timed out waiting for OK";
        case 4: return "An error occured on the spectrometer";
        case 5: return "Could not connect to a socket";
        case 6: return "An exception occured while connecting to a network socket";
        case 7: return "Calscan failed";
        case 8: return "Could not start scan thread";
        case 9: return "No Data Available";
        case 10: return "scan thread is not running";
        case 11: return "Deadman Timeout";
        case 12: return "Scan timeout";
        case 13: return "Not enough data was delivered";
        case 14: return "Socket read error";
        case 17: return "An acquisition is running";
        case 18: return "Could not write the data file";
        default: return nullptr;
    }
}

const char* statusLineFormat(long long status) {
    switch (status) {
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
        default: return nullptr;
    }
}

}  // namespace kovra
