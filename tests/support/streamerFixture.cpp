#include "streamerFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "api/kovraDataStreamer.h"
#include "api/streamerRegistry.h"

namespace kovratest {

void StreamerFixture::SetUp() {
    kovra_stop();
    kovra::discardStreamer();
    ASSERT_TRUE(simulator.start("127.0.0.1", 0));
}

void StreamerFixture::TearDown() {
    kovra_stop();  // no worker may run on a streamer that goes away
    kovra::discardStreamer();
    simulator.stop();
}

std::string refusedLoopbackAddress() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    ::close(listener);  // bound, never listening: connecting to it is refused
    return "127.0.0.1:" + std::to_string(port);
}

}  // namespace kovratest
