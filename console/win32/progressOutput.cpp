#include "progressOutput.h"

#include <windows.h>

namespace kovraconsole {

bool standardOutputIsTerminal() {
    // A console handle has a console mode; a pipe, a file or NUL has none.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace kovraconsole
