// The lock of a working folder's listing files, so that two runs in one
// folder never write "wint.out" and the curve listings at the same time.
//
// The lock is an advisory flock(2) lock, exclusive, on the working folder
// itself (opened read-only as a directory): no lock file is left behind,
// and the system releases the lock when the process ends, however it ends.
// Only runs of this program take it; it keeps nobody else from the files.
#pragma once

namespace tarnwick {

enum class FolderLock {
    taken,        // this process holds the lock now
    busy,         // another process holds it
    unavailable,  // the folder cannot be locked (it cannot be opened, or the
                  // file system has no locks); the run goes on without it
};

// Takes the lock of the working folder without waiting. Once taken, the
// lock is held until the process ends.
FolderLock tryLockListingFolder();

// Waits until the lock of the working folder is free and takes it. Returns
// taken, or unavailable if the wait fails; held until the process ends.
FolderLock waitForListingFolder();

}  // namespace tarnwick
