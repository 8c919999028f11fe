// The frame search over the whole buffer: the library's findFrame from offset
// 0, again after each rejected header.
#include <cstdint>

#include "acquisition/frameFormat.h"
#include "streamReferences.h"

namespace kovra::reference {

FrameSearchResult seekFrame(unsigned char* buffer, std::uint32_t& validBytes) {
    for (;;) {
        const FrameSearchResult result = findFrame(buffer, validBytes);
        if (result.outcome == FrameSearch::noFrame || result.outcome == FrameSearch::frameFound) {
            return result;
        }
        // Every rejection drops at least the 8 sync bytes, so this ends.
        validBytes = dropLeadingBytes(buffer, validBytes, result.bytesToDrop);
    }
}

}  // namespace kovra::reference
