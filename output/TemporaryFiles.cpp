#include "output/TemporaryFiles.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <system_error>
#include <thread>

namespace corvantis {
namespace {

struct Registry {
    std::mutex mutex;
    std::set<std::filesystem::path> files;
    std::set<std::filesystem::path> folders;
    // The run's work stands (SettleHeld): a signal no longer stops it.
    bool settled = false;
};

Registry& TheRegistry() {
    // Never destroyed: the watcher may still need it while static objects
    // are being torn down at exit.
    static Registry* registry = new Registry;
    return *registry;
}

sigset_t CleanupSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// REQUIRES: the registry's lock, which is never given back: nothing new is
// made from here on.
[[noreturn]] void CleanUpAndExit(int signal) {
    Registry& registry = TheRegistry();
    for (const std::filesystem::path& file : registry.files) ::unlink(file.c_str());
    for (const std::filesystem::path& folder : registry.folders) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    ::_exit(128 + signal);
}

}  // namespace

void TemporaryFiles::RemoveOnSignals() {
    const sigset_t set = CleanupSignals();
    if (const int error = ::pthread_sigmask(SIG_BLOCK, &set, nullptr); error != 0)
        throw std::system_error(error, std::generic_category(), "pthread_sigmask");
    TheRegistry().settled = false;  // a run starts, nothing of it stands yet
    std::thread([set] {
        for (;;) {
            int signal = 0;
            if (::sigwait(&set, &signal) != 0) continue;
            // A signal during a step that holds the lock waits for the step;
            // if that step settled the run, the run goes on to its end.
            Registry& registry = TheRegistry();
            registry.mutex.lock();
            if (!registry.settled) CleanUpAndExit(signal);
            registry.mutex.unlock();
        }
    }).detach();
}

int TemporaryFiles::CreateFile(std::string& pattern) {
    const std::lock_guard lock(TheRegistry().mutex);
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) TheRegistry().files.insert(pattern);
    return fd;
}

bool TemporaryFiles::CreateFolder(std::string& pattern) {
    const std::lock_guard lock(TheRegistry().mutex);
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    TheRegistry().folders.insert(pattern);
    return true;
}

void TemporaryFiles::Forget(const std::filesystem::path& path) {
    const std::lock_guard lock(TheRegistry().mutex);
    ForgetHeld(path);
}

void TemporaryFiles::Remove(const std::filesystem::path& path) {
    const std::lock_guard lock(TheRegistry().mutex);
    Registry& registry = TheRegistry();
    if (registry.folders.erase(path) != 0) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    } else {
        registry.files.erase(path);
        ::unlink(path.c_str());
    }
}

std::unique_lock<std::mutex> TemporaryFiles::Hold() {
    return std::unique_lock(TheRegistry().mutex);
}

void TemporaryFiles::ForgetHeld(const std::filesystem::path& path) {
    TheRegistry().files.erase(path);
    TheRegistry().folders.erase(path);
}

void TemporaryFiles::SettleHeld() { TheRegistry().settled = true; }

void TemporaryFiles::RegisterHeld(const std::filesystem::path& path) {
    TheRegistry().files.insert(path);
}

}  // namespace corvantis
