#include "cli/output_file.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "cli/diagnostics.hpp"

namespace tarnwick::cli {

// A temporary file not yet renamed, as a signal handler finds it. The
// list of these is only ever added to (a node is reused once free, never
// freed), so that a handler can walk it at any moment. `word` holds the
// state in its low byte and, above it, the thread that claimed the node:
//   free:     nobody uses the node (word 0);
//   filling:  a thread writes the name;
//   creating: the name is set and the file is being created;
//   named:    the file exists under the name, until it is renamed or
//             removed and the node is free again.
// The name of a node is written only between a claim and the state
// creating, and a claim made after a handler has begun (ending) writes
// nothing, so a handler never reads a name while it changes.
struct PendingName {
    std::atomic<std::uint64_t> word{0};
    PendingName* next = nullptr;  // set before the node is published, never changed
    std::size_t capacity = 0;
    std::unique_ptr<char[]> name;
};

namespace {

// Longest file name in a folder (NAME_MAX of Linux file systems), and the
// links followed from an output's name before it is given up (Linux's
// MAXSYMLINKS; the open then fails with ELOOP).
constexpr std::size_t kNameMax = NAME_MAX;
constexpr int kMaxLinkHops = 40;

enum PendingState : std::uint64_t { kFree = 0, kFilling = 1, kCreating = 2, kNamed = 3 };

static_assert(std::atomic<std::uint64_t>::is_always_lock_free &&
                  std::atomic<PendingName*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler reads the pending list");

std::atomic<PendingName*> pendingHead{nullptr};
std::atomic<bool> ending{false};  // a handler removes the pending files: no new one is made

std::uint64_t pendingWord(PendingState state) {
    // The thread's id, asked of the system once per thread.
    thread_local const auto self = static_cast<std::uint64_t>(::gettid());
    return self << 8 | state;
}

// A node that names `name` in the state creating, or nullptr when the
// process is ending (no file may then be made).
PendingName* publishPending(const std::string& name) {
    const std::uint64_t claimed = pendingWord(kFilling);
    for (PendingName* node = pendingHead.load(); node != nullptr; node = node->next) {
        std::uint64_t expected = kFree;
        if (node->capacity > name.size() && node->word.compare_exchange_strong(expected, claimed)) {
            if (ending.load()) {
                node->word.store(kFree);
                return nullptr;
            }
            std::memcpy(node->name.get(), name.c_str(), name.size() + 1);
            node->word.store(pendingWord(kCreating));
            return node;
        }
    }
    auto* node = new PendingName;
    node->capacity = std::max<std::size_t>(name.size() + 1, 256);
    node->name = std::make_unique<char[]>(node->capacity);
    std::memcpy(node->name.get(), name.c_str(), name.size() + 1);
    node->word.store(pendingWord(kCreating));
    node->next = pendingHead.load();
    while (!pendingHead.compare_exchange_weak(node->next, node)) {
    }
    // A handler that began before the node was in the list has not seen
    // it: then no file is made.
    if (ending.load()) {
        node->word.store(kFree);
        return nullptr;
    }
    return node;
}

void markCreated(PendingName* node) {
    node->word.store(pendingWord(kNamed));
}

void releasePending(PendingName*& node) {
    if (node != nullptr) {
        node->word.store(kFree);
        node = nullptr;
    }
}

extern "C" void removePendingAndEnd(int signalNumber) {
    removePendingOutputs();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    (void)::sigaction(signalNumber, &fallback, nullptr);
    // Blocked until the handler returns, then the default action.
    (void)::raise(signalNumber);
}

// A name in the folder of `target` that no other output of this or another
// process uses: ".NAME.PID.N.tmp", with NAME cut (at the start of a UTF-8
// character) so that the whole fits in kNameMax bytes.
std::string temporaryName(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    const std::string suffix =
        "." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) + ".tmp";
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::size_t room = kNameMax - 1 - suffix.size();
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0u) == 0x80u) {
            --cut;
        }
        name.resize(cut);
    }
    return folder + "." + name + suffix;
}

// The folder of `path` as the system reads it: "." for a bare name.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

enum class TargetKind : std::uint8_t {
    standardOutput,  // descriptor 1
    descriptor,      // another descriptor of the process
    inPlace,         // an existing file that is not a regular one
    regular,         // an existing regular file
    absent,          // nothing there yet (or a name the system will refuse)
};

struct OutputTarget {
    TargetKind kind = TargetKind::absent;
    std::string path;  // the name with every symbolic link followed
    int descriptor = -1;
    struct stat status {};  // of a regular file
};

