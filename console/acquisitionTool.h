#pragma once
// The console acquisition tool: connect, calibrate, prompt, acquire and show
// the newest interferogram until ESC. Returns the process exit status.

namespace kovraconsole {

int runAcquisitionTool(int argc, char** argv);

}  // namespace kovraconsole
