// Keys from the console through the runtime's _kbhit and _getch. When standard
// input is no console (a pipe or a file), its bytes are the keys and its end
// reads as ESC, as on POSIX.
#include "consoleKeys.h"

#include <conio.h>
#include <windows.h>

namespace kovraconsole {

namespace {

bool standardInputIsConsole() {
    static const bool console = [] {
        DWORD mode = 0;
        return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
    }();
    return console;
}

bool endOfInput = false;

// What a pipe holds right now; -1 once it has ended or cannot be read.
long bytesWaitingInPipe() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD available = 0;
    if (PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) return static_cast<long>(available);
    // Not a pipe (a file): a read returns at once.
    return GetFileType(input) == FILE_TYPE_DISK ? 1 : -1;
}

int readInputByte() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    unsigned char byte = 0;
    DWORD got = 0;
    if (!ReadFile(input, &byte, 1, &got, nullptr) || got != 1) return -1;
    return byte;
}

}  // namespace

bool keyWaiting() {
    if (standardInputIsConsole()) return _kbhit() != 0;
    return endOfInput || bytesWaitingInPipe() != 0;
}

int readKey() {
    if (standardInputIsConsole()) return _getch();
    if (endOfInput) return escapeKey;
    const int key = readInputByte();
    if (key < 0) {
        endOfInput = true;
        return escapeKey;
    }
    return key;
}

}  // namespace kovraconsole
