#pragma once
// Entry points of the library that are not exported: the spectrometer_ family
// and the tests call them.
#ifdef __cplusplus
extern "C" {
#endif

// Sends "reboot\r\n" and deletes the streamer. -1 without a streamer, 1 when it
// is not connected, the socket-layer code of a failed send, else 0.
int kovra_reboot(void);
// The stored last error; 0 without a streamer.
int kovra_getLastErrorCode(void);
// The number of the last scan notifier of the interferogram in progress; 0
// without a streamer.
int kovra_getScanCount(void);
// The pause before each further interferogram of a run; -1 without a streamer.
int kovra_setScanDelay(int milliseconds);

#ifdef __cplusplus
}
#endif
