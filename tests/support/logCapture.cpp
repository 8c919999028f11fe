/*
 * Registers itself as the log callback and stores a copy of each line under a mutex, so lines may
 * arrive from other threads while a test reads. The queries work on a snapshot taken by lines, not
 * on the live list.
 */
#include "logCapture.h"

#include <algorithm>

#include "diagnostics/log.h"

namespace kovratest {

// The object's address is the callback's context, so it must stay in place while registered.
LogCapture::LogCapture() { kovra::setLogCallback(&LogCapture::onLine, this); }

LogCapture::~LogCapture() {
    // Once this returns no call of onLine is running, so the object may go.
    kovra::setLogCallback(nullptr, nullptr);
}

void LogCapture::onLine(void* context, const char* line) {
    auto* self = static_cast<LogCapture*>(context);
    std::lock_guard<std::mutex> guard(self->mutex_);
    self->lines_.emplace_back(line);
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return lines_;
}

std::vector<std::string> LogCapture::texts() const {
    // lines takes the lock and releases it again. Holding the mutex here or in the queries built
    // on this would deadlock, as it is not recursive.
    std::vector<std::string> result = lines();
    for (std::string& line : result) {
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
    }
    return result;
}

bool LogCapture::contains(const std::string& text) const { return count(text) > 0; }

bool LogCapture::containsSubstring(const std::string& part) const {
    const std::vector<std::string> all = lines();
    return std::any_of(all.begin(), all.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

int LogCapture::count(const std::string& text) const {
    const std::vector<std::string> all = texts();
    return static_cast<int>(std::count(all.begin(), all.end(), text));
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    lines_.clear();
}

}  // namespace kovratest
