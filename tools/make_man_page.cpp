// Writes the manual page tarnwick.1, made from the command line's help
// texts, to standard output: the build runs it and installs the page.
#include <cstdio>
#include <string>

#include "cli/command_line.hpp"

int main() {
    const std::string page = tarnwick::cli::manualPage();
    return std::fwrite(page.data(), 1, page.size(), stdout) == page.size() && std::fflush(stdout) == 0 ? 0
                                                                                                       : 1;
}
