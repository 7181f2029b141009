/*
 * Locks a folder by taking an exclusive flock on a read-only directory descriptor, trying first
 * without blocking. IsUnlockedFolder probes the same way, and the lock lasts only as long as the
 * returned descriptor stays open.
 */
#include "output/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "base/FdIo.h"

namespace corvantis {

FileDescriptor LockFolder(const std::filesystem::path& folder,
                          const std::function<void()>& onWait) {
    FileDescriptor lock(RetryOnInterrupt(
        [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (lock.Get() < 0) ThrowFileError(errno, folder);
    if (::flock(lock.Get(), LOCK_EX | LOCK_NB) == 0) return lock;
    // Only EWOULDBLOCK means another process holds the lock; any other flock failure throws.
    if (errno != EWOULDBLOCK) ThrowFileError(errno, folder);
    if (!onWait) return FileDescriptor();
    onWait();
    if (RetryOnInterrupt([&] { return ::flock(lock.Get(), LOCK_EX); }) != 0)
        ThrowFileError(errno, folder);
    return lock;
}

bool IsUnlockedFolder(const std::filesystem::path& folder) {
    try {
        // The temporary descriptor closes at the end of this statement, so the probe never keeps
        // the lock.
        return LockFolder(folder).Get() >= 0;
    } catch (const FileError&) {
        return false;
    }
}

}  // namespace corvantis
