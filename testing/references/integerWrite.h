#pragma once
// Integer values into an SPC multifile: the writer's double front end's twin
// for samples that are still integers, which only tests write. Each value
// becomes the nearest float (above 2^24 not every integer is one).
#include <cstdint>

#include "output/multifileWriter.h"

namespace kovra::reference {

// writer.write of count floats converted from values: its result; -1 for a
// negative count or one above maxStagedPoints, with nothing converted.
int writeIntegers(MultifileWriter& writer, const std::int32_t* values, int count, double time, double firstX,
                  double lastX);

}  // namespace kovra::reference
