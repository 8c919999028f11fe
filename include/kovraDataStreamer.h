/* SPDX-License-Identifier: MIT */
/*
 * kovraDataStreamer: acquisition of interferograms from a Kovra FTIR
 * spectrometer over TCP.
 *
 * This is the library's one public header; it can be included from C and C++.
 *
 * Results. Every function returns a signed 32-bit int: 0 for success; -1
 * (KOVRA_NO_STREAMER) when the function needs the streamer (created by the first
 * kovra_connect) and none exists; otherwise an error code that the library has
 * also stored as its last error. The codes are named below (kovra_Code).
 * Codes with bit 15 (0x8000) clear are the library's own; codes with bit 15 set
 * are failures of the socket layer: 0x8000 | |status|. 0x8001 means the
 * connection was closed; 0x8000 + n for n above 16 is the system error n in
 * Winsock numbering on every platform (KOVRA_WINSOCK_CODE(10061) = 42829:
 * connection refused). 0x8006 (32774) refuses an address that is not a usable
 * "a.b.c.d[:port]" text. kovra_getLastError turns any code into a line of text.
 *
 * Nothing here throws or raises a signal: a failure is always a result.
 * Threads: every function may be called from any host thread; calls that use the
 * connection are serialised inside the library.
 *
 * Two interfaces. The functions without a handle (kovra_connect ...,
 * spectrometer_...) act on the process's default instrument: the first
 * kovra_connect (or spectrometer_open) fixes its address, and it stays for the
 * life of the process (until spectrometer_reset); later calls reconnect to that
 * address. The handle-based functions (kovra_openInstrument and the
 * kovra_instrument... family, an extension of this library) act on the
 * instrument of their handle, any number of them per process, each with its
 * own connection, run, results, data file and last error.
 */
#ifndef KOVRA_DATA_STREAMER_H
#define KOVRA_DATA_STREAMER_H

#include <stddef.h>

/* The same export mark as in kovraSpectrum.h, whichever comes first. */
#ifndef KOVRA_API
#if defined(_WIN32)
#if defined(KOVRA_BUILDING_LIBRARY)
#define KOVRA_API __declspec(dllexport)
#elif defined(KOVRA_STATIC)
/* linked into the program from the static library, not imported */
#define KOVRA_API
#else
#define KOVRA_API __declspec(dllimport)
#endif
#else
#define KOVRA_API __attribute__((visibility("default")))
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The version of this header. kovra_getVersion gives that of the library the
 * process has loaded; a host built against 1.x runs with any 1.y, y >= x.
 */
#define KOVRA_VERSION_MAJOR 1
#define KOVRA_VERSION_MINOR 0
#define KOVRA_VERSION_PATCH 0

/* The code of a failure of the socket layer with Winsock error number n. */
#define KOVRA_SOCKET_CODE_BIT 0x8000
#define KOVRA_WINSOCK_CODE(n) (KOVRA_SOCKET_CODE_BIT | (n))

/*
 * Results and stored codes. The comment after each is the text that
 * kovra_getLastError gives for it (before any " winerror ..." that follows).
 * Codes marked "not recorded" have a text but this library never stores them.
 */
