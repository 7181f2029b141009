#pragma once
// A one-line progress indicator on standard error for long jobs over a file:
// while reading, bytes done of the total (compressed bytes for gzip input)
// and domains per second; in directory mode's later phases (sorting,
// merging, writing) the phase and its lines done of the total. Redrawn at
// most four times a second and cleared at the end. It draws nothing unless
// standard error is a terminal and the input is regular files of more than
// 4 MiB in all, so logs and pipes never see it. Thread-safe.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

#include "output/PhaseProgress.h"

namespace corvantis {

class Progress final : public PhaseProgress {
public:
    static constexpr std::uint64_t kMinimumInputSize = std::uint64_t{4} << 20;
    static constexpr std::chrono::milliseconds kRedrawInterval{250};

    // inputSize: the bytes of the input when it is regular files; none for
    // a pipe, a terminal or a device.
    explicit Progress(std::optional<std::uint64_t> inputSize);

    // The size of a regular file (empty path: standard input), else none.
    static std::optional<std::uint64_t> RegularFileSize(const std::filesystem::path& file);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress() { Clear(); }

    // The reading phase.
    void Update(std::uint64_t bytesDone, std::int64_t domainsDone);
    // A later phase: "sorting", "merging", "writing".
    void UpdatePhase(const char* phase, std::uint64_t linesDone, std::uint64_t linesTotal) override;
    // Removes the line, so that what follows starts on a clean line.
    void Clear();

private:
    // True when a redraw is due; takes the mutex's turn.
    bool DrawDue();

    std::mutex m_mutex;
    const char* m_phase = "reading";
    bool m_enabled = false;
    bool m_shown = false;
    std::uint64_t m_totalBytes = 0;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
};

}  // namespace corvantis
