#pragma once
// What info reports of a subfile and what the plot scales by.
#include <cstddef>

#include "output/spcReader.h"

namespace kovraspc {

struct SubfileStatistics {
    std::size_t finite = 0;  // values that are neither NaN nor infinite
    double minimum = 0.0;    // of the finite values
    double maximum = 0.0;
    std::size_t largestAt = 0;  // first index of the largest magnitude (finite values)
};

SubfileStatistics statisticsOf(const kovra::spc::SpcContents& contents, const kovra::spc::SpcSubfile& subfile);

}  // namespace kovraspc
