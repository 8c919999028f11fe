#pragma once
// What info reports of a subfile.
#include <cstddef>
#include <vector>

#include "spcReader/spcReader.h"

namespace kovraspc {

struct SubfileStatistics {
    bool any = false;  // a value that is not NaN (NaN values are passed over)
    double minimum = 0.0;
    double maximum = 0.0;
    std::size_t largestAt = 0;  // first index of the largest magnitude
};

SubfileStatistics statisticsOf(const kovra::spc::SpcContents& contents, const kovra::spc::SpcSubfile& subfile);

// The statistics of every subfile, computed on several threads for a large
// file: a 100 MB file is mostly the time its pages take to arrive.
std::vector<SubfileStatistics> statisticsOfAll(const kovra::spc::SpcContents& contents);

}  // namespace kovraspc
