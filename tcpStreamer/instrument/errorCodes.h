#pragma once
// The library's own error codes (bit 15 clear) and the rule for socket-layer
// codes (bit 15 set: 0x8000 | |status|).
#include <cstdint>

namespace kovra {

// The values are the codes hosts see and look up; codes 5 to 7, 10 and 12 to 14
// have a text but nothing in the library stores them.
enum ErrorCode : int {
    errorNone = 0,
    errorNoCommandSocket = 1,
    errorNoGreeting = 2,
    errorReplyTimeout = 3,
    errorInstrumentReported = 4,
    errorSocketNotConnected = 5,
    errorConnectException = 6,
    errorCalibrationFailed = 7,
    errorScanThreadNotStarted = 8,
    errorNoData = 9,
    errorScanThreadNotRunning = 10,
    errorDeadman = 11,
    errorScanTimeout = 12,
    errorNotEnoughData = 13,
    errorSocketRead = 14,
    errorWrongFirmware = 16,
    errorAcquisitionRunning = 17,
    // A run's interferogram (the first of the run that was not) could not be
    // written to the run's data file; the run went on without it.
    errorDataFileNotWritten = 18,
    // Refusals of kovra_computeSpectrum, returned and never stored.
    errorSpectrumBadSettings = 19,
    errorSpectrumBadValues = 20,
    errorSpectrumTooSmall = 21,
    // An instrument was to be opened (or the default one connected) at an
    // address that an open instrument has; returned, never stored.
    errorInstrumentInUse = 22,
};

constexpr std::uint32_t socketCodeBit = 0x8000u;
// The code of a text that is not a usable instrument address (WIL_BAD_DOTTED).
constexpr int errorBadAddress = static_cast<int>(socketCodeBit | 6u);
// A host call whose wait another host thread cut short (kovra_stop): the
// socket layer's code of an interrupted call, 0x8000 | 10004.
constexpr int interruptedByHost = static_cast<int>(socketCodeBit | 10004u);

// The text of an own code, or null for a code without one.
const char* ownErrorText(std::uint32_t code);
// The line format of a socket-layer status ("WIL_EOF %s"), or null.
const char* statusLineFormat(long long status);

}  // namespace kovra
