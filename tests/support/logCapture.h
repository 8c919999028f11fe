#pragma once
// Collects the library's log lines through the log callback for the lifetime
// of the object, so a test can assert on the exact lines that were written.
#include <mutex>
#include <string>
#include <vector>

namespace kovratest {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line so far, each with its trailing "\n" as the library wrote it.
    std::vector<std::string> lines() const;
    // Lines without their trailing "\n".
    std::vector<std::string> texts() const;
    bool contains(const std::string& text) const;  // a whole line (without "\n") equals text
    bool containsSubstring(const std::string& part) const;
    int count(const std::string& text) const;  // whole lines equal to text
    void clear();

private:
    static void onLine(void* context, const char* line);
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace kovratest
