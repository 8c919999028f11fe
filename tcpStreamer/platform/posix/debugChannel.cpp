#include "platform/debugChannel.h"

#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/quietWrite.h"
#include "platform/text.h"
#include "platform/thread.h"

namespace kovra::platform {
namespace {

enum class Listener { none, standardError, systemLog };

Listener readListener() {
    const char* name = std::getenv("KOVRA_LOG");
    if (name == nullptr) {
        return Listener::none;
    }
    if (std::strcmp(name, "stderr") == 0) {
        return Listener::standardError;
    }
    if (std::strcmp(name, "syslog") == 0) {
        return Listener::systemLog;
    }
    return Listener::none;
}

// Read once, at the first use (thread-safe initialisation of a local static).
Listener listener() {
    static const Listener chosen = readListener();
    return chosen;
}

void writeToStandardError(const char* line) {
    // One write per line keeps lines of different threads apart. A broken
    // standard error raises no signal in the host, and the worker drops a
    // line that a full standard error does not take at once rather than wait.
    posix::writeQuietly(STDERR_FILENO, line, callingThreadIsWorker());
}

}  // namespace

bool debugChannelListening() { return listener() != Listener::none; }

void debugOutput(const char* utf8Line) {
    if (utf8Line == nullptr) {
        return;
    }
    const int saved = errno;
    switch (listener()) {
        case Listener::standardError: writeToStandardError(utf8Line); break;
        case Listener::systemLog:
            // The line is data, never a format; the host's ident and facility stay.
            syslog(LOG_DEBUG, "%s", utf8Line);
            break;
        case Listener::none: break;
    }
    errno = saved;
}

void debugOutputW(const wchar_t* line) {
    if (line == nullptr || listener() == Listener::none) {
        return;
    }
    char utf8[4096];
    wideToUtf8(line, utf8, sizeof utf8);
    debugOutput(utf8);
}

}  // namespace kovra::platform