typedef enum kovra_Code {
    KOVRA_NO_STREAMER = -1,             /* not stored: no kovra_connect yet */
    KOVRA_BAD_REQUEST = -2,             /* not stored: kovra_getData asked for more values than
                                          the frame has, or a null pointer or event */
    KOVRA_NO_ERROR = 0,                 /* "No Error" */
    KOVRA_NO_COMMAND_SOCKET = 1,        /* "Could not connect to command socket": reboot
                                          without a connection */
    KOVRA_NO_DATA_SOCKET = 2,           /* "Could not connect to data socket": no greeting
                                          within 10 s */
    KOVRA_REPLY_TIMEOUT = 3,            /* "Timed out waiting for OK" */
    KOVRA_INSTRUMENT_ERROR = 4,         /* "An error occured on the spectrometer": it replied
                                          "ERROR" */
    KOVRA_SOCKET_FAILED = 5,            /* "Could not connect to a socket"; not recorded */
    KOVRA_CONNECT_EXCEPTION = 6,        /* "An exception occured while connecting to a network
                                          socket"; not recorded */
    KOVRA_CALSCAN_FAILED = 7,           /* "Calscan failed"; not recorded */
    KOVRA_NO_SCAN_THREAD = 8,           /* "Could not start scan thread": kovra_start could
                                          create no worker thread */
    KOVRA_NO_DATA_AVAILABLE = 9,        /* "No Data Available": kovra_getData only, not stored */
    KOVRA_SCAN_THREAD_NOT_RUNNING = 10, /* "scan thread is not running"; not recorded */
    KOVRA_DEADMAN_TIMEOUT = 11,         /* "Deadman Timeout": no data for 20 s in a run */
    KOVRA_SCAN_TIMEOUT = 12,            /* "Scan timeout"; not recorded */
    KOVRA_NOT_ENOUGH_DATA = 13,         /* "Not enough data was delivered"; not recorded */
    KOVRA_SOCKET_READ_ERROR = 14,       /* "Socket read error"; not recorded */
    /* 15 is not used. */
    KOVRA_WRONG_FIRMWARE = 16,        /* the greeting did not contain "ready"; no text of
                                          its own ("unkown KovraTCP error 16") */
    KOVRA_ACQUISITION_RUNNING = 17,   /* "An acquisition is running"; not stored beside a
                                          failed run that is still ending, whose code stays */
    KOVRA_DATA_FILE_NOT_WRITTEN = 18, /* "Could not write the data file": an interferogram of
                                          the run could not be saved (the file did not open,
                                          the disk is full, the file reached 2^31 - 1 bytes,
                                          the frame size changed); stored at the first, the
                                          run goes on and hands every one to the host */
    KOVRA_INSTRUMENT_IN_USE = 22,     /* "The instrument is open already": not stored; an
                                          open instrument, the default one included, has
                                          the address given to kovra_openInstrument (or to
                                          the first kovra_connect) */
    /* 19 to 21 are the spectrum codes of kovraSpectrum.h, returned and never stored. */

    /* Socket-layer statuses 0, -1 ... -16, as stored: 0x8000 | |status|. */
    KOVRA_WIL_CANNOT_COMPLY = 0x8000, /* "WIL_CANNOT_COMPLY Cannot comply" */
    KOVRA_WIL_EOF = 0x8001,           /* "WIL_EOF Socket has been closed.": the connection
                                          was closed, or a send or read failed */
    KOVRA_WIL_ALREADY_IN_USE = 0x8002,
    KOVRA_WIL_NOT_IN_USE = 0x8003,
    KOVRA_WIL_IS_BLOCKING = 0x8004,
    KOVRA_WIL_BAD_STATUS_FLAG = 0x8005,
    KOVRA_WIL_BAD_DOTTED = 0x8006, /* "WIL_BAD_DOTTED Bad dotted decimal address.": the
                                          address is not a usable "a.b.c.d[:port]" */
    KOVRA_WIL_INVALID_SOCKET = 0x8007,
    KOVRA_WIL_TIMED_OUT = 0x8008, /* "WIL_TIMED_OUT Socket timed out." */
    KOVRA_WIL_NO_SOCK_ADDR = 0x8009,
    KOVRA_WIL_NO_PROTOCOL = 0x800A,
    KOVRA_WIL_NO_SERVICE = 0x800B,
    KOVRA_WIL_NO_HOST = 0x800C,
    KOVRA_WIL_NO_IP_ADDR = 0x800F,
    KOVRA_WIL_AWAITING = 0x8010,

    /* Two system errors a host meets most, as stored ("winerror N ..."). */
    KOVRA_CONNECTION_REFUSED = 0x8000 + 10061,  /* 42829: nothing listens at the address */
    KOVRA_CONNECTION_TIMED_OUT = 0x8000 + 10060 /* 42828: no answer to the connect or a send */
} kovra_Code;

