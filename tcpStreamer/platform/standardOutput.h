#pragma once
// Writes straight to the process's standard output descriptor, whatever the
// host did to its stdout stream (a wide-oriented stdout swallows narrow writes).

namespace kovra::platform {

void writeStandardOutput(const char* text);

}  // namespace kovra::platform
