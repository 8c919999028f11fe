#include "platform/libraryPin.h"

#include <dlfcn.h>

#include <mutex>

namespace kovra::platform {
namespace {

// Kept for the life of the process and never closed; with RTLD_NODELETE not
// even a host's final dlclose unmaps the module.
void* pinnedHandle = nullptr;

void pin() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&pinLibraryInMemory), &info) == 0 || info.dli_fname == nullptr) {
        return;
    }
    // RTLD_NOLOAD: only the module that is already mapped is marked, nothing is
    // loaded. For a program that links this code statically the name is the
    // program's own, which cannot be unloaded anyway.
    pinnedHandle = ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NODELETE | RTLD_NOLOAD);
}

}  // namespace

void pinLibraryInMemory() {
    static std::once_flag once;
    std::call_once(once, pin);
}

}  // namespace kovra::platform
