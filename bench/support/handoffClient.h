#pragma once
// The raw client on a reader thread of its own, telling a waiting host thread
// of each complete frame through an event made by kovra_createEvent, as the
// library tells its host: the library's whole exchange, on the wire and
// towards the host, without its processing. The calling thread plays the
// host: it waits for each frame's event and resets it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kovrabench {

struct HandoffOptions {
    std::size_t readSize = 1000;
    bool checkBeforeRead = false;
    int pauseMs = 0;  // after each frame, before the next command (a scan delay)
    // The reader thread raised as the library raises its worker (the same
    // platform call): the same scheduling as the library's exchange.
    bool raisedReader = false;
};

// Runs frames exchanges with the instrument on 127.0.0.1:port. seen(frame,
// ns) is called on the host thread with the number of the newest complete
// frame and the monotonic time at which the host woke for it. Returns
// interferograms per second, 0 on a failure.
double runHandoff(std::uint16_t port, const std::string& command, int frames, const HandoffOptions& options,
                  const std::function<void(int frame, std::int64_t seenNs)>& seen = {});

}  // namespace kovrabench
