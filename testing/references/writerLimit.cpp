// The writers' largest file, lowered for the cases that fill one.
#include "output/multifileWriter.h"
#include "output/spcLayout.h"

namespace kovra::reference {

void limitFileSize(std::int64_t bytes) {
    MultifileWriter::largestFileBytes_.store(bytes < spc::largestFileSize ? bytes : spc::largestFileSize);
}

}  // namespace kovra::reference
