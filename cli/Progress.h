#pragma once
// A one-line progress indicator on standard error for long jobs: while
// reading, bytes done of the total (compressed bytes for gzip input), the
// rate in domains a second, the time elapsed and an estimate of the time
// left; for input of unknown size (a pipe) the domains read, the rate and
// the time elapsed. In directory mode's later phases (sorting, merging,
// writing) the phase and its lines done of the total, with its time left.
// Redrawn at most four times a second, cut to the terminal's width, and
// cleared before anything else is written.
//
// Unless forced (--progress) or refused (--no-progress), it is drawn only
// where it cannot mix with the output, as download tools do: standard error
// is a terminal that is not dumb (TERM set and not "dumb"), and standard
// output is not that same terminal (in directory mode, which writes nothing
// there until the end, it may be); and only for input of more than 4 MiB
// (a pipe: once that much has been read), so short jobs never flash a
// line. Thread-safe.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "output/PhaseProgress.h"

namespace corvantis {

// --progress, --no-progress, or neither.
enum class ProgressRequest { Auto, On, Off };

// What the standard streams are, as far as the line's choice goes.
struct ProgressStreams {
    bool StderrTerminal = false;
    // Standard output is the very terminal that standard error is.
    bool StdoutSameTerminal = false;
    // TERM unset, empty or "dumb": no cursor control can be relied on.
    bool DumbTerminal = false;
};

// Those of this process (descriptors 1 and 2, TERM).
ProgressStreams CurrentProgressStreams();

enum class ProgressStyle {
    Off,
    // "\r" and the line, blanks over what is left of a longer one: for a
    // forced line on a dumb terminal or in a file.
    Plain,
    // "\r", the line, then erase to the end of the line (ESC [ K).
    Terminal,
};

// directoryMode: standard output gets nothing until the line is cleared.
ProgressStyle ChooseProgressStyle(ProgressRequest request, const ProgressStreams& streams,
                                  bool directoryMode);

// The reading line, without "\r":
//   reading: 1.2 of 5.7 MiB (21%), 58,400 domains/s, 0:03 elapsed, 0:11 left
//   reading: 1,234,567 domains, 58,400 domains/s, 0:21 elapsed
// (the second for input of unknown size). The time left shows from the
// first second on, when the rate has settled a little.
std::string ReadingProgressText(std::uint64_t bytesDone, std::optional<std::uint64_t> totalBytes,
                                std::int64_t domainsDone, double seconds);

// A later phase's line: "sorting: 1,234 of 5,678 lines (21%), 0:03 left",
// seconds counted from the phase's start.
std::string PhaseProgressText(const char* phase, std::uint64_t linesDone, std::uint64_t linesTotal,
                              double seconds);

class Progress final : public PhaseProgress {
public:
    static constexpr std::uint64_t kMinimumInputSize = std::uint64_t{4} << 20;
    static constexpr std::chrono::milliseconds kRedrawInterval{250};

    // inputSize: the bytes of the input when it is regular files; none for
    // a pipe, a terminal or a device. forced: draw from the first update on,
    // whatever the size (--progress).
    Progress(std::optional<std::uint64_t> inputSize, ProgressStyle style, bool forced);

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
    void Draw(std::string text);

    std::mutex m_mutex;
    const char* m_phase = "reading";
    const ProgressStyle m_style;
    // Input bytes to be read before the first draw; none: never.
    std::optional<std::uint64_t> m_drawFrom;
    bool m_drawing = false;         // the threshold was passed
    std::size_t m_shownLength = 0;  // of the line on the screen; 0: none
    std::optional<std::uint64_t> m_totalBytes;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_phaseStart;
    std::chrono::steady_clock::time_point m_lastDraw;
};

}  // namespace corvantis
