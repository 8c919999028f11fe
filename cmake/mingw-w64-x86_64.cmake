# Cross-builds the Windows DLL, the console tool and the Windows tests on Linux
# with MinGW-w64 (x86_64), and runs the test programs under Wine:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KOVRA_MINGW_PREFIX x86_64-w64-mingw32)
# The -posix variants: the default ("win32" threads) variant of GCC 12 has no
# std::thread or std::mutex.
set(CMAKE_C_COMPILER ${KOVRA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOVRA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KOVRA_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${KOVRA_MINGW_PREFIX}-objdump CACHE FILEPATH "objdump of the target")

set(CMAKE_FIND_ROOT_PATH /usr/${KOVRA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's runtime (libgcc, libstdc++, winpthreads) goes into every
# binary, so the DLL needs nothing beside it that Windows does not ship.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# ctest (and test discovery) run the Windows programs through Wine.
find_program(KOVRA_WINE NAMES wine wine64)
if(KOVRA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KOVRA_WINE})
endif()
