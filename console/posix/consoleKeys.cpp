// Keys from standard input: a terminal in key mode, or the bytes of a pipe or
// file, whose end reads as ESC.
#include "consoleKeys.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "posix/terminalKeyMode.h"

namespace kovraconsole {

namespace {

// A terminal sends a cursor or function key as ESC and a few more bytes at
// once; the rest of such a sequence follows within this time, a lone ESC does
// not.
constexpr int escapeSequenceMs = 30;
constexpr int longestSequenceTail = 8;  // ESC [ 1 5 ; 5 ~ and its kind
// What such a key reads as: any key that is not ESC.
constexpr int extendedKey = 0xE0;

bool endOfInput = false;

bool readableWithin(int timeoutMs) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&input, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    // POLLHUP, POLLERR and POLLNVAL count too: the read that follows ends the input.
    return ready != 0;
}

// One byte; -1 at the end of the input or when it cannot be read any more.
int readByte() {
    unsigned char byte = 0;
    ssize_t got;
    do {
        got = ::read(STDIN_FILENO, &byte, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 ? byte : -1;
}

// Only what has already arrived: a held key that repeats is read as keys.
void dropRestOfSequence() {
    for (int dropped = 0; dropped < longestSequenceTail && readableWithin(0); ++dropped) {
        if (readByte() < 0) {
            endOfInput = true;
            return;
        }
    }
}

}  // namespace

bool keyWaiting() {
    posix::enterTerminalKeyMode();
    return endOfInput || readableWithin(0);
}

int readKey() {
    const bool terminal = posix::enterTerminalKeyMode();
    if (endOfInput) return escapeKey;
    const int key = readByte();
    if (key < 0) {
        endOfInput = true;
        return escapeKey;
    }
    if (terminal && key == escapeKey && readableWithin(escapeSequenceMs)) {
        dropRestOfSequence();
        return extendedKey;
    }
    return key;
}

}  // namespace kovraconsole
