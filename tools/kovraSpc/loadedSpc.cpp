/*
 * Loads the file's bytes into loaded first and parses them there, since the contents moved in
 * afterwards keep referring to those bytes.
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
    loaded.contents = std::move(*parsed.contents);
    return true;
}

}  // namespace kovraspc
