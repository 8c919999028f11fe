/* A minimal host written only against the public header: connect, send a
 * command, calibrate, acquire a few interferograms into an SPC file while
 * fetching each one, and stop.
 *
 *   hostExample ADDRESS [FILE.spc] [--log]
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "kovraDataStreamer.h"

enum { points = 1024, interferograms = 5 };

/* May run on the library's worker thread, several calls at once, and must not call back into the
   library. */
static void printLine(void* context, const char* line) {
    (void)context;
    fputs(line, stdout);
}

/* Code 0 makes the library describe its stored last error, for callers that hold no result of
   their own. */
static int fail(const char* what, int code) {
    char text[256];
    kovra_getLastError(code, text, sizeof text);
    printf("%s failed: %d (%s)\n", what, code, text);
    kovra_stop();
    return 1;
}

int main(int argc, char** argv) {
    const char* address = argc > 1 ? argv[1] : "127.0.0.1:4443";
    const char* file = argc > 2 && strcmp(argv[2], "--log") != 0 ? argv[2] : NULL;
    /* One element more than mbstowcs may fill: a name of 520 characters gets no terminator from
       it, and the zeroed last element supplies one. */
    wchar_t wideFile[521] = L"";
    static double values[2 * points];
    char reply[256];
    void* events[4];
    int result, skip = 0, zpd = 0, fetched = 0, i;

    if (argc > 1 && strcmp(argv[argc - 1], "--log") == 0) kovra_setLogCallback(printLine, NULL);
    if (file != NULL && mbstowcs(wideFile, file, 520) == (size_t)-1) return fail("file name", 0);

    result = kovra_connect(address);
    if (result != 0) return fail("kovra_connect", result);
    printf("connected to %s\n", address);

    result = kovra_sendCommand("valves 1 0 2\r\n", reply, sizeof reply);
    printf("valves 1 0 2: %d, reply %s", result, reply);

    /* skip comes back as zpd - 256, or 0 for a zpd of 256 or less: a zpd of 1000 gives 744. The
       run below takes it unchanged, with the same gain 0. */
    result = kovra_calibrationScan(4096, 0, &skip, &zpd);
    if (result != 0) return fail("kovra_calibrationScan", result);
    printf("calibration: zpd %d, skip %d\n", zpd, skip);

    for (i = 0; i < 4; ++i) events[i] = kovra_createEvent(); /* scan, coadd, files, error */
    result = kovra_start(1, points, 0, skip, interferograms, events[0], events[1], events[2], events[3],
                         file != NULL ? wideFile : NULL);
    if (result != 0) return fail("kovra_start", result);

    for (;;) {
        /* The lowest index that is set wins, so when the last interferogram and the files event
           are both set, the interferogram is fetched before the loop ends. */
        void* wanted[3] = {events[1], events[2], events[3]}; /* coadd, files, error */
        int which = kovra_waitForEvents(wanted, 3, 30000);
        if (which == 0) {
            int number = 0, timestamp = 0;
            kovra_resetEvent(events[1]); /* before the fetch, so no new one is missed */
            /* Asks for both halves, 2 x 1024 = 2048 values. Only the newest interferogram can be
               had, so fetched may end below 5 when this loop falls behind. */
            if (kovra_getData(values, 2 * points, &number, &timestamp) == 0) {
                ++fetched;
                printf("interferogram %d, timestamp %u, first value %g\n", number, (unsigned)timestamp, values[0]);
            }
            continue;
        }
        if (which == 1) break;
        return fail(which == 2 ? "the acquisition" : "waiting", 0);
    }
    /* Must come before the events are destroyed: once it has returned, the run sets none of them. */
    kovra_stop();
    for (i = 0; i < 4; ++i) kovra_destroyEvent(events[i]);
    printf("fetched %d interferograms%s%s\n", fetched, file != NULL ? ", saved in " : "", file != NULL ? file : "");
    return 0;
}