// The descriptor that a link named `name` in `folder` stands for when the
// folder is this process's own descriptor folder (/proc/self/fd or
// /proc/thread-self/fd); -1 otherwise.
int ownDescriptor(const std::string& folder, const std::string& name) {
    struct stat folderStatus {};
    if (::stat(folder.c_str(), &folderStatus) != 0) {
        return -1;
    }
    for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        struct stat ownStatus {};
        if (::stat(own, &ownStatus) == 0 && sameFile(folderStatus, ownStatus)) {
            int descriptor = -1;
            const auto [end, status] = std::from_chars(name.data(), name.data() + name.size(), descriptor);
            return status == std::errc() && end == name.data() + name.size() ? descriptor : -1;
        }
    }
    return -1;
}

bool onProcFileSystem(const std::string& folder) {
    struct statfs fileSystem {};
    return ::statfs(folder.c_str(), &fileSystem) == 0 && fileSystem.f_type == PROC_SUPER_MAGIC;
}

// What `path` names, its symbolic links followed one by one as the system
// follows them. A link in /proc (/dev/stdout leads to /proc/self/fd/1) is
// not a name of a file but an open file: one of this process's own
// descriptors, or a file written in place.
OutputTarget resolveOutput(const std::string& path) {
    OutputTarget target;
    if (path == "-") {
        target.kind = TargetKind::standardOutput;
        target.descriptor = STDOUT_FILENO;
        return target;
    }
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0) {
            // Nothing there, or a name that cannot be looked at: the
            // creation tells why when it fails.
            target.path = current;
            return target;
        }
        target.path = current;
        if (!S_ISLNK(status.st_mode)) {
            target.kind = S_ISREG(status.st_mode) ? TargetKind::regular : TargetKind::inPlace;
            target.status = status;
            return target;
        }
        const std::string folder = folderOf(current);
        if (onProcFileSystem(folder)) {
            const std::size_t slash = current.rfind('/');
            target.descriptor = ownDescriptor(folder, current.substr(slash + 1));
            target.kind = target.descriptor == STDOUT_FILENO ? TargetKind::standardOutput
                          : target.descriptor >= 0           ? TargetKind::descriptor
                                                             : TargetKind::inPlace;
            return target;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) {
            target.kind = TargetKind::inPlace;  // the open follows it, or fails
            return target;
        }
        link.resize(static_cast<std::size_t>(length));
        if (link.front() == '/') {
            current = link;
        } else {
            current = folderOf(current);
            current += '/';
            current += link;
        }
    }
    // Too many links: the open fails with the system's reason (ELOOP).
    target.kind = TargetKind::inPlace;
    target.path = path;
    return target;
}

