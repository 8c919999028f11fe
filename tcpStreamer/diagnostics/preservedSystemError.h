#pragma once
// Keeps the caller's last system error across a log call: callers log a failure
// and then read the error number of the call that failed, and the sinks (a
// write, syslog, a file) may change it on the way.
#include "platform/systemError.h"

namespace kovra {

class PreservedSystemError {
public:
    PreservedSystemError() : saved_(platform::lastSystemError()) {}
    ~PreservedSystemError() { platform::setLastSystemError(saved_); }
    PreservedSystemError(const PreservedSystemError&) = delete;
    PreservedSystemError& operator=(const PreservedSystemError&) = delete;

private:
    int saved_;
};

}  // namespace kovra
