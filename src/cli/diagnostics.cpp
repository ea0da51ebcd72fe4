#include "cli/diagnostics.hpp"

#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace tarnwick::cli {

void writeError(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // standard error is the last place a failure could be told
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool writeOutput(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

int usageError(std::string_view subcommand, std::string_view message) {
    const std::string program = subcommand.empty() ? "tarnwick" : "tarnwick " + std::string(subcommand);
    std::string line = program + ": " + std::string(message);
    if (!line.empty() && line.back() != '.') {
        line += '.';
    }
    writeError(line + " Try '" + program + " --help'.\n");
    return 2;
}

void reportError(std::string_view message) {
    writeError("tarnwick: " + std::string(message) + "\n");
}

std::string reason(int error) {
    return std::strerror(error);
}

}  // namespace tarnwick::cli
