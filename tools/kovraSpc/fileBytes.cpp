#include "fileBytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#if !defined(_WIN32)
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kovraspc {

namespace {

#if !defined(_WIN32)
// A mapped file that another process shrinks while it is read raises SIGBUS
// at the first page past its new end. The program then says so and ends with
// the status of an unreadable file, instead of dying of the signal.
void fileShrank(int) {
    static const char text[] = "kovraSpc: the file shrank while it was read\n";
    const ssize_t ignored = ::write(STDERR_FILENO, text, sizeof text - 1);
    (void)ignored;
    ::_exit(2);
}
#endif

bool readWhole(const std::string& path, std::size_t size, std::unique_ptr<unsigned char[]>& copy, std::size_t& got,
               std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = std::string("cannot open it: ") + std::strerror(errno);
        return false;
    }
    // Left uninitialised: every byte is read over at once.
    copy = std::make_unique_for_overwrite<unsigned char[]>(size == 0 ? 1 : size);
    got = 0;
    while (got < size) {
        const std::size_t n = std::fread(copy.get() + got, 1, size - got, file);
        if (n == 0) break;
        got += n;
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = std::string("cannot read it: ") + std::strerror(errno);
        return false;
    }
    return true;  // a file that shrank meanwhile is taken as far as it was read
}

}  // namespace

FileBytes::~FileBytes() {
#if !defined(_WIN32)
    if (mapping_ != nullptr) ::munmap(mapping_, size_);
#endif
}

bool FileBytes::load(const std::string& path, std::string& error) {
    std::error_code code;
    const std::uintmax_t size = std::filesystem::file_size(path, code);
    if (code) {
        error = "cannot read it: " + code.message();
        return false;
    }
#if !defined(_WIN32)
    if (size > 0) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = std::string("cannot open it: ") + std::strerror(errno);
            return false;
        }
        struct stat status {};
        void* mapped = MAP_FAILED;
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
            mapped = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (mapped != MAP_FAILED) {
            std::signal(SIGBUS, fileShrank);
            mapping_ = mapped;
            data_ = static_cast<const unsigned char*>(mapped);
            size_ = static_cast<std::size_t>(status.st_size);
            return true;
        }
    }
#endif
    // No mapping (another system, or a file that is no regular file): read it.
    if (!readWhole(path, static_cast<std::size_t>(size), copy_, size_, error)) return false;
    data_ = copy_.get();
    return true;
}

}  // namespace kovraspc
