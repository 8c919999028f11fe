#pragma once
// The command-line help the tool prints when it is given too few arguments,
// and the longer help of --help (or -h).

namespace kovraconsole {

void printUsage();
// The usage text, then the address with a port, the keys and the options.
void printHelp();

}  // namespace kovraconsole
