#include "terminalKeyMode.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace kovraconsole::posix {

namespace {

// Written before the handlers can run and only read by them afterwards.
termios savedModes{};
std::atomic<bool> modesSaved{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read from signal handlers");

// The signals whose default action ends the process: from the keyboard, from
// other processes, from a closed output pipe, and the faults. SIGTRAP is left
// to debuggers.
constexpr int endingSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                                 SIGABRT, SIGSEGV, SIGBUS, SIGFPE,  SIGILL,  SIGXCPU, SIGXFSZ, SIGSYS};

void restoreSavedModes() {
    if (modesSaved.load()) {
        const int savedErrno = errno;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
        errno = savedErrno;
    }
}

// Async-signal-safe: tcsetattr, sigaction and raise only. The raised signal is
// blocked until the handler returns, then ends the process with its default
// action (and its core dump, where it has one).
extern "C" void restoreAndReraise(int signalNumber) {
    restoreSavedModes();
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signalNumber, &defaultAction, nullptr);
    ::raise(signalNumber);
}

extern "C" void restoreAtExit() { restoreSavedModes(); }

void installRestoringHandlers() {
    for (const int signalNumber : endingSignals) {
        struct sigaction previous {};
        if (::sigaction(signalNumber, nullptr, &previous) != 0) continue;
        if (previous.sa_handler == SIG_IGN) continue;  // a signal the caller chose to ignore stays ignored
        struct sigaction restoring {};
        restoring.sa_handler = restoreAndReraise;
        sigemptyset(&restoring.sa_mask);
        for (const int other : endingSignals) sigaddset(&restoring.sa_mask, other);
        ::sigaction(signalNumber, &restoring, nullptr);
    }
}

bool enterOnce() {
    if (!::isatty(STDIN_FILENO)) return false;
    termios modes{};
    if (::tcgetattr(STDIN_FILENO, &modes) != 0) return false;
    savedModes = modes;
    modesSaved.store(true);
    std::atexit(restoreAtExit);
    installRestoringHandlers();

    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    // TCSANOW keeps what was typed ahead: it is read as keys.
    return ::tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0;
}

}  // namespace

bool enterTerminalKeyMode() {
    static const bool inKeyMode = enterOnce();
    return inKeyMode;
}

}  // namespace kovraconsole::posix
