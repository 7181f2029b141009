#pragma once
// Waiting in tests for something another process or thread does, without a
// fixed sleep: the condition is polled every few milliseconds until it holds
// or the time is up.

#include <chrono>
#include <thread>

namespace corvantis::test {

// True as soon as condition() is; false when it still is not after timeout.
template <typename Condition>
bool WaitUntil(Condition&& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace corvantis::test
