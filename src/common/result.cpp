#include "common/result.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

namespace tarnwick {

Error textError(std::string text) {
    Error error;
    error.text = std::move(text);
    return error;
}

std::string errorText(const Error& error) {
    if (error.file.empty()) {
        return error.text;
    }
    if (error.line == 0) {
        return error.file + ": " + error.text;
    }
    return error.file + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) + ": " +
           error.text;
}

Error systemFailure(std::string file, std::string_view what, int systemError) {
    Error error;
    error.file = std::move(file);
    error.systemError = systemError;
    error.text = std::string(what) + ": " + std::strerror(systemError);
    return error;
}

Error memoryFailure(std::string file, std::optional<std::uint64_t> records) {
    Error error;
    error.file = std::move(file);
    error.systemError = ENOMEM;
    error.text = "not enough memory to hold " + (records ? std::to_string(*records) : std::string("its")) +
                 (records == 1u ? " record" : " records");
    return error;
}

}  // namespace tarnwick
