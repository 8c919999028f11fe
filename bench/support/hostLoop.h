#pragma once
// The host loop of the C host example, as the throughput benchmarks time it:
// a run of a given number of interferograms through the public interface,
// the host fetching the newest one on every coadd event.
#include <vector>

#include "kovraDataStreamer.h"

namespace kovrabench {

// Interferograms per second from kovra_start to the files event of a run of
// frames interferograms of 2q values from the instrument at address (the
// library's first address of the process); 0 on a failure. buffer receives
// the values (2q of them); received, when given, how many different
// interferograms the host fetched.
double hostLoopRate(const char* address, int q, int frames, std::vector<double>& buffer, int* received = nullptr);

// The same loop on an instrument opened by handle (and connected by the
// run), with events of its own, so that several such loops run at once.
double instrumentLoopRate(kovra_Instrument* instrument, int q, int frames, std::vector<double>& buffer);

}  // namespace kovrabench
