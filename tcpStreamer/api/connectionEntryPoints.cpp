// kovra_connect, kovra_disconnect, kovra_sendCommand, kovra_reboot: each one
// call on the default instrument.
#include "acquisition/instrumentRegistry.h"
#include "api/guardedEntry.h"
#include "api/internalEntryPoints.h"
#include "kovraDataStreamer.h"

using namespace kovra;

extern "C" KOVRA_API int kovra_connect(const char* address) {
    return guarded("kovra_connect", -1, [&] { return defaultInstrument().connect(address); });
}

extern "C" KOVRA_API int kovra_disconnect(void) {
    return guarded("kovra_disconnect", 0, [] { return defaultInstrument().disconnect(); });
}

extern "C" KOVRA_API int kovra_sendCommand(const char* command, char* reply, int replySize) {
    return guarded("kovra_sendCommand", -1, [&] { return defaultInstrument().sendCommand(command, reply, replySize); });
}

extern "C" int kovra_reboot(void) {
    return guarded("kovra_reboot", -1, [] { return defaultInstrument().reboot(); });
}
