#pragma once
// The lock that tells a live invocation's folder from one that a killed
// invocation left: an exclusive flock on the folder, held for as long as the
// descriptor is open. Costs one open and one flock.

#include <filesystem>
#include <functional>

#include "base/FileText.h"

namespace corvantis {

// Locks folder. When another process holds it: with onWait, calls it once
// and waits for the lock; without, returns a closed descriptor at once.
// Throws FileError when the folder cannot be opened or locked.
FileDescriptor LockFolder(const std::filesystem::path& folder,
                          const std::function<void()>& onWait = {});

// Whether no process holds folder locked, tried without waiting and without
// keeping the lock. False also when it cannot be opened.
bool IsUnlockedFolder(const std::filesystem::path& folder);

}  // namespace corvantis
