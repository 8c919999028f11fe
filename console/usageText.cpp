/*
 * Writes the command-line help as fixed text to standard output; the caller adds its own reason
 * for a refusal on standard error.
 */
#include "usageText.h"

#include <cstdio>

namespace kovraconsole {

void printUsage() {
    // The example address is a private-network one: it only shows the form.
    std::printf("Command Line arguments: ipAddress points scans gain filename\n");
    std::printf("Everything is required except filename.\n");
    std::printf("Data will only be saved to disk if a filename is specified.\n");
    std::printf("\tipAddress: the IP Address of the instrument in dotted tuple form: '192.168.1.50'\n");
    // The upper limit and the default repeat maximumPoints and the initialiser in toolArguments.h,
    // so change them together.
    std::printf("\tpoints: from 512 to 32768. Default is 16384\n");
    std::printf("\tscans: number of scans to coadd for each interferogram. Default is 1\n");
    std::printf("\tgain: 0, 1, 2, or 3. Default is 0\n");
    std::printf("\tfilename [optional] : interferograms will be streamed into a .spc-format multifile\n");
}

}  // namespace kovraconsole
