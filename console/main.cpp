// kovraConsole: acquires interferograms from a Kovra FTIR spectrometer and
// shows the newest one until ESC; optionally streams them into an SPC file.
#include <clocale>
#include <cstdio>

#include "acquisitionTool.h"

int main(int argc, char** argv) {
    try {
        // File names convert as the user's terminal writes them.
        std::setlocale(LC_ALL, "");
        // Whole lines reach a pipe as they are written, so a script follows the run.
        std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
        return kovraconsole::runAcquisitionTool(argc, argv);
    } catch (...) {
        std::printf("unhandled exception\n");
        return -1;
    }
}
