#include "run/folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

namespace tarnwick {
namespace {

// The descriptor of the working folder that carries the lock; it is never
// closed, so that the lock lasts as long as the process.
int folderDescriptor = -1;

FolderLock lockFolder(int operation) {
    while (folderDescriptor < 0) {
        folderDescriptor = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderDescriptor < 0 && errno != EINTR) {
            return FolderLock::unavailable;
        }
    }
    for (;;) {
        if (::flock(folderDescriptor, operation) == 0) {
            return FolderLock::taken;
        }
        if (errno == EWOULDBLOCK) {
            return FolderLock::busy;
        }
        if (errno != EINTR) {
            return FolderLock::unavailable;
        }
    }
}

}  // namespace

FolderLock tryLockListingFolder() {
    return lockFolder(LOCK_EX | LOCK_NB);
}

FolderLock waitForListingFolder() {
    return lockFolder(LOCK_EX);
}

}  // namespace tarnwick
