/*
 * Brings an SPC file into memory and parses it there. One function hands the reason for a failure
 * back as text; the other wraps it and prints that reason, or each warning of a file that was
 * read.
 */
#include "loadedSpc.h"

namespace kovraspc {

bool loadSpc(const std::string& path, LoadedSpc& loaded, std::string& error) {
    if (!loaded.bytes.load(path, error)) return false;
    kovra::spc::SpcParse parsed = kovra::spc::parseSpc({loaded.bytes.data(), loaded.bytes.size()});
    if (!parsed.contents) {
        error = std::move(parsed.error);
        return false;
    }
    // The bytes are replaced before the parse, so after a refused parse loaded holds new bytes
    // beside its earlier contents.
    loaded.contents = std::move(*parsed.contents);
    return true;
}

bool loadSpcOrSay(const std::string& path, LoadedSpc& loaded, std::FILE* err) {
    std::string error;
    if (!loadSpc(path, loaded, error)) {
        std::fprintf(err, "kovraSpc: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    for (const std::string& warning : loaded.contents.warnings)
        std::fprintf(err, "kovraSpc: %s: warning: %s\n", path.c_str(), warning.c_str());
    return true;
}

}  // namespace kovraspc
