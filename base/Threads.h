#pragma once
// Work spread over threads.

#include <functional>
#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

namespace corvantis {

// The cores this process may run on (its affinity mask, as nproc counts),
// at least 1 and at most maximum.
int AvailableCores(int maximum);

// Runs work(0) .. work(count - 1) on count threads, the calling thread among
// them. A thread that cannot be started only makes it slower: its share
// runs on the calling thread. The first exception is rethrown once all have
// ended.
void RunOnThreads(int count, const std::function<void(int)>& work);

// Starts work on a thread of its own; where no thread can be had, work runs
// when the future is first waited on. Either way get() gives its result or
// rethrows its exception.
template <typename Work>
std::future<std::invoke_result_t<Work&>> StartOrDefer(Work work) {
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(work));
    }
}

}  // namespace corvantis
