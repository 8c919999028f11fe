#include "fuzzChecks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostics/log.h"
#include "diagnostics/logLine.h"

namespace kovrafuzz {

namespace {

// A line is the text (a wide line as UTF-8) and its "\n", never more than the
// log's buffer holds.
void checkLine(void*, const char* line) {
    expect(line != nullptr, "a log line");
    const std::size_t length = std::strlen(line);
    expect(length >= 1 && length < kovra::logline::utf8LineBytes, "a log line within the log's bounds");
    expect(line[length - 1] == '\n', "a log line that ends in a line feed");
}

}  // namespace

void expect(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz check failed: expected %s\n", what);
    std::abort();
}

void listenToLog() {
    static const bool listening = [] {
        kovra::setLogCallback(checkLine, nullptr);
        return true;
    }();
    (void)listening;
}

}  // namespace kovrafuzz
