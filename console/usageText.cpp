/*
 * Writes fixed help text to standard output in two lengths, the longer one built on the shorter;
 * nothing is read or returned, so the exit status is left to the caller.
 */
#include "usageText.h"

#include <cstdio>

namespace kovraconsole {

// Each string is itself a printf format, so a literal percent sign added here must be doubled.
void printUsage() {
    // The example address is a private-network one: it only shows the form.
    std::printf("Command Line arguments: ipAddress points scans gain filename\n");
    std::printf("Everything is required except filename.\n");
    std::printf("Data will only be saved to disk if a filename is specified.\n");
    std::printf("\tipAddress: the IP Address of the instrument in dotted tuple form: '192.168.1.50'\n");
    // The limit and defaults repeat maximumPoints and the ToolArguments initialisers by hand;
    // change them together.
    std::printf("\tpoints: from 512 to 32768. Default is 16384\n");
    std::printf("\tscans: number of scans to coadd for each interferogram. Default is 1\n");
    std::printf("\tgain: 0, 1, 2, or 3. Default is 0\n");
    std::printf("\tfilename [optional] : interferograms will be streamed into a .spc-format multifile\n");
}

// Calls printUsage first, so an edit to the argument list reaches both texts.
void printHelp() {
    printUsage();
    std::printf("\n");
    std::printf("ipAddress may name a port as well: 'a.b.c.d:port' (port 443 when none is given)\n");
    std::printf("Keys: after the calibration scan any key starts the data collection and ESC cancels;\n");
    std::printf("during data collection ESC stops it. Other keys are ignored. When standard input is\n");
    std::printf("not a terminal its bytes are the keys and its end counts as ESC.\n");
    std::printf("Exit status: 0 after ESC, 1 for bad arguments or ESC at the prompt, otherwise the\n");
    // Code 42829 (0xA74D) exits as 77 (0x4D); 32768 (0x8000) would give 0, which reads as success,
    // hence 255.
    std::printf("low 8 bits of the library's code (255 when those are 0).\n");
    std::printf("Options: --help, -h this text; --version the tool's and the library's version\n");
}

}  // namespace kovraconsole
