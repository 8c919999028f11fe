#pragma once
// Whether a debugger is attached to this process. The tool skips its prompt
// then, so a debugging session does not stall on a key press.

namespace kovraconsole {

bool debuggerAttached();

}  // namespace kovraconsole
