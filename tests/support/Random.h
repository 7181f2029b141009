#pragma once
// A small deterministic generator for test and benchmark data: the same
// sequence on every platform and library, unlike the standard distributions.

#include <cstdint>

namespace corvantis::test {

class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}

    // REQUIRES: n > 0. Uniform enough in [0, n) for test data.
    std::uint32_t Below(std::uint32_t n) {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>((m_state >> 33) % n);
    }
    // REQUIRES: low <= high, and not the whole 32-bit range.
    std::int32_t Between(std::int32_t low, std::int32_t high) {
        const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(high) - low + 1);
        return static_cast<std::int32_t>(low + static_cast<std::int64_t>(Below(span)));
    }

private:
    std::uint64_t m_state;
};

}  // namespace corvantis::test
