#include "acquisitionTool.h"

#include <cstdio>
#include <cstring>

#include "acquisitionEvents.h"
#include "consoleKeys.h"
#include "debuggerPresence.h"
#include "displayLoop.h"
#include "errorReport.h"
#include "exitStatus.h"
#include "kovraDataStreamer.h"
#include "progressOutput.h"
#include "toolArguments.h"
#include "usageText.h"

namespace kovraconsole {

namespace {

constexpr int minimumCalibrationPoints = 4096;

// false when the user pressed ESC at the prompt. With a debugger attached the
// tool goes on without waiting.
bool userWantsToContinue() {
    std::printf("Press a key to continue with data collection, press ESC to cancel now\n");
    std::printf("After data collection begins, press ESC to stop\n");
    std::fflush(stdout);  // seen before the wait, whatever the buffering
    if (debuggerAttached()) return true;
    return readKey() != escapeKey;
}

// The tool's version and that of the library it has loaded, which may be
// another build than the one it was compiled with.
int printVersion() {
    int major = 0;
    int minor = 0;
    int patch = 0;
    kovra_getVersion(&major, &minor, &patch);
    std::printf("kovraConsole %d.%d.%d (library %d.%d.%d)\n", KOVRA_VERSION_MAJOR, KOVRA_VERSION_MINOR,
                KOVRA_VERSION_PATCH, major, minor, patch);
    return 0;
}

}  // namespace

int runAcquisitionTool(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) return printVersion();
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printHelp();
        return 0;
    }
    ToolArguments arguments;
    const int refused = readToolArguments(argc, argv, arguments);
    if (refused != 0) return refused;

    std::printf("Collecting data from Kovra FTIR at IP Address %s\n", arguments.address);
    if (arguments.fileName[0] != L'\0') {
        // printf with %ls: a wide call after narrow output on the same stream fails here.
        std::printf("Data will be saved to %ls\n", arguments.fileName);
    }

    const int connected = kovra_connect(arguments.address);
    if (connected != 0) {
        std::printf("Could not connect to the instrument. Return code= %d\n", connected);
        reportErrorText(connected);
        return exitStatusForCode(connected);
    }

    std::printf("Connected to Kovra...doing calibration scan\n");
    const int calibrationPoints =
        arguments.points <= minimumCalibrationPoints ? minimumCalibrationPoints : arguments.points;
    int skip = 0;
    int zpd = 0;
    const int calibrated = kovra_calibrationScan(calibrationPoints, arguments.gain, &skip, &zpd);
    if (calibrated != 0) {
        std::printf("Error %d while doing a calibration scan\n", calibrated);
        reportErrorText(calibrated);
        return exitStatusForCode(calibrated);
    }
    std::printf("Calibration scan done, raw zpd= %d; skip= %d\n", zpd, skip);

    if (!userWantsToContinue()) return 1;

    AcquisitionEvents events;
    if (!createAcquisitionEvents(events)) return 1;

    constexpr int files = 0;  // no limit: the acquisition runs until ESC
    const int started = kovra_start(arguments.scans, arguments.points, arguments.gain, skip, files, events.scanComplete,
                                    events.coaddComplete, events.filesComplete, events.error, arguments.fileName);
    if (started != 0) {
        std::printf("Error %d while doing a starting data collection\n", started);
        reportErrorText(started);
        return exitStatusForCode(started);
    }
    return showAcquisition(events, arguments.points, standardOutputIsTerminal(), arguments.fileNameText);
}

}  // namespace kovraconsole
