#include "cli/diagnostics.hpp"

#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace tarnwick::cli {

namespace {

bool inputClosedAtStart = false;
bool outputClosedAtStart = false;

// Writes all of `text` to `descriptor`; false (errno set) when it cannot.
bool writeAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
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

// The length of the well-formed UTF-8 sequence that starts `text` with a
// byte of 0x80 or above, or 0 when it is not one (RFC 3629: no overlong
// form, no surrogate, nothing above U+10FFFF).
std::size_t utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char first = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte
    unsigned char high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        low = first == 0xE0 ? 0xA0 : 0x80;
        high = first == 0xED ? 0x9F : 0xBF;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        low = first == 0xF0 ? 0x90 : 0x80;
        high = first == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

void appendEscaped(std::string& text, unsigned char byte) {
    constexpr char kHex[] = "0123456789abcdef";
    switch (byte) {
        case '\t':
            text += "\\t";
            return;
        case '\n':
            text += "\\n";
            return;
        case '\r':
            text += "\\r";
            return;
        default:
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 0xF];
    }
}

}  // namespace

void writeError(std::string_view text) {
    // Standard error is the last place a failure could be told.
    (void)writeAll(STDERR_FILENO, text);
}

bool writeOutput(std::string_view text) {
    if (outputClosedAtStart) {
        errno = EBADF;
        return false;
    }
    return writeAll(STDOUT_FILENO, text);
}

Result<void> writeStandardOutput(std::string_view text) {
    if (outputClosedAtStart) {
        return closedStreamError(true);
    }
    if (!writeAll(STDOUT_FILENO, text)) {
        return systemFailure("standard output", "cannot write", errno);
    }
    return {};
}

std::string printableText(std::string_view text) {
    std::string printable;
    printable.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x20 && byte < 0x7F) {
            printable += static_cast<char>(byte);
            ++at;
            continue;
        }
        const std::size_t length = byte >= 0x80 ? utf8Length(text.substr(at)) : 0;
        // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
        const bool c1Control =
            length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
        if (length == 0 || c1Control) {
            appendEscaped(printable, byte);
            ++at;
            continue;
        }
        printable.append(text.substr(at, length));
        at += length;
    }
    return printable;
}

std::string messageLine(std::string_view message) {
    return "tarnwick: " + printableText(message) + "\n";
}

int usageError(std::string_view subcommand, std::string_view message) {
    const std::string program = subcommand.empty() ? "tarnwick" : "tarnwick " + printableText(subcommand);
    std::string line = program + ": " + printableText(message);
    if (!line.empty() && line.back() != '.') {
        line += '.';
    }
    writeError(line + " Try '" + program + " --help'.\n");
    return 2;
}

void reportError(std::string_view message) {
    writeError(messageLine(message));
}

void reportError(const Error& error) {
    reportError(errorText(error));
}

bool succeeded(const Result<void>& result) {
    if (!result) {
        reportError(result.error());
    }
    return result.ok();
}

std::string reason(int error) {
    return std::strerror(error);
}

void noteClosedStandardStreams(bool input, bool output) {
    inputClosedAtStart = input;
    outputClosedAtStart = output;
}

bool standardInputClosedAtStart() {
    return inputClosedAtStart;
}

bool standardOutputClosedAtStart() {
    return outputClosedAtStart;
}

Error closedStreamError(bool output) {
    Error error = textError(output ? "cannot write: it was closed when tarnwick started"
                                   : "cannot read: it was closed when tarnwick started");
    error.file = output ? "standard output" : "standard input";
    return error;
}

}  // namespace tarnwick::cli
