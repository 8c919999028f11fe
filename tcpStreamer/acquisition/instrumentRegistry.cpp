#include "acquisition/instrumentRegistry.h"

#include <cstring>
#include <new>
#include <vector>

#include "diagnostics/log.h"
#include "diagnostics/logSource.h"
#include "instrument/errorCodes.h"
#include "platform/lock.h"
#include "platform/lockHold.h"
#include "platform/threadSafety.h"

namespace kovra {

namespace {

struct Claim {
    const Instrument* owner;
    InstrumentAddress address;
};

// The addresses of the open instruments, the default one's among them once it
// has one. Never destroyed: a host thread may still open or close an
// instrument while the process runs its static destructors.
struct Claims {
    platform::Lock lock;
    std::vector<Claim> held GUARDED_BY(lock);
};

Claims& claims() {
    static Claims* instance = new Claims;
    return *instance;
}

bool sameAddress(const InstrumentAddress& a, const InstrumentAddress& b) {
    return a.port == b.port && std::strcmp(a.host, b.host) == 0;
}

// Lines carry their instrument's address exactly while more than one is open.
void showSourcesFor(const std::vector<Claim>& held) { logsource::showSources(held.size() > 1); }

}  // namespace

Instrument& defaultInstrument() {
    static Instrument* instance = new Instrument;
    return *instance;
}

bool claimAddress(const Instrument& owner, const InstrumentAddress& address) {
    Claims& all = claims();
    platform::ExclusiveHold hold(all.lock);
    for (const Claim& claim : all.held) {
        if (claim.owner != &owner && sameAddress(claim.address, address)) return false;
    }
    all.held.push_back(Claim{&owner, address});
    showSourcesFor(all.held);
    return true;
}

void releaseAddress(const Instrument& owner) {
    Claims& all = claims();
    platform::ExclusiveHold hold(all.lock);
    std::erase_if(all.held, [&](const Claim& claim) { return claim.owner == &owner; });
    showSourcesFor(all.held);
}

int openInstrument(const char* address, Instrument** opened) {
    if (address == nullptr || opened == nullptr) return -2;
    *opened = nullptr;
    logMessage("KovraStreamer: kovra_openInstrument %s", address);
    InstrumentAddress parsed;
    if (!parseInstrumentAddress(address, parsed)) {
        logMessage("KovraStreamer: kovra_openInstrument refused address, not a.b.c.d[:port] of at most 63 characters");
        return errorBadAddress;
    }
    auto* instrument = new (std::nothrow) Instrument(parsed);
    if (instrument == nullptr || !instrument->valid()) {
        delete instrument;
        logMessage("KovraStreamer: kovra_openInstrument could not allocate the instrument");
        return -1;
    }
    if (!claimAddress(*instrument, parsed)) {
        delete instrument;
        logMessage("KovraStreamer: kovra_openInstrument refused %s: the instrument is open already", address);
        return errorInstrumentInUse;
    }
    *opened = instrument;
    return 0;
}

void closeInstrument(Instrument* instrument) {
    if (instrument == nullptr) return;
    const bool ended = instrument->shutDown();
    releaseAddress(*instrument);
    // A worker that has not ended still uses the object: it is left to it.
    if (ended) delete instrument;
}

}  // namespace kovra
