#pragma once
// Work spread over threads.

#include <functional>

namespace corvantis {

// The cores this process may run on (its affinity mask, as nproc counts),
// at least 1 and at most maximum.
int AvailableCores(int maximum);

// Runs work(0) .. work(count - 1) on count threads, the calling thread among
// them. A thread that cannot be started only makes it slower: its share
// runs on the calling thread. The first exception is rethrown once all have
// ended.
void RunOnThreads(int count, const std::function<void(int)>& work);

}  // namespace corvantis