/*
 * The version of the loaded library (an extension of this library), so a host
 * can log which one it runs with. Each pointer may be null. Returns 0.
 */
KOVRA_API int kovra_getVersion(int* major, int* minor, int* patch);

/*
 * Connects to the instrument (within 10 s) and checks its greeting ("ready"
 * within 10 s more).
 *
 * address: "a.b.c.d", or "a.b.c.d:port" (an extension of this library; the port
 * is 443 without one). The first call creates the streamer for this address; a
 * later call, whatever its argument, connects the existing streamer to the
 * address it was created with. An address longer than 63 characters, a host
 * part that is not four numbers of 0 to 255 joined by dots (a name such as
 * "localhost", a blank, a leading zero), or a port that is empty, 0, above
 * 65535 or not digits, is refused with 32774 and creates nothing, so a later
 * call can still give the right one.
 *
 * Returns 0 when connected (also when it already was, or a running acquisition
 * holds the connection), the stored error code otherwise (2, 16, or 0x8000 |
 * Winsock error such as 42829 when refused and 42828 when nothing answered
 * within 10 s, as from an instrument that is switched off), 42772 (0x8000 +
 * 10004, an interrupted call) when a kovra_stop on another thread ended the
 * wait, 17 while an acquisition runs that holds no connection (one still
 * connecting, or one that kovra_stop stopped waiting for: once it has ended,
 * kovra_connect connects afresh), or -1 when the streamer could not be
 * allocated. Blocks for up to 20 s (the connect, then the greeting).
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
 * without "OK", 3 for neither, 17 while an acquisition runs (nothing is sent),
 * or the socket-layer code of a failed send (32769 when not connected), or
 * 42772 when a kovra_stop on another thread ended the wait (the stop then
 * closes the connection); with every result but -1 the reply is made empty
 * first. Blocks for up to 5 s.
 */
KOVRA_API int kovra_sendCommand(const char* command, char* reply, int replySize);

/*
 * Writes one line describing code (0: the stored last error) into text, cut to
 * textSize - 1 characters and terminated; a null text or a textSize below 1
 * receives nothing. Returns -1 without a streamer (text made empty), else 0.
 */
KOVRA_API int kovra_getLastError(int code, char* text, int textSize);

/*
 * Runs a calibration scan on the calling thread: one interferogram of points
 * points ("start 1 points gain 0"), whose largest magnitude among the first
 * points values (the forward half) is the zero-path-difference index, written
 * to zpd; skip receives zpd - 256 (0 when zpd is 256 or less), which kovra_start
 * takes as its skip. Connects first when not connected (within 10 s, and 10 s
 * for the greeting). Blocks until the interferogram has arrived or the run
 * failed (at most about 20 s without data). A kovra_stop on another thread
 * during the scan ends it after its one interferogram and leaves it its
 * connection: closing a socket under the scan's reads would hand its
 * descriptor to whatever the process opens next. The connection then stays
 * open after kovra_stop; kovra_disconnect closes it once the scan is over.
 *
 * The calibration's points need not be the run's: skip counts points from the
 * start of the scan whatever the run's length, so the calibration only needs
 * enough points for the centre burst to lie in its forward half (the console
 * tool takes the run's points, at least 4096). gain is the instrument's gain
 * code, 0 to 3 (passed on unchecked); calibrate with the gain of the run.
 * Returns -1 without a streamer, 17 while an acquisition runs, the stored error
 * code of a failed scan (skip and zpd are then not written), else 0.
 */
KOVRA_API int kovra_calibrationScan(int points, int gain, int* skip, int* zpd);

