/*
 * Prepares four events and a scratch directory around the base fixture's own set-up, and releases
 * them after each case. SetUp runs the base first and stops at the first event that cannot be
 * made. The wait helpers turn the library's zero result into true.
 */
#include "acquisitionFixture.h"

#include <functional>
#include <unistd.h>

#include "kovraDataStreamer.h"

namespace kovratest {

void AcquisitionFixture::SetUp() {
    StreamerFixture::SetUp();
    for (void*& event : events_) {
        event = kovra_createEvent();
        ASSERT_NE(event, nullptr);
    }
    // One directory per process and case: CTest runs cases side by side.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The name is hashed because a parameterized test's name contains a slash, which would split
    // the path.
    directory = std::filesystem::temp_directory_path() /
                ("kovra-" + std::to_string(::getpid()) + "-" + std::to_string(std::hash<std::string>{}(name)));
    std::filesystem::create_directories(directory);
}

void AcquisitionFixture::TearDown() {
    StreamerFixture::TearDown();  // the run has ended before its events go
    for (void*& event : events_) {
        kovra_destroyEvent(event);
        event = nullptr;
    }
    std::error_code ignored;
    // With an error code the removal does not throw, so a leftover directory cannot fail the case.
    std::filesystem::remove_all(directory, ignored);
}

void AcquisitionFixture::resetEvents() {
    for (void* event : events_) kovra_resetEvent(event);
}

// A timeout of 0 asks for the present state without waiting.
bool AcquisitionFixture::isSet(void* event) { return kovra_waitForEvent(event, 0) == 0; }

bool AcquisitionFixture::waitFor(void* event, int timeoutMs) { return kovra_waitForEvent(event, timeoutMs) == 0; }

std::wstring AcquisitionFixture::wide(const std::filesystem::path& path) {
    const std::string text = path.string();
    return std::wstring(text.begin(), text.end());
}

}  // namespace kovratest
