#include "cli/Progress.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/FdIo.h"
#include "cli/ErrorText.h"

namespace corvantis {
namespace {

// 75 as "1:15", 4000 as "1:06:40".
std::string Duration(double seconds) {
    const auto whole = static_cast<long long>(seconds < 0 ? 0 : std::llround(seconds));
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

std::string Rate(double count, double seconds) {
    return Grouped(seconds > 0 ? static_cast<std::uint64_t>(std::llround(count / seconds)) : 0);
}

// The time left of a part of the work that took `seconds` for done of total.
std::string TimeLeft(double done, double total, double seconds) {
    if (seconds < 1 || done <= 0 || total < done) return {};
    return ", " + Duration(seconds * (total - done) / done) + " left";
}

int Percent(std::uint64_t done, std::uint64_t total) {
    if (total == 0) return 100;
    return static_cast<int>(static_cast<double>(done) * 100 / static_cast<double>(total));
}

}  // namespace

ProgressStreams CurrentProgressStreams() {
    ProgressStreams streams;
    streams.StderrTerminal = ::isatty(STDERR_FILENO) == 1;
    if (streams.StderrTerminal && ::isatty(STDOUT_FILENO) == 1) {
        struct stat out {};
        struct stat err {};
        streams.StdoutSameTerminal = ::fstat(STDOUT_FILENO, &out) == 0 &&
                                     ::fstat(STDERR_FILENO, &err) == 0 &&
                                     out.st_rdev == err.st_rdev;
    }
    const char* term = std::getenv("TERM");
    streams.DumbTerminal =
        term == nullptr || std::string_view(term).empty() || std::string_view(term) == "dumb";
    return streams;
}

ProgressStyle ChooseProgressStyle(ProgressRequest request, const ProgressStreams& streams,
                                  bool directoryMode) {
    const bool capable = streams.StderrTerminal && !streams.DumbTerminal;
    switch (request) {
        case ProgressRequest::Off:
            return ProgressStyle::Off;
        case ProgressRequest::On:
            return capable ? ProgressStyle::Terminal : ProgressStyle::Plain;
        case ProgressRequest::Auto:
            break;
    }
    // Drawn between the records on their own terminal, the line would be
    // left among them.
    if (!capable || (streams.StdoutSameTerminal && !directoryMode)) return ProgressStyle::Off;
    return ProgressStyle::Terminal;
}

std::string ReadingProgressText(std::uint64_t bytesDone, std::optional<std::uint64_t> totalBytes,
                                std::int64_t domainsDone, double seconds) {
    const double domains = static_cast<double>(domainsDone);
    std::string text = "reading: ";
    if (totalBytes) {
        const bool gib = *totalBytes >= (std::uint64_t{1} << 30);
        const double unit = gib ? 1024.0 * 1024.0 * 1024.0 : 1024.0 * 1024.0;
        char amount[96];
        std::snprintf(amount, sizeof amount, "%.1f of %.1f %s (%d%%)",
                      static_cast<double>(bytesDone) / unit,
                      static_cast<double>(*totalBytes) / unit, gib ? "GiB" : "MiB",
                      Percent(bytesDone, *totalBytes));
        text += amount;
    } else {
        text += Grouped(static_cast<std::uint64_t>(domainsDone < 0 ? 0 : domainsDone));
        text += " domains";
    }
    text += ", " + Rate(domains, seconds) + " domains/s, " + Duration(seconds) + " elapsed";
    if (totalBytes) {
        text += TimeLeft(static_cast<double>(bytesDone), static_cast<double>(*totalBytes), seconds);
    }
    return text;
}

std::string PhaseProgressText(const char* phase, std::uint64_t linesDone, std::uint64_t linesTotal,
                              double seconds) {
    return std::string(phase) + ": " + Grouped(linesDone) + " of " + Grouped(linesTotal) +
           " lines (" + std::to_string(Percent(linesDone, linesTotal)) + "%)" +
           TimeLeft(static_cast<double>(linesDone), static_cast<double>(linesTotal), seconds);
}

std::optional<std::uint64_t> Progress::RegularFileSize(const std::filesystem::path& file) {
    struct stat info {};
    const int status = file.empty() ? ::fstat(STDIN_FILENO, &info) : ::stat(file.c_str(), &info);
    if (status != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

Progress::Progress(std::optional<std::uint64_t> inputSize, ProgressStyle style, bool forced)
    : m_style(style), m_totalBytes(inputSize) {
    if (m_style != ProgressStyle::Off) {
        if (forced) {
            m_drawFrom = 0;
        } else if (!inputSize) {
            m_drawFrom = kMinimumInputSize;
        } else if (*inputSize > kMinimumInputSize) {
            m_drawFrom = 0;
        }
    }
    m_start = std::chrono::steady_clock::now();
    m_phaseStart = m_start;
    // The first update draws at once: a job long enough to watch shows its
    // line from the first chunk on.
    m_lastDraw = m_start - kRedrawInterval;
}

bool Progress::DrawDue() {
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastDraw < kRedrawInterval) return false;
    m_lastDraw = now;
    return true;
}

void Progress::Draw(std::string text) {
    std::string line = "\r";
    if (m_style == ProgressStyle::Terminal) {
        // A line that wraps cannot be drawn over; the last column is left
        // free, where some terminals wrap at once.
        winsize size{};
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 &&
            text.size() >= size.ws_col)
            text.resize(size.ws_col - 1u);
        line += text;
        line += "\x1b[K";
    } else {
        line += text;
        if (text.size() < m_shownLength) line.append(m_shownLength - text.size(), ' ');
    }
    WriteToStderr(line);
    m_shownLength = std::max<std::size_t>(text.size(), 1);
}

void Progress::UpdatePhase(const char* phase, std::uint64_t linesDone, std::uint64_t linesTotal) {
    if (!m_drawFrom) return;
    const std::lock_guard lock(m_mutex);
    if (!m_drawing) return;  // the reading was too short to show
    // A new phase shows at once, however short the one before was.
    if (m_phase != phase) {
        m_phase = phase;
        m_phaseStart = std::chrono::steady_clock::now();
        m_lastDraw = m_phaseStart - kRedrawInterval;
    }
    if (!DrawDue()) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_phaseStart).count();
    Draw(PhaseProgressText(phase, linesDone, linesTotal, seconds));
}

void Progress::Update(std::uint64_t bytesDone, std::int64_t domainsDone) {
    if (!m_drawFrom) return;
    const std::lock_guard lock(m_mutex);
    if (!m_drawing) {
        if (bytesDone <= *m_drawFrom && *m_drawFrom > 0) return;
        m_drawing = true;
    }
    if (!DrawDue()) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    Draw(ReadingProgressText(bytesDone, m_totalBytes, domainsDone, seconds));
}

void Progress::Clear() {
    const std::lock_guard lock(m_mutex);
    if (m_shownLength == 0) return;
    if (m_style == ProgressStyle::Terminal) {
        WriteToStderr("\r\x1b[K");
    } else {
        std::string blank(m_shownLength + 2, ' ');
        blank.front() = '\r';
        blank.back() = '\r';
        WriteToStderr(blank);
    }
    m_shownLength = 0;
}

}  // namespace corvantis
