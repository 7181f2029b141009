#pragma once
// Files and folders that must not outlive a run: the hidden temporary lists
// of directory mode. They are made through this registry, and a run that
// ends on SIGINT, SIGTERM or SIGHUP removes every one of them before it
// exits with 128 + the signal's number.
//
// The signals are taken by one watcher thread (sigwait), not by a signal
// handler, so the clean-up may do anything a thread may; every other thread
// keeps them blocked. Making a file and registering it happen under one lock
// that the watcher takes before it cleans up and never gives back, so no
// file is made that it does not see; a caller that must not be interrupted
// half-way (replacing the six lists) holds the same lock for that step. A
// signal that comes during such a step waits for it: when the step leaves
// the run's work standing (SettleHeld), the run goes on to its end and exits
// as it would have, signals ignored from then on; otherwise the clean-up
// follows.

#include <filesystem>
#include <mutex>
#include <string>

namespace corvantis {

class TemporaryFiles {
public:
    // Blocks the three signals in the calling thread, which every thread
    // made afterwards inherits, and starts the watcher. Call once, first
    // thing in main, before any other thread exists.
    static void RemoveOnSignals();

    // mkostemp of pattern (its last six characters "XXXXXX"), registered.
    // Returns the descriptor, or -1 with errno set.
    static int CreateFile(std::string& pattern);
    // mkdtemp of pattern, registered; removed with all it holds. False with
    // errno set on failure.
    static bool CreateFolder(std::string& pattern);

    // No longer the registry's to remove (renamed into place, or removed).
    static void Forget(const std::filesystem::path& path);
    // Removes a registered file or folder now.
    static void Remove(const std::filesystem::path& path);

    // Held while the registered files must not be removed under the holder.
    static std::unique_lock<std::mutex> Hold();
    // REQUIRES: the caller holds the lock from Hold(). Forget without locking.
    static void ForgetHeld(const std::filesystem::path& path);
    static void RegisterHeld(const std::filesystem::path& path);
    // REQUIRES: the caller holds the lock from Hold(). The run's work stands
    // from here on (the new lists are in place): a signal no longer stops
    // the run, so its outcome and its exit status agree.
    static void SettleHeld();
};

}  // namespace corvantis
