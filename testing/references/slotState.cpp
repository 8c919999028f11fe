// What the tests read of a result slot beyond its interface.
#include "acquisition/resultSlots.h"

namespace kovra::reference {

std::uint16_t stateBits(const ResultSlot& slot) { return slot.state_.load(); }

}  // namespace kovra::reference
