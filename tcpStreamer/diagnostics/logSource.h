#pragma once
// Which instrument a log line is about. With more than one instrument open in
// the process, every line that a thread logs while it acts for one of them
// begins with that instrument's address in brackets ("[127.0.0.1:5001] "); with
// one, no line carries it, so a host of the original interface reads the lines
// it always read.
#include <atomic>
#include <cstddef>

namespace kovra::logsource {

// Marks the calling thread as acting for the instrument whose label (its
// address text, or null while it has none) label points to, until the end of
// the scope; the mark before it comes back then.
class Scope {
public:
    explicit Scope(const std::atomic<const char*>* label);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    const std::atomic<const char*>* previous_;
};

// Whether lines carry their instrument's label: set while more than one
// instrument is open.
void showSources(bool shown);
// The label that the calling thread's next line begins with, or null.
const char* current();

// Writes "[label] " of the calling thread's current() into line, at most limit
// characters and a terminator, and returns the characters written: 0 when
// there is no label. The label is ASCII, so each byte is one character.
template <typename Char>
std::size_t writePrefix(Char* line, std::size_t limit) {
    const char* label = current();
    line[0] = Char{0};
    if (label == nullptr) return 0;
    std::size_t used = 0;
    const auto put = [&](char c) {
        if (used < limit) line[used++] = static_cast<Char>(static_cast<unsigned char>(c));
    };
    put('[');
    for (const char* c = label; *c != '\0'; ++c) put(*c);
    put(']');
    put(' ');
    line[used] = Char{0};
    return used;
}

}  // namespace kovra::logsource
