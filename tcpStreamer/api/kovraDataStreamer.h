/*
 * kovraDataStreamer: acquisition of interferograms from a Kovra FTIR
 * spectrometer over TCP.
 *
 * This is the library's one public header; it can be included from C and C++.
 *
 * Results. Every function returns a signed 32-bit int: 0 for success; -1 when
 * the function needs the streamer (created by the first kovra_connect) and none
 * exists; otherwise an error code that the library has also stored as its last
 * error. Codes with bit 15 (0x8000) clear are the library's own:
 *
 *    0  No Error                       9  No Data Available (kovra_getData only, not stored)
 *    1  Could not connect to command socket (reboot without a connection)
 *    2  Could not connect to data socket (no greeting within 10 s)
 *    3  Timed out waiting for OK       4  An error occured on the spectrometer
 *   11  Deadman Timeout (no data for 20 s during an acquisition)
 *   16  the greeting did not contain "ready" (wrong firmware)
 *
 * Codes with bit 15 set are failures of the socket layer: 0x8000 | |status|.
 * 0x8001 means the connection was closed; 0x8000 + n for n above 16 is the
 * system error n in Winsock numbering on every platform (0x8000 + 10061 = 42829:
 * connection refused). 0x8006 (32774) refuses an address that is not a usable
 * "a.b.c.d[:port]" text. kovra_getLastError turns any code into a line of text.
 *
 * Nothing here throws or raises a signal: a failure is always a result.
 * Threads: every function may be called from any host thread; calls that use the
 * connection are serialised inside the library.
 */
#ifndef KOVRA_DATA_STREAMER_H
#define KOVRA_DATA_STREAMER_H

#include <stddef.h>

#if defined(_WIN32)
#  if defined(KOVRA_BUILDING_LIBRARY)
#    define KOVRA_API __declspec(dllexport)
#  else
#    define KOVRA_API __declspec(dllimport)
#  endif
#else
#  define KOVRA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Connects to the instrument and checks its greeting ("ready" within 10 s).
 *
 * address: "a.b.c.d", or "a.b.c.d:port" (an extension of this library; the port
 * is 443 without one). The first call creates the streamer for this address; a
 * later call, whatever its argument, connects the existing streamer to the
 * address it was created with. An address longer than 63 characters, or with a
 * port that is empty, 0, above 65535 or not digits, is refused with 32774 and
 * creates nothing.
 *
 * Returns 0 when connected (also when it already was), the stored error code
 * otherwise (2, 16, or 0x8000 | Winsock error such as 42829 when refused), or -1
 * when the streamer could not be allocated. Blocks for up to 10 s (the greeting).
 */
KOVRA_API int kovra_connect(const char* address);

/*
 * Closes the connection, if any. Always returns 0. Blocks for at most about 1 s
 * (the linger time of the close).
 */
KOVRA_API int kovra_disconnect(void);

/*
 * Sends command exactly as given (include "\r\n" where the instrument expects
 * it) after discarding input the instrument sent since the last exchange, then
 * waits up to 5 s for a reply containing "OK".
 *
 * reply receives whatever arrived, cut to replySize - 1 characters and always
 * terminated; a null reply or a replySize below 1 receives nothing.
 * Returns -1 without a streamer (reply untouched), 0 for "OK", 4 for "ERROR"
 * without "OK", 3 for neither, or the socket-layer code of a failed send
 * (32769 when not connected). Blocks for up to 5 s.
 */
KOVRA_API int kovra_sendCommand(const char* command, char* reply, int replySize);

/*
 * Writes one line describing code (0: the stored last error) into text, cut to
 * textSize - 1 characters and terminated; a null text or a textSize below 1
 * receives nothing. Returns -1 without a streamer (text made empty), else 0.
 */
KOVRA_API int kovra_getLastError(int code, char* text, int textSize);

/*
 * Log routing (an extension of this library). Every diagnostic line goes to
 * callback: line is one zero-terminated UTF-8 line with its line feed; context
 * is passed back unchanged. A null callback turns it off; once this function
 * returns, the previous callback is neither running nor called again.
 *
 * The callback may run on any thread, the library's worker thread included,
 * and several at once; it must not call this library. Without a callback, lines
 * go to the channel named by the environment variable KOVRA_LOG ("stderr" or
 * "syslog"), and with neither nothing is formatted.
 */
typedef void (*kovra_LogCallback)(void* context, const char* line);
KOVRA_API void kovra_setLogCallback(kovra_LogCallback callback, void* context);

#ifdef __cplusplus
}
#endif

#endif /* KOVRA_DATA_STREAMER_H */
