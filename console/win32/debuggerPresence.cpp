/*
 * Asks Windows whether a user-mode debugger is attached to this process.
 */
#include "debuggerPresence.h"

#include <windows.h>

namespace kovraconsole {

bool debuggerAttached() { return IsDebuggerPresent() != 0; }

}  // namespace kovraconsole
