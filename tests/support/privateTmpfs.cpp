#include "privateTmpfs.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace kovratest {

PrivateTmpfs::PrivateTmpfs(std::size_t bytes) {
    // A new mount namespace for this thread only (it takes its own file-system
    // attributes with it); the other threads of the process keep theirs.
    if (::unshare(CLONE_NEWNS) != 0) {
        error_ = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        return;
    }
    // Slave: mounts of the machine still show here, ours never show there.
    if (::mount("none", "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0) {
        error_ = std::string("mount --make-rslave /: ") + std::strerror(errno);
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "kovraTmpfsXXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        error_ = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    directory_ = name.data();
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", directory_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        error_ = std::string("mount tmpfs: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

PrivateTmpfs::~PrivateTmpfs() {
    if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
    if (!directory_.empty()) ::rmdir(directory_.c_str());
}

}  // namespace kovratest
