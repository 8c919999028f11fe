// A process is being debugged when something traces it: the kernel names the
// tracer in /proc/self/status ("TracerPid:", 0 when none).
#include "debuggerPresence.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kovraconsole {

bool debuggerAttached() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return false;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            tracer = std::strtol(line + 10, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return tracer != 0;
}

}  // namespace kovraconsole