int openRetrying(const char* name, int flags, mode_t mode = 0) {
    int descriptor = -1;
    do {
        descriptor = ::open(name, flags, mode);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// Flushes the folder `folder` to the disk, so that a rename in it lasts.
bool syncFolder(const std::string& folder) {
    const int descriptor = openRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool synced = ::fsync(descriptor) == 0;
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return synced;
}

}  // namespace

void removePendingOutputs() {
    ending.store(true);
    // A file another thread is creating is waited for (at most 0.2 s in
    // all), so that it is removed once it exists; one this thread was
    // creating when the signal came exists already or never will.
    const auto self = static_cast<std::uint64_t>(::gettid());
    constexpr timespec kPause{0, 100'000};
    int pausesLeft = 2000;
    for (PendingName* node = pendingHead.load(); node != nullptr; node = node->next) {
        std::uint64_t word = node->word.load();
        while (((word & 0xFFu) == kFilling || (word & 0xFFu) == kCreating) && (word >> 8) != self &&
               pausesLeft > 0) {
            (void)::nanosleep(&kPause, nullptr);
            --pausesLeft;
            word = node->word.load();
        }
        if ((word & 0xFFu) == kCreating || (word & 0xFFu) == kNamed) {
            (void)::unlink(node->name.get());
        }
    }
}

void removeOutputsOnSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    (void)::sigaction(SIGXFSZ, &ignore, nullptr);

    struct sigaction action {};
    action.sa_handler = removePendingAndEnd;
    sigfillset(&action.sa_mask);  // no other signal interrupts the removal
    const auto handle = [&action](int signalNumber) {
        struct sigaction current {};
        if (::sigaction(signalNumber, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
            current.sa_handler == SIG_DFL) {
            (void)::sigaction(signalNumber, &action, nullptr);
        }
    };
    // Every signal whose default action ends the process (signal(7)), but
    // SIGKILL, which cannot be caught, and SIGXFSZ, ignored above.
    for (const int signalNumber : {SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                   SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                                   SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS}) {
        handle(signalNumber);
    }
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
        handle(signalNumber);
    }
}

OutputFile::~OutputFile() {
    discard();
}

Error OutputFile::failure(const char* what, int error) const {
    return systemFailure(path_ == "-" ? "standard output" : path_, what, error);
}

void OutputFile::start(int descriptor) {
    // Every field is set here; the buffer is filled before it is read.
    stream_ = std::make_unique_for_overwrite<FileStream>();
    stream_->isOpen = true;
    stream_->descriptor = descriptor;
    stream_->length = 0;
    stream_->error = 0;
    sink_ = std::make_unique<StreamSink>(*stream_);
}

Result<void> OutputFile::open(const std::string& path) {
    path_ = path;
    const OutputTarget target = resolveOutput(path);
    switch (target.kind) {
        case TargetKind::standardOutput:
            if (standardOutputClosedAtStart()) {
                return closedStreamError(true);
            }
            toStandardOutput_ = true;
            start(STDOUT_FILENO);
            return {};
        case TargetKind::descriptor: {
            // Its own copy, closed with the output; the file stays open.
            const int descriptor = ::fcntl(target.descriptor, F_DUPFD_CLOEXEC, 3);
            if (descriptor < 0) {
                return failure("cannot create", errno);
            }
            start(descriptor);
            return {};
        }
        case TargetKind::inPlace: {
            const int descriptor = openRetrying(target.path.c_str(), O_WRONLY | O_CLOEXEC);
            if (descriptor < 0) {
                return failure("cannot create", errno);
            }
            start(descriptor);
            return {};
        }
        case TargetKind::regular:
        case TargetKind::absent:
            break;
    }
    target_ = target.path;
    bool madeFolders = false;
    int descriptor = -1;
    for (int attempt = 0; descriptor < 0; ++attempt) {
        temporary_ = temporaryName(target_);
        pending_ = publishPending(temporary_);
        if (pending_ == nullptr) {
            temporary_.clear();
            return failure("cannot create", EINTR);  // the process is ending by a signal
        }
        descriptor = openRetrying(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            markCreated(pending_);
            break;
        }
        const int error = errno;
        releasePending(pending_);
        temporary_.clear();
        if (error == EEXIST && attempt < 100) {
            continue;  // left by an earlier process of the same id
        }
        if (error == ENOENT && !madeFolders) {
            madeFolders = true;
            if (Result<void> made = makeDirectories(folderOf(target_)); !made) {
                return made;
            }
            continue;
        }
        return failure("cannot create", error);
    }
    replaces_ = target.kind == TargetKind::regular;
    if (replaces_) {
        // The file it replaces keeps its owner, group and mode; an owner
        // this process may not give stays its own.
        const struct stat& old = target.status;
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            (void)::fchown(descriptor, old.st_uid, old.st_gid);
        }
        (void)::fchmod(descriptor, old.st_mode & 07777);
    }
    start(descriptor);
    return {};
}

Result<void> OutputFile::openTemporary(const std::string& path) {
    return open(path);
}

Result<void> OutputFile::commit() {
    if (!stream_) {
        return failure("cannot write", EBADF);
    }
    bool written = flushStream(*stream_);
    int error = stream_->error;
    bool replaces = false;
    if (toStandardOutput_) {
        stream_->isOpen = false;  // standard output stays open for the others
    } else {
        if (!temporary_.empty()) {
            // The new file is on the disk before it takes the place of an
            // earlier one: a power cut then leaves one of the two whole.
            replaces = replaces_;
            if (written && replaces && ::fsync(stream_->descriptor) != 0) {
                written = false;
                error = errno;
            }
        }
        written = closeStream(*stream_) && written;
        error = error != 0 ? error : stream_->error;
    }
    if (!written) {
        discard();
        return failure("cannot write", error);
    }
    if (!temporary_.empty()) {
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
            error = errno;
            discard();
            return failure("cannot write", error);
        }
        releasePending(pending_);
        temporary_.clear();
        if (replaces && !syncFolder(folderOf(target_))) {
            return failure("cannot write", errno);
        }
    }
    return {};
}

void OutputFile::discard() {
    if (stream_ && stream_->isOpen && !toStandardOutput_) {
        closeStream(*stream_);
    }
    if (!temporary_.empty()) {
        (void)::unlink(temporary_.c_str());
        temporary_.clear();
    }
    releasePending(pending_);
}

bool writesInPlace(const std::string& path) {
    const TargetKind kind = resolveOutput(path).kind;
    return kind != TargetKind::regular && kind != TargetKind::absent;
}

bool namesStandardOutput(const std::string& path) {
    return resolveOutput(path).kind == TargetKind::standardOutput;
}

std::string inDirectory(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory == ".") {
        return name;
    }
    return (std::filesystem::path(directory) / name).string();
}

Result<void> makeDirectories(const std::string& directory) {
    std::error_code failure;
    std::filesystem::create_directories(directory, failure);
    // Another thread or process may have made it meanwhile.
    std::error_code ignored;
    if (failure && !std::filesystem::is_directory(directory, ignored)) {
        return systemFailure(directory, "cannot create the output folder", failure.value());
    }
    return {};
}

}  // namespace tarnwick::cli
