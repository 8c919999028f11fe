#pragma once
// The instrument's address as hosts give it: "a.b.c.d", or "a.b.c.d:port" so
// that a simulator on an unprivileged port (and tests in parallel) can serve.
#include "instrument/kovraStreamer.h"

namespace kovra {

struct InstrumentAddress {
    char host[ipAddressCapacity];
    int port;
};

// false for a null text, one longer than 63 characters, a host part that is
// not a dotted address of four numbers of 0 to 255 (no names, no blanks, no
// leading zeros), or a port that is empty, 0, above 65535 or not all digits.
bool parseInstrumentAddress(const char* text, InstrumentAddress& out);

}  // namespace kovra
