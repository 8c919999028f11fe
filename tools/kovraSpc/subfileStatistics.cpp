#include "subfileStatistics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace kovraspc {

namespace {

// Float values, the layout of nearly every file: minimum and maximum in one
// pass the compiler turns into vector instructions (the comparisons in this
// form are what minps and maxps do, NaN passed over), then the first index of
// the largest magnitude in a second pass that stops there.
SubfileStatistics floatStatistics(const unsigned char* p, std::size_t n) {
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
        float v;
        std::memcpy(&v, p + 4 * i, sizeof v);  // little-endian, like every host this builds for
        minimum = v < minimum ? v : minimum;
        maximum = v > maximum ? v : maximum;
    }
    SubfileStatistics s;
    if (!(minimum <= maximum)) return s;  // nothing but NaN
    s.any = true;
    s.minimum = minimum;
    s.maximum = maximum;
    const float largest = std::max(std::fabs(minimum), std::fabs(maximum));
    for (std::size_t i = 0; i < n; ++i) {
        float v;
        std::memcpy(&v, p + 4 * i, sizeof v);
        if (std::fabs(v) == largest) {
            s.largestAt = i;
            break;
        }
    }
    return s;
}

}  // namespace

SubfileStatistics statisticsOf(const kovra::spc::SpcContents& contents, const kovra::spc::SpcSubfile& subfile) {
    if (subfile.encoding == kovra::spc::YEncoding::float32)
        return floatStatistics(contents.bytes.data() + subfile.yOffset, subfile.points);
    SubfileStatistics s;
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();
    double largest = -1.0;
    std::size_t i = 0;
    // Scaled integers: never NaN, finite unless the exponent overflows.
    contents.forEachY(subfile, [&](double v) {
        minimum = v < minimum ? v : minimum;
        maximum = v > maximum ? v : maximum;
        if (std::fabs(v) > largest) {
            largest = std::fabs(v);
            s.largestAt = i;
        }
        ++i;
    });
    if (minimum <= maximum) {
        s.any = true;
        s.minimum = minimum;
        s.maximum = maximum;
    }
    return s;
}

std::vector<SubfileStatistics> statisticsOfAll(const kovra::spc::SpcContents& contents) {
    const std::size_t count = contents.subfiles.size();
    std::vector<SubfileStatistics> all(count);
    std::size_t values = 0;
    for (const kovra::spc::SpcSubfile& subfile : contents.subfiles) values += subfile.points;
    // A thread for every million values or so, at most eight.
    const std::size_t wanted = std::min<std::size_t>({values / (1u << 20) + 1, 8, count});
    const unsigned available = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers = std::min<std::size_t>(wanted, available);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t s; (s = next.fetch_add(1, std::memory_order_relaxed)) < count;)
            all[s] = statisticsOf(contents, contents.subfiles[s]);
    };
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work);
    work();
    for (std::thread& thread : threads) thread.join();
    return all;
}

}  // namespace kovraspc
