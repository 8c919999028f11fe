#pragma once
// The command-line help the tool prints when it is given too few arguments.

namespace kovraconsole {

void printUsage();

}  // namespace kovraconsole
