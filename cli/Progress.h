#pragma once
// A one-line progress indicator on standard error for long runs over a file:
// bytes done of the total and domains per second, redrawn at most four
// times a second and cleared at the end. It draws nothing unless standard
// error is a terminal and the input is a regular file of more than 4 MiB,
// so logs and pipes never see it.

#include <chrono>
#include <cstdint>

namespace corvantis {

class Progress {
public:
    static constexpr std::uint64_t kMinimumInputSize = std::uint64_t{4} << 20;
    static constexpr std::chrono::milliseconds kRedrawInterval{250};

    // inputFd: the domain list, looked at with fstat.
    explicit Progress(int inputFd);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress() { Clear(); }

    void Update(std::uint64_t bytesDone, std::int64_t domainsDone);
    // Removes the line, so that what follows starts on a clean line.
    void Clear();

private:
    bool m_enabled = false;
    bool m_shown = false;
    std::uint64_t m_totalBytes = 0;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
};

}  // namespace corvantis
