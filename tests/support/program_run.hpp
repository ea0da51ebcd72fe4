// Test support: run the real tarnwick executable with a scripted dialogue,
// and small file helpers for a temporary working directory.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::testing {

struct ProgramRun {
    std::string console;  // everything written to standard output
    std::string errors;   // everything written to standard error
    int exitStatus = -1;  // -1 when the process did not exit normally
};

// A started executable: its process and the parent's ends of the pipes on
// its standard input, output and error.
struct StartedChild {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    int errors = -1;
};

// Starts the executable with `arguments` in `workDir`, in a new session,
// with pipes on its standard descriptors; `setup` runs in the child just
// before the program starts, to change what the process starts with.
StartedChild startChild(const std::filesystem::path& workDir, const std::vector<std::string>& arguments,
                        const std::function<void()>& setup);

// Runs the executable in `workDir`, in a new session so that it has no
// terminal and the final key wait ends at once, with `input` on standard
// input (closed after it). Returns once the process has ended.
ProgramRun runProgram(const std::filesystem::path& workDir, std::string_view input);

// Runs the executable with `arguments` the same way. With `fileSizeLimit`
// above 0, files the process writes cannot grow beyond that many bytes, as
// under `ulimit -f` in a shell (SIGXFSZ keeps its default action).
ProgramRun runCommand(const std::filesystem::path& workDir, const std::vector<std::string>& arguments,
                      std::string_view input = {}, long fileSizeLimit = 0);

// Runs the executable with `arguments` as runCommand does, `setup` run in
// the child just before the program starts (to close a standard
// descriptor, put standard output on a file, set a limit, ...); what the
// program writes to the pipes of standard output and error is collected,
// and `input`, when not empty, is written to standard input.
ProgramRun runCommandSetUp(const std::filesystem::path& workDir, const std::vector<std::string>& arguments,
                           const std::function<void()>& setup, std::string_view input = {});

struct TerminalRun {
    std::string screen;           // everything written to the terminal; its
                                  // driver shows each line feed as CR LF
    int exitStatus = -1;          // -1 when the process did not exit normally
    int endingSignal = 0;         // the signal that ended the process, or 0
    bool keyWaitReached = false;  // the terminal was put into raw input
                                  // (no ICANON, no ECHO) while it ran
    termios settingsBefore{};     // the terminal's settings before the run
    termios settingsAfter{};      // ... and once the process had ended
    std::string unreadInput;      // terminal input that the process left
                                  // unread, as the shell would get it next
};

// Runs the executable in `workDir` in a new session whose controlling
// terminal is a fresh pseudo-terminal: `input` (under 64 KiB) on standard
// input through a pipe closed after it, standard output and standard error
// on the terminal. Once the program has switched the terminal to raw input
// (its key wait), sends `keys` to the terminal in one write, or, when
// `signalNumber` is not 0, sends that signal to the process instead.
// Returns once the process has ended; a process still running after 30
// seconds is killed (exitStatus -1, endingSignal SIGKILL).
TerminalRun runProgramOnTerminal(const std::filesystem::path& workDir, std::string_view input,
                                 std::string_view keys, int signalNumber = 0);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The names of the entries of `folder`, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

std::string readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, std::string_view bytes);

// Runs `action` in this process with its standard output (file descriptor
// 1, C stdio flushed before and after) going to a temporary file, and
// gives what it wrote there: the console texts of a stage run in-process.
std::string standardOutputOf(const std::function<void()>& action);

}  // namespace tarnwick::testing
