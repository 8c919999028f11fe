// An instrument that is switched off or unplugged answers nothing: no reset,
// no ICMP, just silence, and the system's own SYN retries take over two
// minutes. The library gives a connect 10 s, in kovra_connect, in the
// calibration scan and in a run, and a kovra_stop on another host thread is
// never held up by a call that waits (a connect, a greeting, a reply). The
// silent peer is a loopback listener whose backlog is full: the system drops
// every further SYN to it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "api/internalEntryPoints.h"
#include "caseName.h"
#include "kovraDataStreamer.h"
#include "streamerFixture.h"

using kovratest::secondsTaken;

namespace {

constexpr int timedOutCode = 0x8000 + 10060;     // 42828
constexpr int interruptedCode = 0x8000 + 10004;  // 42772
constexpr double connectLimitSeconds = 10.0;
// A generous bound on a hang: the system's retries would take over 100 s.
constexpr double hangSeconds = 30.0;
// kovra_stop with no run to wait for: its close lingers at most 1 s.
constexpr double idleStopLimitSeconds = 3.0;

// A loopback listener that takes no connection: its backlog is filled by one
// connection nobody accepts, so the SYN of the next one is dropped.
class SilentListener {
public:
    SilentListener() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        // Connections until one is left unanswered; the system queues one or two.
        for (int attempt = 0; attempt < 8 && !silent_; ++attempt) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (filler < 0) return;
            fillers_.push_back(filler);
            if (::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) continue;
            pollfd pending{filler, POLLOUT, 0};
            silent_ = ::poll(&pending, 1, 500) == 0;
        }
    }
    ~SilentListener() {
        for (const int filler : fillers_) ::close(filler);
        if (listener_ >= 0) ::close(listener_);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    bool silent() const { return silent_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int listener_ = -1;
    int port_ = 0;
    bool silent_ = false;
    std::vector<int> fillers_;
};

class UnansweredConnectTest : public kovratest::StreamerFixture {
protected:
    void SetUp() override {
        StreamerFixture::SetUp();
        ASSERT_TRUE(peer.silent()) << "the listener's backlog did not fill";
    }
    SilentListener peer;
};

// Where the connect runs: what the host calls and what it gets back.
struct ConnectPlace {
    const char* name;
    std::function<int(const std::string& address)> call;  // the stored code once the call is over
};
void PrintTo(const ConnectPlace& c, std::ostream* os) { *os << c.name; }

class ConnectLimitTest : public UnansweredConnectTest, public ::testing::WithParamInterface<ConnectPlace> {};

TEST_P(ConnectLimitTest, EndsAfterTenSecondsWithTheTimeOutCode) {
    int code = 0;
    const double seconds = secondsTaken([&] { code = GetParam().call(peer.address()); });
    EXPECT_EQ(code, timedOutCode);
    EXPECT_EQ(kovra_getLastErrorCode(), timedOutCode);
    EXPECT_GE(seconds, connectLimitSeconds - 0.1);
    EXPECT_LT(seconds, hangSeconds);
}

INSTANTIATE_TEST_SUITE_P(
    Places, ConnectLimitTest,
    ::testing::Values(
        ConnectPlace{"kovraConnect", [](const std::string& address) { return kovra_connect(address.c_str()); }},
        ConnectPlace{"calibrationScan",
                     [](const std::string& address) {
                         EXPECT_EQ(kovra_connect(address.c_str()), timedOutCode);
                         int skip = 0;
                         int zpd = 0;
                         return kovra_calibrationScan(4096, 0, &skip, &zpd);
                     }},
        // The run's error event is the host's news that it is over.
        ConnectPlace{"backgroundRun",
                     [](const std::string& address) {
                         EXPECT_EQ(kovra_connect(address.c_str()), timedOutCode);
                         void* errorEvent = kovra_createEvent();
                         const auto begun = std::chrono::steady_clock::now();
                         EXPECT_EQ(kovra_start(1, 256, 0, 0, 0, nullptr, nullptr, nullptr, errorEvent, nullptr), 0);
                         EXPECT_EQ(kovra_waitForEvent(errorEvent, 30000), 0);
                         const double runSeconds =
                             std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
                         EXPECT_GE(runSeconds, connectLimitSeconds - 0.1);
                         kovra_stop();
                         kovra_destroyEvent(errorEvent);
                         return kovra_getLastErrorCode();
                     }}),
    kovratest::CaseName());

// A host thread is inside a call that waits; another one stops. The stop
// returns within its bound, and the waiting call ends with the code of an
// interrupted call.
struct WaitingCall {
    const char* name;
    bool silentPeer;  // the connect itself waits; else the simulator, set up by setUp
    std::function<void(kovrasim::InstrumentSimulator&)> setUp;
    std::function<int(const std::string& address)> call;
};
void PrintTo(const WaitingCall& c, std::ostream* os) { *os << c.name; }

class StopBesideWaitingCallTest : public UnansweredConnectTest, public ::testing::WithParamInterface<WaitingCall> {};

TEST_P(StopBesideWaitingCallTest, ReturnsAtOnceAndEndsTheWait) {
    const WaitingCall& c = GetParam();
    c.setUp(simulator);
    const std::string address = c.silentPeer ? peer.address() : simulator.address();
    std::future<int> waiting = std::async(std::launch::async, [&] { return c.call(address); });
    // Until the call waits: the streamer exists, and it is in its wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the call did not wait";
    const double stopSeconds = secondsTaken([] { EXPECT_EQ(kovra_stop(), 0); });
    EXPECT_LT(stopSeconds, idleStopLimitSeconds);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(3)), std::future_status::ready) << "the call still waits";
    EXPECT_EQ(waiting.get(), interruptedCode);
    EXPECT_EQ(kovra_getLastErrorCode(), interruptedCode);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, StopBesideWaitingCallTest,
    ::testing::Values(WaitingCall{"connectToASilentPeer", true, [](kovrasim::InstrumentSimulator&) {},
                                  [](const std::string& address) { return kovra_connect(address.c_str()); }},
                      WaitingCall{"connectAwaitingTheGreeting", false,
                                  [](kovrasim::InstrumentSimulator& simulator) {
                                      kovrasim::Behaviour silentGreeting;
                                      silentGreeting.greeting = kovrasim::Greeting::none;
                                      simulator.setBehaviour(silentGreeting);
                                  },
                                  [](const std::string& address) { return kovra_connect(address.c_str()); }},
                      WaitingCall{"commandAwaitingItsReply", false,
                                  [](kovrasim::InstrumentSimulator& simulator) {
                                      kovrasim::Behaviour silentReply;
                                      silentReply.reply = kovrasim::Reply::none;
                                      simulator.setBehaviour(silentReply);
                                  },
                                  [](const std::string& address) {
                                      if (kovra_connect(address.c_str()) != 0) return -100;
                                      char reply[32];
                                      return kovra_sendCommand("valves 1 2 3\r\n", reply, sizeof reply);
                                  }}),
    kovratest::CaseName());

}  // namespace
