// Once the shared library has had a worker thread it stays mapped: a host's
// dlclose must not pull the code from under a worker that may still run.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "instrumentSimulator.h"

namespace {

// The shared library of this build: tests/<program> and tcpStreamer/<library>.
std::string sharedLibraryPath() {
    char self[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return {};
    std::string path(self, static_cast<std::size_t>(length));
    path.erase(path.find_last_of('/'));
    return path + "/../tcpStreamer/libkovraDataStreamer.so";
}

bool isLoaded(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    ::dlclose(handle);
    return true;
}

template <typename Function>
Function entryPoint(void* library, const char* name) {
    return reinterpret_cast<Function>(::dlsym(library, name));
}

TEST(LibraryPinTest, StaysLoadedAfterDlcloseOnceAWorkerWasStarted) {
    const std::string path = sharedLibraryPath();
    ASSERT_EQ(::access(path.c_str(), R_OK), 0) << path << " (build the kovraDataStreamer target)";
    ASSERT_FALSE(isLoaded(path));

    // Without a worker, closing the last handle unloads it: the check below can fail.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    ::dlclose(library);
    ASSERT_FALSE(isLoaded(path));

    kovrasim::InstrumentSimulator simulator;
    ASSERT_TRUE(simulator.start("127.0.0.1", 0));
    library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    const auto connect = entryPoint<int (*)(const char*)>(library, "kovra_connect");
    const auto start =
        entryPoint<int (*)(int, int, int, int, int, void*, void*, void*, void*, const wchar_t*)>(library,
                                                                                                 "kovra_start");
    const auto stop = entryPoint<int (*)()>(library, "kovra_stop");
    ASSERT_NE(connect, nullptr);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(stop, nullptr);
    ASSERT_EQ(connect(simulator.address().c_str()), 0);
    EXPECT_EQ(start(1, 16, 0, 0, 1, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(stop(), 0);
    ::dlclose(library);
    EXPECT_TRUE(isLoaded(path));
    simulator.stop();
}

}  // namespace
