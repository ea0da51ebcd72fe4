// Files the command line writes. Every command opens each of its outputs
// through OutputFile, and so gets these rules:
//  * A regular file (one that exists, or a new name) is written under a
//    temporary name beside it and renamed to its own name only when
//    complete, so that a failure never leaves half a file and an earlier
//    file of the same name survives it. A symbolic link is followed as the
//    system follows it: the temporary file goes beside the file the link
//    leads to and is renamed onto that file, so the link stays. A file
//    that is replaced keeps its mode (and its owner and group where the
//    system allows), and the new file is flushed to the disk (fsync)
//    before the rename, its folder after it.
//  * Standard output ("-", or a name such as /dev/stdout that stands for
//    it), another descriptor of the process (/dev/fd/N, /proc/self/fd/N)
//    and an existing file that is not a regular file (a device, a FIFO, a
//    terminal) are written in place, through the descriptor or the name.
//  * Folders of an output that are missing are made, as mkdir -p does.
//  * Temporary names fit any final name (NAME_MAX 255), and every
//    temporary file is removed when the output is dropped or the process
//    ends by a signal (all but SIGKILL; see removeOutputsOnSignals).
#pragma once

#include <memory>
#include <string>

#include "common/byte_sink.hpp"
#include "common/file_stream.hpp"
#include "common/result.hpp"

namespace tarnwick::cli {

struct PendingName;

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Removes the temporary file of an output that was not committed.
    ~OutputFile();

    // Opens `path` for writing by the rules above. On failure the error
    // "PATH: cannot create: REASON", "DIR: cannot create the output folder:
    // REASON", or for standard output closed at start the error
    // "standard output: cannot write: it was closed when tarnwick started".
    Result<void> open(const std::string& path);

    // The same as open: kept for callers that have just found
    // writesInPlace(path) false.
    Result<void> openTemporary(const std::string& path);

    ByteSink& sink() { return *sink_; }

    // Writes everything out, closes the file and gives it its name. On any
    // failure of this or an earlier write the error "PATH: cannot write:
    // REASON" (the temporary file is then removed and an earlier file of
    // the name stays as it was).
    Result<void> commit();

    // Drops the output: the temporary file is removed.
    void discard();

    const std::string& path() const { return path_; }

private:
    Error failure(const char* what, int error) const;
    void start(int descriptor);

    std::string path_;       // as the caller named it
    std::string target_;     // the file the temporary one is renamed onto
    std::string temporary_;  // empty when written in place
    std::unique_ptr<FileStream> stream_;
    std::unique_ptr<StreamSink> sink_;
    bool toStandardOutput_ = false;   // the descriptor is standard output itself, left open
    bool replaces_ = false;           // the temporary file replaces an existing one
    PendingName* pending_ = nullptr;  // where a signal handler finds the temporary name
};

// Removes every temporary file of an output not yet complete. Safe in a
// signal handler: it reads a list that is only ever added to, published
// with atomics, and calls unlink (and nanosleep while another thread is
// creating a file of the list). After it has run, no thread creates a
// temporary file any more.
void removePendingOutputs();

// On every signal whose default action ends the process (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM, SIGSEGV, the real-time
// signals, ...), removes the temporary files of the outputs not yet
// complete, then ends the process by the signal as it would have ended
// without the handler. A signal that is ignored or handled when the
// program starts keeps its disposition (nohup, a sanitizer). SIGXFSZ is
// ignored, so that a write beyond the file size limit (ulimit -f) fails
// with EFBIG as any write failure, instead of ending the process.
void removeOutputsOnSignals();

// True when OutputFile writes `path` in place, not under a temporary name:
// standard output, another descriptor of the process, and an existing file
// that is not a regular file. What is written there stays even when the
// output is discarded.
bool writesInPlace(const std::string& path);

// True when `path` is "-" or a name that stands for the process's
// standard output (/dev/stdout, /dev/fd/1, /proc/self/fd/1, ...).
bool namesStandardOutput(const std::string& path);

// `name` in `directory`; the name alone for the working directory (".")
// and for an empty directory.
std::string inDirectory(const std::string& directory, const std::string& name);

// Creates `directory` and any missing parents (like mkdir -p); when it
// cannot, the error "DIRECTORY: cannot create the output folder: REASON".
Result<void> makeDirectories(const std::string& directory);

}  // namespace tarnwick::cli
