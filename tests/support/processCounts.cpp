/*
 * Counts the entries of directories under /proc/self to tell how many descriptors and threads the
 * process has, and polls the descriptor count until it matches or time runs out.
 */
#include "processCounts.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace kovratest {
namespace {

int entries(const char* directory) {
    std::error_code error;
    int count = 0;
    // The error_code overloads keep a failed open or step from throwing; either one ends the loop
    // and makes the result -1.
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
        ++count;
    return error ? -1 : count;
}

}  // namespace

int openDescriptorCount() {
    // The iterator holds the directory open while it lists it.
    return entries("/proc/self/fd") - 1;
}

int threadCount() { return entries("/proc/self/task"); }

int awaitDescriptorCount(int expected, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int count = openDescriptorCount();
    while (count != expected && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = openDescriptorCount();
    }
    return count;
}

}  // namespace kovratest
