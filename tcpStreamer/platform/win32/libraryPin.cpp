#include "platform/libraryPin.h"

#include <windows.h>

#include <mutex>

namespace kovra::platform {
namespace {

void pin() {
    // The module that holds this function: the DLL, or the program itself when
    // the code is linked in statically. PIN keeps it mapped until the process
    // ends, whatever FreeLibrary calls follow.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&pinLibraryInMemory), &module);
}

}  // namespace

void pinLibraryInMemory() {
    static std::once_flag once;
    std::call_once(once, pin);
}

}  // namespace kovra::platform
