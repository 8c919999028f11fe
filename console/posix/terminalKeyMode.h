#pragma once
// Key-at-a-time input from the terminal on standard input: no line editing, no
// echo. Signals from the keyboard (Ctrl-C, Ctrl-\) still work.
//
// The terminal's own modes come back on every way out of the process: a normal
// exit and every signal that ends it (the handler restores, then lets the
// signal end the process as it would have). Only SIGKILL cannot be caught.

namespace kovraconsole::posix {

// Enters key mode once; true when standard input is a terminal in key mode.
bool enterTerminalKeyMode();

}  // namespace kovraconsole::posix
