// Test support: run the real tarnwick executable with a scripted dialogue,
// and small file helpers for a temporary working directory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::testing {

struct ProgramRun {
    std::string console;  // everything written to standard output
    std::string errors;   // everything written to standard error
    int exitStatus = -1;  // -1 when the process did not exit normally
};

// Runs the executable in `workDir`, in a new session so that it has no
// terminal and the final key wait ends at once, with `input` on standard
// input (closed after it). Returns once the process has ended.
ProgramRun runProgram(const std::filesystem::path& workDir, std::string_view input);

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

std::string readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace tarnwick::testing
