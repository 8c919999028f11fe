#include "fileInPlace.h"

#include <filesystem>
#include <system_error>

namespace kovraspc {

std::string temporaryPathFor(const std::string& path) { return path + ".partial"; }

bool moveIntoPlace(const std::string& temporary, const std::string& path, std::string& error) {
    std::error_code code;
    std::filesystem::rename(temporary, path, code);
    if (code) {
        // Where a rename does not replace a file (some Windows runtimes), the
        // old one goes first.
        std::error_code removed;
        std::filesystem::remove(path, removed);
        code.clear();
        std::filesystem::rename(temporary, path, code);
    }
    if (!code) return true;
    error = "cannot create " + path + ": " + code.message();
    discardTemporary(temporary);
    return false;
}

void discardTemporary(const std::string& temporary) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
}

}  // namespace kovraspc
