// The instrument vanishes in the middle of a run without a FIN or a reset, as
// when its cable is pulled: the simulator program runs in a network namespace
// of the test's own, and once the first interferogram is in, every packet of
// that namespace is dropped. The library must notice through its dead-man
// time, and no host call may block for long on the dead connection (closing
// with unacknowledged data must not linger for minutes). The addresses are
// private ones that exist only between the test's own two namespaces.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "api/internalEntryPoints.h"
#include "caseName.h"
#include "childProcess.h"
#include "kovraDataStreamer.h"
#include "networkNamespaces.h"
#include "processReset.h"
#include "simulatorProcess.h"
#include "streamerFixture.h"

using kovratest::secondsTaken;

namespace {

constexpr double hostCallLimitSeconds = 7.0;
constexpr int deadmanMs = 20000;

struct VanishCase {
    const char* name;
    bool awaitDeadman;  // false: the host stops the run while the instrument is gone
};
void PrintTo(const VanishCase& c, std::ostream* out) { *out << c.name; }

class VanishingInstrumentTest : public ::testing::TestWithParam<VanishCase> {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root (CAP_SYS_ADMIN) to create network namespaces; CI runs it as root";
        for (const char* tool : {"ip", "nft"})
            if (kovratest::findProgram(tool).empty())
                GTEST_SKIP() << "needs " << tool << " (Debian packages iproute2 and nftables)";
        namespaces = std::make_unique<kovratest::NamespacePair>();
        if (!namespaces->ready()) GTEST_SKIP() << "cannot create network namespaces: " << namespaces->error();

        // Frames a second apart: once the first is in, nothing more is on its
        // way when the packets start to drop.
        instrument = std::make_unique<kovratest::SimulatorProcess>(
            std::vector<std::string>{"ip", "netns", "exec", namespaces->instrumentNamespace(), KOVRA_SIMULATOR_PATH,
                                     "--host", kovratest::NamespacePair::instrumentAddress, "--port", "0",
                                     "--allow-any-host", "--scan-interval", "1000"});
        ASSERT_TRUE(instrument->start()) << instrument->error();
        kovra_stop();
        kovra::reference::resetProcessState();
        for (void*& event : events) {
            event = kovra_createEvent();
            ASSERT_NE(event, nullptr);
        }
    }

    void TearDown() override {
        kovra_stop();
        kovra::reference::resetProcessState();
        for (void* event : events) kovra_destroyEvent(event);
        if (instrument) {
            // It must have outlived the fault and end cleanly on SIGTERM.
            const std::optional<int> status = instrument->stop();
            EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
                << "simulator " << (status ? kovratest::describeWaitStatus(*status) : "had to be killed");
        }
        instrument.reset();
        namespaces.reset();  // last: nothing may hold the namespaces any more
    }

    void* coaddEvent() { return events[0]; }
    void* filesEvent() { return events[1]; }
    void* errorEvent() { return events[2]; }

    std::unique_ptr<kovratest::NamespacePair> namespaces;
    std::unique_ptr<kovratest::SimulatorProcess> instrument;
    void* events[3] = {};
};

TEST_P(VanishingInstrumentTest, DeadmanEndsTheRunAndTheHostIsNotHeld) {
    {
        // The library's socket is made in the host's namespace and stays there.
        kovratest::ThreadInNamespace inHost(namespaces->hostNamespace());
        ASSERT_TRUE(inHost.entered()) << inHost.error();
        ASSERT_EQ(kovra_connect(instrument->address().c_str()), 0);
    }
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    ASSERT_EQ(kovra_start(1, 1024, 0, 0, 0, nullptr, coaddEvent(), filesEvent(), errorEvent(), nullptr), 0);
    ASSERT_EQ(kovra_waitForEvent(coaddEvent(), 10000), 0) << "no first interferogram";
    ASSERT_TRUE(namespaces->dropInstrumentTraffic()) << namespaces->error();

    if (GetParam().awaitDeadman) {
        // The last byte came before the drop, so just under 20 s of it may be
        // left; 19 s are certain.
        EXPECT_NE(kovra_waitForEvent(errorEvent(), deadmanMs - 1000), 0) << "the run ended before the dead-man time";
        ASSERT_EQ(kovra_waitForEvent(errorEvent(), 25000), 0) << "the dead-man time did not end the run";
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_GT(seconds, deadmanMs / 1000.0);
        EXPECT_EQ(kovra_getLastErrorCode(), 11);
    } else {
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    EXPECT_LT(secondsTaken([] { EXPECT_EQ(kovra_stop(), 0); }), hostCallLimitSeconds);
    EXPECT_LT(secondsTaken([] { EXPECT_EQ(kovra_disconnect(), 0); }), hostCallLimitSeconds);
    EXPECT_NE(kovra_waitForEvent(filesEvent(), 0), 0);
    if (!GetParam().awaitDeadman) {
        EXPECT_NE(kovra_waitForEvent(errorEvent(), 0), 0) << "a stopped run is no error";
        EXPECT_EQ(kovra_getLastErrorCode(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Vanish, VanishingInstrumentTest,
                         ::testing::Values(VanishCase{"awaitingTheDeadmanTime", true},
                                           VanishCase{"stoppedWhileItIsGone", false}),
                         kovratest::CaseName{});

}  // namespace
