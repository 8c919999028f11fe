/*
 * Converts integers to floats in a temporary vector for one write.
 */
#include "integerWrite.h"

#include <vector>

namespace kovra::reference {

int writeIntegers(MultifileWriter& writer, const std::int32_t* values, int count, double time, double firstX,
                  double lastX) {
    // A negative count would give the vector below an invalid range.
    if (count > maxStagedPoints || count < 0) return -1;
    std::vector<float> converted(values, values + count);
    return writer.write(converted.data(), count, time, firstX, lastX);
}

}  // namespace kovra::reference
