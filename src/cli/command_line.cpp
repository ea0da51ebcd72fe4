#include "cli/command_line.hpp"

namespace tarnwick::cli {

int runCommandLine(int /*argc*/, char** /*argv*/) {
    return 2;
}

}  // namespace tarnwick::cli