/*
 * Starts a background acquisition on the library's worker thread and returns
 * at once. Each interferogram is "start scans points gain skip" on the
 * instrument: points per half (each interferogram has 2 x points values,
 * forward half first), scans coadded into it, the gain code 0 to 3 (passed on
 * unchecked) and skip from kovra_calibrationScan. files counts interferograms,
 * not scans: the run ends after that many (0: until kovra_stop or an error).
 * scans below 1 count as 1.
 *
 * Events (each may be null; the library only sets them, never resets them):
 * scanCompleteEvent per batch of scan notifiers, coaddCompleteEvent per new
 * interferogram (fetch it with kovra_getData), filesCompleteEvent when files
 * interferograms are done, errorEvent when the run ends on an error or cannot
 * begin (the instrument cannot be reached: kovra_start has already returned 0,
 * the code is in kovra_getLastError). On POSIX an event is one made by
 * kovra_createEvent; on Windows an event HANDLE.
 *
 * fileName: an SPC multifile that receives every interferogram as a subfile;
 * null or empty for none; a longer name is cut to 520 characters. On POSIX the
 * wide name is converted to UTF-8 for the system, whatever the C locale. The
 * file is written while the run goes on and is complete (every subfile, and
 * their count in the header) once the run has ended: after its files event,
 * after its error event, or once kovra_stop has returned. Its header counts
 * each subfile as soon as the subfile is on disk, so a file left behind by a
 * host that was killed reads up to its last whole subfile. A run that ends
 * before its first subfile is on disk leaves no file (nor an earlier file of
 * that name: the run began a new one in its place when it started). Every
 * subfile has the first one's point count: an interferogram of another size is
 * not written. An interferogram that the file does not get (the file did not open,
 * the disk is full, the file has reached 2^31 - 1 bytes, another size) is
 * still handed to the host; the first of the run stores code 18, "Could not
 * write the data file", and the run goes on.
 *
 * Returns -1 without a streamer, 17 while an acquisition runs (a run that has
 * set its files or error event is awaited for up to 5 s first, so a host may
 * restart on those events; a refusal then leaves the stored code of a run that
 * failed as it was), 8 when no worker thread could be started, else 0.
 */
KOVRA_API int kovra_start(int scans, int points, int gain, int skip, int files, void* scanCompleteEvent,
                          void* coaddCompleteEvent, void* filesCompleteEvent, void* errorEvent,
                          const wchar_t* fileName);

/*
 * Stops a background acquisition (it sends "stop" and closes its file) and
 * closes the connection, also when no acquisition runs: kovra_stop disconnects;
 * the next acquisition or kovra_connect reconnects to the same address.
 * Waits up to 5 s for the worker; one that has not ended then loses its
 * connection and ends by itself. After kovra_stop has returned no event of the
 * stopped run is set any more. A call of another host thread that waits (a
 * kovra_connect, a command awaiting its reply, a kovra_start awaiting an
 * ending run) does not hold it up: that wait ends at once (42772 for connect
 * and command), and then kovra_stop closes the connection. During a
 * calibration scan the connection stays with the scan (see
 * kovra_calibrationScan). Returns -1 without a streamer, else 0.
 */
KOVRA_API int kovra_stop(void);

/*
 * Copies the first points values of the newest interferogram into buffer, its
 * number within its run (0, 1, 2, ...) into number and the instrument's
 * timestamp into timestamp: milliseconds of the instrument's own clock, an
 * unsigned 32-bit count stored in an int (print it with %u); null number or
 * timestamp are skipped.
 *
 * Here points counts values, not the run's points: a run started with points p
 * hands out 2 x p values per interferogram, forward half first, so pass 2 * p
 * and a buffer of that many doubles to get it whole (p for the forward half).
 * Returns -1 without a streamer; -2 when points exceeds the current frame's
 * values (or buffer is null) and nothing is touched; 9 when no interferogram
 * with that many values is ready (buffer is then zero-filled); else 0.
 * Never blocks for longer than one copy; may be called from any thread.
 */
