// Texts of the command line on standard error: usage errors, errors and
// warnings, each one line, written with one call so that lines of jobs
// running side by side never mix. Every message passes through
// printableText, so that no byte of a file's contents or of a file name
// reaches the terminal as a control sequence; a command that writes to
// standard error calls these functions and never writes there itself.
#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tarnwick::cli {

// Writes `text` to standard error as it stands.
void writeError(std::string_view text);

// Writes `text` to standard output as it stands; false (errno set) when
// it cannot, and when standard output was closed at start (EBADF).
bool writeOutput(std::string_view text);

// Writes `text` to standard output; on failure the error "standard output:
// cannot write: REASON", or closedStreamError(true) when standard output
// was closed at start (nothing is written then).
Result<void> writeStandardOutput(std::string_view text);

// `text` safe to show on a terminal: a tab, line feed and carriage return
// become \t, \n and \r; any other control byte (0x00 to 0x1F, 0x7F), a
// UTF-8 encoded C1 control (U+0080 to U+009F) and a byte that is not part
// of well-formed UTF-8 become \xHH (lower-case hex). Printable ASCII and
// well-formed UTF-8 stay as they are:
//   "a\x1b[2Jb" gives "a\\x1b[2Jb", "t\xe9.csv" gives "t\\xe9.csv",
//   "t\xc3\xa9.csv" stays "t\xc3\xa9.csv" (é).
std::string printableText(std::string_view text);

// "tarnwick: MESSAGE\n", the message made printable: the one form of an
// error or warning line.
std::string messageLine(std::string_view message);

// "tarnwick SUBCOMMAND: MESSAGE. Try 'tarnwick SUBCOMMAND --help'.\n" (the
// message made printable) and returns the exit status of a usage error, 2.
// An empty `subcommand` names the program alone.
int usageError(std::string_view subcommand, std::string_view message);

// Writes messageLine(message).
void reportError(std::string_view message);

// Writes messageLine of the error rendered by errorText.
void reportError(const Error& error);

// True when `result` is done; otherwise reports its error and gives false.
bool succeeded(const Result<void>& result);

// The system's text for an errno value.
std::string reason(int error);

// What main found of the standard streams before anything else: which of
// standard input and standard output were closed when the program started
// (main then opened /dev/null on them for the dialogue's sake). Called
// once, before any thread starts.
void noteClosedStandardStreams(bool input, bool output);
bool standardInputClosedAtStart();
bool standardOutputClosedAtStart();

// "standard input: cannot read: it was closed when tarnwick started", or
// for `output` "standard output: cannot write: ...".
Error closedStreamError(bool output);

}  // namespace tarnwick::cli
