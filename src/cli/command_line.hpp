// The command line front end: `tarnwick weigh`, `tarnwick curves`, ...
#pragma once

#include <string>

namespace tarnwick::cli {

// Parses the arguments, does the work and returns the exit status: 0 done,
// 1 an input or output failed (the others were still done), 2 a usage error
// (nothing written).
int runCommandLine(int argc, char** argv);

// The manual page tarnwick.1 in roff (man(7)), made from the help texts of
// the program and of each command, for the build to install.
std::string manualPage();

}  // namespace tarnwick::cli