KOVRA_API int kovra_getData(double* buffer, unsigned int points, int* number, int* timestamp);

/*
 * ---------------------------------------------------------------------------
 * The spectrometer_ family: a device-neutral interface for hosts that drive
 * several kinds of spectrometer through the same calls. It keeps acquisition
 * settings between calls in one block for the process and maps its calls onto
 * the kovra_ functions above; its results are theirs (-1: no streamer yet, that
 * is, no spectrometer_open so far). Unless a function says otherwise it returns
 * at once. A getter given a null pointer writes nothing and returns 0.
 *
 * Initial settings: scans 16, files 1, gain 1, points 16384, scan direction 3,
 * skip points 0, no events, no address. Setters check nothing and store every
 * value as given; the settings live for the process and are never reset.
 * ---------------------------------------------------------------------------
 */

/*
 * Connects (kovra_connect) to the address of spectrometer_setIPAddress. The
 * first open creates the streamer with the address of that moment; later opens
 * reconnect to that same address until spectrometer_reset. device is only
 * logged. Returns the result of kovra_connect (an error code when no usable
 * address was set). Blocks for up to 10 s.
 */
KOVRA_API int spectrometer_open(int device);

/*
 * Stops any acquisition (kovra_stop) and closes the connection
 * (kovra_disconnect); the streamer and its address stay. Always returns 0.
 * Blocks for up to about 5 s (the end of a running acquisition).
 */
KOVRA_API int spectrometer_close(void);

/* Does nothing but log. Returns 0. */
KOVRA_API int spectrometer_initialize(void);

/*
 * Reboots the instrument and deletes the streamer (kovra_reboot), so the next
 * spectrometer_open takes the address set by then. device is ignored. Returns
 * -1 without a streamer, 1 when not connected, 17 while an acquisition runs, a
 * socket-layer code of a failed send, else 0. Does not wait for a reply.
 */
KOVRA_API int spectrometer_reset(int device);

/*
 * Stores the instrument's address ("a.b.c.d" or "a.b.c.d:port") for
 * spectrometer_open; it takes effect at the first open or the first after
 * spectrometer_reset. A null address or one longer than 63 characters is
 * refused with 32774 and nothing is stored; else 0.
 */
KOVRA_API int spectrometer_setIPAddress(const char* address);

/* Scans coadded into each interferogram of spectrometer_startCoadd. 0. */
KOVRA_API int spectrometer_setScans(int scans);
KOVRA_API int spectrometer_getScans(int* scans);

/* Interferograms after which spectrometer_startCoadd's run ends (0: none). 0. */
KOVRA_API int spectrometer_setFiles(int files);
KOVRA_API int spectrometer_getFiles(int* files);

/* Instrument gain for the calibration scan and spectrometer_startCoadd. 0. */
KOVRA_API int spectrometer_setGain(int gain);
KOVRA_API int spectrometer_getGain(int* gain);

/* Points of the "start" command. 0. */
KOVRA_API int spectrometer_setPoints(int points);

/*
 * The points of one interferogram: the points setting times 2 when the scan
 * direction is 3 (both directions), else the points setting. 0.
 */
KOVRA_API int spectrometer_getPoints(int* points);

/* Scan direction; used only by spectrometer_getPoints, no getter. 0. */
KOVRA_API int spectrometer_setScanDirection(int direction);

/*
 * Leading points to skip in spectrometer_startCoadd; a successful
 * spectrometer_calibrationScan stores its own. 0.
 */
KOVRA_API int spectrometer_setSkipPoints(int skipPoints);
KOVRA_API int spectrometer_getSkipPoints(int* skipPoints);

/*
 * The streamer's pause before each further interferogram (kovra_setScanDelay).
 * Needs the streamer: -1 before the first spectrometer_open, else 0.
 */
