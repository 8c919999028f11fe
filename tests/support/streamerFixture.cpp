#include "streamerFixture.h"

#include "kovraDataStreamer.h"
#include "processReset.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#endif

namespace kovratest {

void StreamerFixture::SetUp() {
    kovra_stop();
    kovra::reference::resetProcessState();
    ASSERT_TRUE(simulator.start("127.0.0.1", 0));
}

void StreamerFixture::TearDown() {
    kovra_stop();  // no worker may run on a streamer that goes away
    kovra::reference::resetProcessState();
    simulator.stop();
}

#ifndef _WIN32
std::string refusedLoopbackAddress() {
    // A port that is bound but never listened on: the system refuses every
    // connection to it, and since the socket stays open for the process, no
    // other test that runs beside this one can be given the same port (a port
    // that was merely free a moment ago can be, and then accepts).
    static const std::string address = [] {
        const int held = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof where;
        if (held < 0 || ::bind(held, reinterpret_cast<sockaddr*>(&where), length) != 0 ||
            ::getsockname(held, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
            ADD_FAILURE() << "no port to refuse: " << std::strerror(errno);
            return std::string("127.0.0.1:1");
        }
        return "127.0.0.1:" + std::to_string(ntohs(where.sin_port));
    }();
    return address;
}
#else
std::string refusedLoopbackAddress() {
    // A simulator's port right after it stopped listening: connecting to it
    // is refused. The simulator may run in another process (the Windows tests
    // reach the native one), so the port is taken from it.
    kovrasim::InstrumentSimulator listener;
    if (!listener.start("127.0.0.1", 0)) {
        ADD_FAILURE() << "no port to refuse: " << listener.startError();
        return "127.0.0.1:1";
    }
    const std::string address = listener.address();
    listener.stop();
    return address;
}
#endif

}  // namespace kovratest
