#include "subfileStatistics.h"

#include <cmath>
#include <limits>

namespace kovraspc {

SubfileStatistics statisticsOf(const kovra::spc::SpcContents& contents, const kovra::spc::SpcSubfile& subfile) {
    SubfileStatistics s;
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();
    double largest = -1.0;
    std::size_t i = 0;
    contents.forEachY(subfile, [&](double v) {
        if (std::isfinite(v)) {
            ++s.finite;
            minimum = v < minimum ? v : minimum;
            maximum = v > maximum ? v : maximum;
            const double magnitude = std::fabs(v);
            if (magnitude > largest) {
                largest = magnitude;
                s.largestAt = i;
            }
        }
        ++i;
    });
    if (s.finite > 0) {
        s.minimum = minimum;
        s.maximum = maximum;
    }
    return s;
}

}  // namespace kovraspc
