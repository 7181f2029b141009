#include "cli/Progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "base/FdIo.h"

namespace corvantis {

std::optional<std::uint64_t> Progress::RegularFileSize(const std::filesystem::path& file) {
    struct stat info {};
    const int status = file.empty() ? ::fstat(STDIN_FILENO, &info) : ::stat(file.c_str(), &info);
    if (status != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

Progress::Progress(std::optional<std::uint64_t> inputSize) {
    m_enabled = ::isatty(STDERR_FILENO) == 1 && inputSize && *inputSize > kMinimumInputSize;
    m_totalBytes = inputSize.value_or(0);
    m_start = std::chrono::steady_clock::now();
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

void Progress::UpdatePhase(const char* phase, std::uint64_t linesDone, std::uint64_t linesTotal) {
    if (!m_enabled) return;
    const std::lock_guard lock(m_mutex);
    // A new phase shows at once, however short the one before was.
    if (m_phase != phase) {
        m_phase = phase;
        m_lastDraw = std::chrono::steady_clock::now() - kRedrawInterval;
    }
    if (!DrawDue()) return;
    char line[160];
    const int length = std::snprintf(
        line, sizeof line, "\r%s: %llu of %llu lines (%d%%)\x1b[K", phase,
        static_cast<unsigned long long>(linesDone), static_cast<unsigned long long>(linesTotal),
        linesTotal ? static_cast<int>(linesDone * 100 / linesTotal) : 100);
    if (length > 0) WriteToStderr(std::string_view(line, static_cast<std::size_t>(length)));
    m_shown = true;
}

void Progress::Update(std::uint64_t bytesDone, std::int64_t domainsDone) {
    if (!m_enabled) return;
    const std::lock_guard lock(m_mutex);
    if (!DrawDue()) return;
    const auto now = std::chrono::steady_clock::now();

    const double seconds = std::chrono::duration<double>(now - m_start).count();
    const double mib = 1024.0 * 1024.0;
    char line[160];
    const int length =
        std::snprintf(line, sizeof line, "\rreading: %.1f of %.1f MiB (%d%%), %.0f domains/s\x1b[K",
                      static_cast<double>(bytesDone) / mib, static_cast<double>(m_totalBytes) / mib,
                      m_totalBytes ? static_cast<int>(bytesDone * 100 / m_totalBytes) : 100,
                      seconds > 0 ? static_cast<double>(domainsDone) / seconds : 0.0);
    if (length > 0) WriteToStderr(std::string_view(line, static_cast<std::size_t>(length)));
    m_shown = true;
}

void Progress::Clear() {
    const std::lock_guard lock(m_mutex);
    if (!m_shown) return;
    WriteToStderr("\r\x1b[K");
    m_shown = false;
}

}  // namespace corvantis
