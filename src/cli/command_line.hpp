// The command line front end: `tarnwick weigh`, `tarnwick curves`, ...
#pragma once

namespace tarnwick::cli {

// Parses the arguments, does the work and returns the exit status: 0 done,
// 1 an input or output failed (the others were still done), 2 a usage error
// (nothing written).
int runCommandLine(int argc, char** argv);

}  // namespace tarnwick::cli
