#pragma once
// The process's instruments: the default one, on which the handle-less
// functions act, and the addresses of all that are open, so that no two of
// them talk to the same instrument.
#include "acquisition/instrument.h"

namespace kovra {

// The default instrument: built on first use and never destroyed, since a
// worker of it may still run while the process exits.
Instrument& defaultInstrument();

// Claims address for owner: false when another open instrument is at it.
bool claimAddress(const Instrument& owner, const InstrumentAddress& address);
// Gives up owner's address, if it has one.
void releaseAddress(const Instrument& owner);

// kovra_openInstrument: 0 with *opened set; -2 for a null argument, 32774 for
// an address that is not one, 22 when an open instrument is at it, -1 without
// memory.
int openInstrument(const char* address, Instrument** opened);
// kovra_closeInstrument: shuts the instrument down and deletes it (null does
// nothing). One whose worker does not end in time is left to it, not deleted.
void closeInstrument(Instrument* instrument);

}  // namespace kovra
