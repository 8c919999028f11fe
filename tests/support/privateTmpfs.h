#pragma once
// A small tmpfs that only the calling thread, and the threads it starts from
// now on, can see: the thread moves into a mount namespace of its own (whose
// mounts never propagate back to the machine's) and mounts the tmpfs on a new
// temporary directory. Filling it is a full disk that harms nothing else. Needs
// root (CAP_SYS_ADMIN). Unmounted and removed on destruction; the thread stays
// in its private copy of the machine's mounts.
#include <cstddef>
#include <string>

namespace kovratest {

class PrivateTmpfs {
public:
    explicit PrivateTmpfs(std::size_t bytes);
    ~PrivateTmpfs();
    PrivateTmpfs(const PrivateTmpfs&) = delete;
    PrivateTmpfs& operator=(const PrivateTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    const std::string& directory() const { return directory_; }

private:
    std::string directory_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace kovratest