KOVRA_API int spectrometer_setScanDelay(int milliseconds);

/*
 * The four events that spectrometer_startCoadd hands to kovra_start (see
 * there): per batch of scan notifiers, per interferogram, when files
 * interferograms are done, when the run ends on an error. Null for none. 0.
 */
KOVRA_API int spectrometer_setScanCompleteEventHandle(void* event);
KOVRA_API int spectrometer_setCoaddCompleteEventHandle(void* event);
KOVRA_API int spectrometer_setFilesCompleteEventHandle(void* event);
KOVRA_API int spectrometer_setErrorEventHandle(void* event);

/*
 * A calibration scan (kovra_calibrationScan) with the points setting, at least
 * 4096, and the gain; on success its skip count becomes the skip points
 * setting, on failure the setting stays. Returns the result of
 * kovra_calibrationScan. Blocks until the interferogram has arrived or the
 * scan failed.
 */
KOVRA_API int spectrometer_calibrationScan(void);

/*
 * Starts a background acquisition (kovra_start) with the scans, points, gain,
 * skip points, files and the four events of the settings and no data file.
 * The values are copied: setters called during the run affect the next start.
 * mode is ignored. Returns the result of kovra_start; returns at once.
 */
KOVRA_API int spectrometer_startCoadd(int mode);

/* kovra_stop: -1 without a streamer, else 0. Blocks for up to about 5 s. */
KOVRA_API int spectrometer_stop(void);

/*
 * Copies the first count values of the newest interferogram into data
 * (kovra_getData) and its instrument timestamp, an unsigned 32-bit count, into
 * timestamp (null: skipped). When no interferogram is copied the timestamp is
 * left as it was. Returns the result of kovra_getData; a negative count asks
 * for more values than any interferogram has: -2 (-1 without a streamer), and
 * data is not touched.
 */
KOVRA_API int spectrometer_getData(double* data, int count, double* timestamp);

/* Scans reported so far for the interferogram in progress (0 without a streamer). 0. */
KOVRA_API int spectrometer_getScanProgress(int* scans);

/*
 * Reads the fiber inputs i = 1..16 whose select[i - 1] is not 0, in rising
 * order, with "input i\r\n" each, and packs the low 12 bits of each reading
 * into values: odd inputs into bits 0..11, even inputs into bits 16..27 of
 * word (i - 1) / 2; words 8..15 stay 0. values is zeroed first. Each reply is
 * read as "%u" reads it: leading white space (line ends too) is skipped, a sign
 * is taken ("-5" reads as 4294967291); a reply that does not begin with a
 * decimal number, or one beyond 32 bits, adds nothing. Returns 0, or at once the
 * result of the first command that fails (-1 without a streamer, 3, 4, a
 * socket-layer code, 17 during an acquisition); inputs read before keep their
 * bits. With no input selected (or select null) nothing is sent and the result
 * is 0; with values null nothing is sent either. Blocks up to 5 s per input.
 */
KOVRA_API int spectrometer_readFiber(const unsigned short select[16], unsigned int values[16]);

/*
 * Sends "valves a b c\r\n" with the three numbers and waits for "OK". Returns
 * the result of kovra_sendCommand; a null valves is a bad argument: -2, a log
 * line, nothing sent and nothing stored. Blocks for up to 5 s.
 */
KOVRA_API int spectrometer_writeFiber(const int valves[3]);

/*
 * Sends "savesafe first a b c\r\n" and waits for "OK". Returns the result of
 * kovra_sendCommand; a null valves is a bad argument: -2, a log line, nothing
 * sent and nothing stored. Blocks for up to 5 s.
 */
KOVRA_API int spectrometer_safeValves(int first, const int valves[3]);

/*
 * kovra_getLastError: the text of code (0: of the stored last error) into
 * text, cut to size - 1 characters. Returns 0, or -1 with an empty text
 * without a streamer.
 */
