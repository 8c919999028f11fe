#pragma once
// Keyboard input of the console tool, one key at a time and without echo.
//
// When standard input is no terminal (a pipe or a file), its bytes are the
// keys, and the end of the input reads as ESC: a script can drive the tool and
// can never leave it waiting for a key that will not come.

namespace kovraconsole {

constexpr int escapeKey = 27;

// true when readKey() would return at once.
bool keyWaiting();
// The next key; waits for one.
int readKey();

}  // namespace kovraconsole
