/*
 * Counts the cores this process may use and runs indexed work on several threads. AvailableCores
 * reads the affinity mask, falls back to hardware_concurrency when that yields nothing, and clamps
 * the count into 1..maximum. RunOnThreads gives index 0, and any index whose thread fails to
 * start, to the calling thread. It keeps the first exception from any index and rethrows it only
 * after every thread has been joined.
 */
#include "base/Threads.h"

#include <sched.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace corvantis {

int AvailableCores(int maximum) {
    cpu_set_t cores;
    int count = 0;
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0) count = CPU_COUNT(&cores);
    if (count <= 0) count = static_cast<int>(std::thread::hardware_concurrency());
    // Example: 8 cores with maximum 4 give 4, and maximum 0 or less gives 1.
    return std::clamp(count, 1, std::max(1, maximum));
}

void RunOnThreads(int count, const std::function<void(int)>& work) {
    if (count <= 0) return;
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto guarded = [&](int index) {
        try {
            work(index);
        } catch (...) {
            const std::lock_guard lock(failureMutex);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    int started = 1;
    try {
        for (; started < count; ++started) threads.emplace_back(guarded, started);
    } catch (const std::system_error&) {
        // Fewer threads only make it slower: the rest runs here.
    }
    guarded(0);
    for (int index = started; index < count; ++index) guarded(index);
    for (std::thread& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace corvantis
