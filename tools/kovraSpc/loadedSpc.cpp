#include "loadedSpc.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kovraspc {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool loadSpc(const std::string& path, LoadedSpc& loaded, std::string& error) {
    std::error_code code;
    const std::uintmax_t size = std::filesystem::file_size(path, code);
    if (code) {
        error = "cannot read it: " + code.message();
        return false;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = std::string("cannot open it: ") + std::strerror(errno);
        return false;
    }
    // Left uninitialised: every byte is read over at once.
    loaded.bytes = std::make_unique_for_overwrite<unsigned char[]>(size == 0 ? 1 : static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < size) {
        const std::size_t n = std::fread(loaded.bytes.get() + got, 1, static_cast<std::size_t>(size) - got, file.get());
        if (n == 0) break;
        got += n;
    }
    if (std::ferror(file.get())) {
        error = std::string("cannot read it: ") + std::strerror(errno);
        return false;
    }
    // A file that shrank while it was read is parsed as far as it was read.
    loaded.size = got;
    kovra::spc::SpcParse parsed = kovra::spc::parseSpc({loaded.bytes.get(), loaded.size});
    if (!parsed.contents) {
        error = std::move(parsed.error);
        return false;
    }
    loaded.contents = std::move(*parsed.contents);
    return true;
}

}  // namespace kovraspc
