#include "displayLoop.h"

#include <cstdio>

#include "consoleKeys.h"
#include "errorReport.h"
#include "exitStatus.h"
#include "kovraDataStreamer.h"
#include "savedInterferograms.h"
#include "unsavedInterferograms.h"

namespace kovraconsole {

namespace {

constexpr int waitMs = 1000;  // bounds every wait, so ESC is seen within about a second
constexpr int dataCapacity = 65536;
constexpr int coaddIndex = 0;
constexpr int scanIndex = 1;
constexpr int errorIndex = 2;

// 80 backspaces take the cursor back over the previous progress line.
constexpr char backOverProgress[] =
    "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b"
    "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b";
static_assert(sizeof backOverProgress == 81);

void showNewest(const AcquisitionEvents& events, double* data, int points, bool overwriteInPlace) {
    // Reset before the fetch: an interferogram that arrives during it sets the
    // event again and is fetched on the next pass, instead of being lost.
    kovra_resetEvent(events.coaddComplete);
    kovra_resetEvent(events.scanComplete);
    int number = 0;
    int timestamp = 0;
    const unsigned int values = 2u * static_cast<unsigned int>(points);  // both halves
    if (kovra_getData(data, values, &number, &timestamp) != 0) {
        return;  // nothing new was stored: the line keeps showing the last one
    }
    const unsigned int stamp = static_cast<unsigned int>(timestamp);
    if (!overwriteInPlace) {
        std::printf("retrieved interferogram number %06d timestamp %u\n", number, stamp);
        return;
    }
    std::printf("%s", backOverProgress);
    std::printf("retrieved interferogram number %06d timestamp %u", number, stamp);
    std::fflush(stdout);  // no line end: the line would otherwise stay in the buffer
}

// The library stores the code of a failed run; a failure must not read as
// success even if no code was stored.
int failedRunStatus() {
    const int code = spectrometer_getLastErrorCode();
    return code != 0 ? exitStatusForCode(code) : 1;
}

// Once kovra_stop has closed the file: what it lacks, then what it holds.
void reportFile(const UnsavedInterferograms& unsaved, const char* fileName) {
    unsaved.report();
    if (fileName != nullptr) reportSavedInterferograms(fileName);
}

}  // namespace

int showAcquisition(const AcquisitionEvents& events, int points, bool overwriteInPlace, const char* fileName) {
    double data[dataCapacity];  // on the stack, so a fetch allocates nothing
    void* const waitList[] = {events.coaddComplete, events.scanComplete, events.error};
    UnsavedInterferograms unsaved;
    for (;;) {
        switch (kovra_waitForEvents(waitList, 3, waitMs)) {
            case coaddIndex:
                showNewest(events, data, points, overwriteInPlace);
                unsaved.look();
                break;
            case scanIndex: kovra_resetEvent(events.scanComplete); break;
            case errorIndex: {
                kovra_resetEvent(events.error);
                std::printf("Error\n");
                reportErrorText(0);
                const int status = failedRunStatus();
                kovra_stop();  // closes the run's file with its subfile count
                reportFile(unsaved, fileName);
                return status;
            }
            default: break;  // time-out: only the keyboard to look at
        }
        if (keyWaiting() && readKey() == escapeKey) {
            std::printf("\nGot ESCAPE\n");
            kovra_stop();
            unsaved.look();  // the interferograms since the last one shown
            reportFile(unsaved, fileName);
            return 0;
        }
    }
}

}  // namespace kovraconsole
