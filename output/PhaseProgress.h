#pragma once
// How the sorted lists report the phases after reading (sorting, merging,
// writing); the batch tool draws them on its progress line. Implementations
// must be thread-safe: the phases run on several threads.

#include <cstdint>

namespace corvantis {

class PhaseProgress {
public:
    virtual ~PhaseProgress() = default;
    // phase: "sorting", "merging" or "writing".
    virtual void UpdatePhase(const char* phase, std::uint64_t linesDone,
                             std::uint64_t linesTotal) = 0;
};

// Reports nothing.
class NoPhaseProgress final : public PhaseProgress {
public:
    void UpdatePhase(const char*, std::uint64_t, std::uint64_t) override {}
};

}  // namespace corvantis
