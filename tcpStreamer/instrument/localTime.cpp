/*
 * Turns the local file time's 100 ns ticks into milliseconds, dropping any fraction.
 */
#include "instrument/kovraStreamer.h"
#include "platform/clock.h"

namespace kovra {

double localTimeMs() {
    const std::uint64_t local = platform::fileTimeToLocalFileTime(platform::systemTimeAsFileTime());
    return static_cast<double>(local / 10000u);
}

}  // namespace kovra
