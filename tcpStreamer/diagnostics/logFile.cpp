#include "diagnostics/logFile.h"

#include <atomic>
#include <cstdio>

#include "diagnostics/log.h"
#include "diagnostics/logLine.h"
#include "platform/lockHold.h"
#include "platform/readWriteLock.h"
#include "platform/wideFile.h"

namespace kovra {
namespace {

// The handle is read without the lock for the "anyone listening?" check; the
// lock keeps a stream that a log call is writing from being closed under it.
struct LogFileState {
    platform::ReadWriteLock lock;
    std::atomic<std::FILE*> file{nullptr};
};

// Never destroyed, for the same reason as the callback's lock: a worker may
// log while the process exits.
LogFileState& state() {
    static LogFileState* instance = new LogFileState;
    return *instance;
}

}  // namespace

int setLogFile(const wchar_t* path) {
    LogFileState& s = state();
    platform::ExclusiveHold exclusive(s.lock);
    if (std::FILE* old = s.file.exchange(nullptr)) {
        std::fclose(old);
    }
    if (path == nullptr) {
        return 0;
    }
    std::FILE* opened = platform::openWideFile(path, "at");
    if (opened == nullptr) {
        return -1;
    }
    s.file.store(opened);
    return 0;
}

namespace logfile {

bool isOpen() { return state().file.load(std::memory_order_relaxed) != nullptr; }

void append(const char* utf8Line) {
    LogFileState& s = state();
    platform::SharedHold shared(s.lock);
    std::FILE* file = s.file.load();
    if (file == nullptr) {
        return;
    }
    char prefix[logline::timestampBytes];
    formatLogTimestamp(prefix, sizeof prefix);
    // The line is data: a "%" in it is written as it stands.
    std::fprintf(file, "%s%s", prefix, utf8Line);
}

}  // namespace logfile
}  // namespace kovra
