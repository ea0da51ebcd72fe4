#include "cli/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace tarnwick::cli {
namespace {

// A name in the folder of `path` that no other output of this or another
// process uses: ".NAME.PID.N.tmp".
std::string temporaryName(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path target(path);
    const std::string name = "." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                             std::to_string(counter.fetch_add(1)) + ".tmp";
    return (target.parent_path() / name).string();
}

}  // namespace

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::open(const std::string& path) {
    path_ = path;
    stream_ = std::make_unique<FileStream>();
    FileStream& stream = *stream_;
    stream.isOpen = false;
    stream.length = 0;
    stream.error = 0;
    if (path == "-") {
        toStandardOutput_ = true;
        stream.descriptor = STDOUT_FILENO;
        stream.isOpen = true;
    } else {
        struct stat status {};
        const bool special = ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
        if (!special) {
            temporary_ = temporaryName(path);
        }
        const std::string& name = special ? path : temporary_;
        const int flags = O_WRONLY | O_CLOEXEC | (special ? 0 : O_CREAT | O_EXCL);
        int descriptor = -1;
        do {
            descriptor = ::open(name.c_str(), flags, 0666);
        } while (descriptor < 0 && errno == EINTR);
        if (descriptor < 0) {
            error_ = errno;
            temporary_.clear();
            return false;
        }
        stream.descriptor = descriptor;
        stream.isOpen = true;
    }
    sink_ = std::make_unique<StreamSink>(stream);
    return true;
}

bool OutputFile::commit() {
    if (!stream_) {
        return false;
    }
    bool written = flushStream(*stream_);
    if (toStandardOutput_) {
        stream_->isOpen = false;  // standard output stays open for the others
    } else {
        written = closeStream(*stream_) && written;
    }
    if (!written) {
        error_ = stream_->error;
        discard();
        return false;
    }
    if (!temporary_.empty()) {
        if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
            error_ = errno;
            discard();
            return false;
        }
        temporary_.clear();
    }
    return true;
}

void OutputFile::discard() {
    if (stream_ && stream_->isOpen && !toStandardOutput_) {
        closeStream(*stream_);
    }
    if (!temporary_.empty()) {
        (void)::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

std::string inDirectory(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory == ".") {
        return name;
    }
    return (std::filesystem::path(directory) / name).string();
}

bool makeDirectories(const std::string& directory) {
    std::error_code failure;
    std::filesystem::create_directories(directory, failure);
    if (failure) {
        errno = failure.value();
        return false;
    }
    return true;
}

}  // namespace tarnwick::cli
