#pragma once
// The exit status that carries a library result code.
//
// A process exit status keeps only 8 bits: the code's low byte is the status,
// and a non-zero code whose low byte is 0 (32768, for one) becomes 255, so a
// failure never reads as success. The messages keep the full code.

namespace kovraconsole {

constexpr int exitStatusForCode(int code) {
    if (code == 0) return 0;
    const int low = code & 0xff;
    return low != 0 ? low : 255;
}

}  // namespace kovraconsole
