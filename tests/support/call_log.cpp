// A library the tests preload into the program (LD_PRELOAD) to see the
// order of the calls that make its files last: each fsync and rename is
// appended, as one line, to the file named by TARNWICK_CALL_LOG, then
// done by the C library:
//   fsync PATH        (the file or folder the descriptor is open on)
//   rename FROM TO    (the names as the program passed them)
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void logLine(const std::string& line) {
    const char* const log = std::getenv("TARNWICK_CALL_LOG");
    if (log == nullptr) {
        return;
    }
    const int descriptor = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        return;
    }
    const std::string text = line + "\n";
    (void)!::write(descriptor, text.data(), text.size());
    ::close(descriptor);
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int descriptor) {
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    logLine("fsync " + std::string(path, length > 0 ? static_cast<std::size_t>(length) : 0));
    return next<int (*)(int)>("fsync")(descriptor);
}

extern "C" int rename(const char* from, const char* to) {
    logLine(std::string("rename ") + from + " " + to);
    return next<int (*)(const char*, const char*)>("rename")(from, to);
}
