/*
 * Asks isatty about standard output; any result but 1 means no.
 */
#include "progressOutput.h"

#include <unistd.h>

namespace kovraconsole {

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace kovraconsole