KOVRA_API int spectrometer_getLastError(int code, char* text, int size);

/* The stored last error code; 0 without a streamer. */
KOVRA_API int spectrometer_getLastErrorCode(void);

/*
 * Fixed answers and members with nothing behind them on this instrument; none
 * talks to it, each returns 0 at once: getCapabilities writes 6, getStatus and
 * getFileProgress write 0; getTimestamp and getResolution write nothing;
 * setResolution, execute, writeAux (sends nothing) and version do nothing.
 */
KOVRA_API int spectrometer_getCapabilities(int* capabilities);
KOVRA_API int spectrometer_getStatus(int* status);
KOVRA_API int spectrometer_getFileProgress(int* files);
KOVRA_API int spectrometer_getTimestamp(void* timestamp);
KOVRA_API int spectrometer_getResolution(void* resolution);
KOVRA_API int spectrometer_setResolution(int first, int second);
KOVRA_API int spectrometer_execute(int operation);
KOVRA_API int spectrometer_writeAux(int channel, int value);
KOVRA_API int spectrometer_version(void);

/*
 * Log routing (an extension of this library). Every diagnostic line goes to
 * callback: line is one zero-terminated UTF-8 line with its line feed; context
 * is the pointer given here, passed back unchanged on every call (it stands for
 * the host's own listener, not for an instrument). While more than one
 * instrument is open (the default one counts once kovra_connect gave it an
 * address), each line about one of them begins with its address in brackets,
 * "[127.0.0.1:5001] "; with one, no line carries it. A null callback turns it
 * off; once this function returns, the previous callback is neither running nor
 * called again.
 *
 * The callback may run on any thread, the library's worker thread included,
 * and several at once; it must not call this library and must not throw (a
 * C++ exception is caught and the line dropped). A callback may end its
 * thread (pthread_exit, or a pthread_cancel that reaches it): the thread ends
 * without aborting the host, a run whose worker ends so closes its connection
 * and file and sets no event (kovra_stop and the next kovra_start work as
 * usual), and that thread's later lines are not handed to the callback. Without a callback, lines go to the channel
 * named by the environment variable KOVRA_LOG ("stderr" or "syslog"), and with
 * neither nothing is formatted. On standard error a broken pipe raises no
 * SIGPIPE, and the library's worker thread drops a line that a full one does
 * not take at once rather than wait for it.
 */
typedef void (*kovra_LogCallback)(void* context, const char* line);
KOVRA_API void kovra_setLogCallback(kovra_LogCallback callback, void* context);

/*
 * Instruments by handle (an extension of this library), for a host that runs
 * more than one instrument. Each instrument has everything of its own: its
 * connection, its run and worker thread, its two result slots, its data file
 * and its last error; two of them run at the same time and share nothing. Each
 * function returns what its handle-less twin returns (kovra_instrumentStart as
 * kovra_start, and so on), codes included, and -2 for a null handle; what the
 * twin's comment above says of the streamer holds for the handle's instrument.
 * Calls on one handle may come from any host thread, as those of the
 * handle-less functions may. A handle must not be used once it was closed.
 */
typedef struct kovra_Instrument kovra_Instrument;

/*
 * Checks and stores address (the forms of kovra_connect) in a new instrument and
 * connects nothing. Returns 0 with *instrument set; -2 for a null argument;
 * 32774 for an address that is not one; 22 (KOVRA_INSTRUMENT_IN_USE) when an
 * open instrument, the default one included, has that address (the same host
 * and port: "a.b.c.d" is "a.b.c.d:443"); -1 without memory. Nothing is stored.
 */
KOVRA_API int kovra_openInstrument(const char* address, kovra_Instrument** instrument);

/*
 * Stops a run, disconnects, waits for the worker (at most as long as
 * kovra_stop does) and frees everything; its address may be opened again. Null
 * does nothing. An instrument whose worker has not ended by then is left to it
 * (its memory is not freed), never taken from under it.
 */
