// The exported log routing extension.
#include "kovraDataStreamer.h"

#include "api/guardedEntry.h"
#include "diagnostics/log.h"

// Callback and context travel together as one pair; this call takes neither streamer nor command
// lock itself.
extern "C" KOVRA_API void kovra_setLogCallback(kovra_LogCallback callback, void* context) {
    kovra::guardedVoid("kovra_setLogCallback", [&] { kovra::setLogCallback(callback, context); });
}
