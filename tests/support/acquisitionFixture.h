#pragma once
// A streamer fixture with the four host events of an acquisition (made with
// kovra_createEvent) and a scratch directory for SPC files, both gone after
// each case.
#include <filesystem>
#include <string>

#include "streamerFixture.h"

namespace kovratest {

class AcquisitionFixture : public StreamerFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    void* scanEvent() const { return events_[0]; }
    void* coaddEvent() const { return events_[1]; }
    void* filesEvent() const { return events_[2]; }
    void* errorEvent() const { return events_[3]; }
    void resetEvents();
    static bool isSet(void* event);
    static bool waitFor(void* event, int timeoutMs);
    // The path as the wide text kovra_start takes (the test paths are ASCII).
    static std::wstring wide(const std::filesystem::path& path);

    std::filesystem::path directory;

private:
    void* events_[4] = {};
};

}  // namespace kovratest