KOVRA_API void kovra_closeInstrument(kovra_Instrument* instrument);

KOVRA_API int kovra_instrumentConnect(kovra_Instrument* instrument);
KOVRA_API int kovra_instrumentDisconnect(kovra_Instrument* instrument);
KOVRA_API int kovra_instrumentSendCommand(kovra_Instrument* instrument, const char* command, char* reply,
                                          int replySize);
KOVRA_API int kovra_instrumentCalibrationScan(kovra_Instrument* instrument, int points, int gain, int* skip, int* zpd);
KOVRA_API int kovra_instrumentStart(kovra_Instrument* instrument, int scans, int points, int gain, int skip, int files,
                                    void* scanCompleteEvent, void* coaddCompleteEvent, void* filesCompleteEvent,
                                    void* errorEvent, const wchar_t* fileName);
KOVRA_API int kovra_instrumentStop(kovra_Instrument* instrument);
KOVRA_API int kovra_instrumentGetData(kovra_Instrument* instrument, double* buffer, unsigned int points, int* number,
                                      int* timestamp);
KOVRA_API int kovra_instrumentGetLastErrorCode(kovra_Instrument* instrument);
/* The line of kovra_getLastError for code (0: this instrument's stored one),
 * with this instrument's system error behind an own code. */
KOVRA_API int kovra_instrumentGetLastError(kovra_Instrument* instrument, int code, char* text, int textSize);

/*
 * Host events (an extension of this library, for POSIX hosts). An event is an
 * opaque handle; null means none. It behaves as a Windows manual-reset event: once
 * set it stays set, and every waiter sees it, until it is reset. Hand such
 * events to kovra_start. Every function may be called from any thread. A handle
 * must come from kovra_createEvent and not have been destroyed. On Windows an
 * event is a manual-reset event HANDLE: kovra_createEvent makes one (close it
 * with kovra_destroyEvent or CloseHandle), and the other functions also take the
 * host's own event HANDLEs.
 */

/*
 * Creates an event, not set. Returns null when none can be made (no file
 * descriptor or memory left).
 */
KOVRA_API void* kovra_createEvent(void);

/*
 * Sets the event; setting a set event changes nothing. Returns 0, or -2 for a
 * null event.
 */
KOVRA_API int kovra_setEvent(void* event);

/*
 * Resets the event; resetting one that is not set changes nothing. Returns 0,
 * or -2 for a null event.
 */
KOVRA_API int kovra_resetEvent(void* event);

/*
 * Waits until the event is set, for at most timeoutMs milliseconds; a negative
 * timeoutMs waits without limit, 0 only looks. The wait does not reset it.
 * Returns 0 once it is set, -1 on time-out, -2 for a null event.
 */
KOVRA_API int kovra_waitForEvent(void* event, int timeoutMs);

/*
 * Waits until any of count events is set, for at most timeoutMs milliseconds
 * (negative: without limit). Returns the index of the lowest-numbered event that
 * is set, -1 on time-out, or -2 when events or one of its first count elements is
 * null or count is below 1 or above 64.
 */
KOVRA_API int kovra_waitForEvents(void* const* events, int count, int timeoutMs);

/*
 * A file descriptor that polls readable exactly while the event is set, for a
 * host's own poll or epoll loop. It belongs to the event: do not read, write or
 * close it. Returns -1 for a null event or where the platform has none.
 */
KOVRA_API int kovra_getEventFd(void* event);

/*
 * Destroys the event; null does nothing. It must not be in use any more: not
 * waited on, and not handed to a run that may still set it (after kovra_stop
 * has returned, or after the run's files or error event, it is not).
 */
KOVRA_API void kovra_destroyEvent(void* event);

#ifdef __cplusplus
}
#endif

#endif /* KOVRA_DATA_STREAMER_H */
