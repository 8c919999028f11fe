// kovraSpc: looks at an SPC file (see spcTool.h).
#include <string>
#include <vector>

#include "spcTool.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return kovraspc::runSpcTool(arguments, stdout, stderr);
}
