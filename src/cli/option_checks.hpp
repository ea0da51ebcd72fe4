// Checks shared by the options of every command.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace tarnwick::cli {

// Every option and argument that names a file or a folder: an empty name
// names none, and is a usage error rather than a name the system refuses
// later (or, for -o, one that was ignored).
inline const CLI::Validator& namesAFile() {
    static const CLI::Validator validator(
        [](const std::string& value) {
            return value.empty() ? std::string("the name is empty") : std::string();
        },
        "", "a name");
    return validator;
}

}  // namespace tarnwick::cli
