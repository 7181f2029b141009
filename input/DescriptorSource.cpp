#include "input/DescriptorSource.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/FdIo.h"
#include "base/FileText.h"

namespace corvantis {

DescriptorSource::DescriptorSource(int fd, std::filesystem::path name, std::size_t blockSize)
    : m_fd(fd), m_name(std::move(name)), m_blockSize(blockSize) {
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) m_start = ::lseek(fd, 0, SEEK_CUR);
}

std::optional<std::uint64_t> DescriptorSource::RegularFileSize() const {
    struct stat info {};
    if (m_start < 0 || ::fstat(m_fd, &info) != 0) return std::nullopt;
    return info.st_size > m_start ? static_cast<std::uint64_t>(info.st_size - m_start) : 0;
}

std::size_t DescriptorSource::ReadAt(std::uint64_t offset, char* out, std::size_t size,
                                     bool counted) {
    const auto at = static_cast<off_t>(static_cast<std::uint64_t>(m_start) + offset);
    const ssize_t got = RetryOnInterrupt([&] { return ::pread(m_fd, out, size, at); });
    if (got < 0) ThrowFileError(errno, m_name);
    if (counted) {
        // The bytes read ahead to tell the format are read again here: the
        // count stops at the file's size, so progress never passes 100 %.
        const std::uint64_t total = BytesRead() + static_cast<std::uint64_t>(got);
        m_bytesRead.store(std::min(total, RegularFileSize().value_or(total)),
                          std::memory_order_relaxed);
    }
    return static_cast<std::size_t>(got);
}

bool DescriptorSource::WaitForInput() const {
    pollfd fds[3] = {
        {m_fd, POLLIN, 0}, {m_cancelFd.load(), POLLIN, 0}, {m_stopFd.load(), POLLIN, 0}};
    const int ready = RetryOnInterrupt([&] { return ::poll(fds, 3, -1); });
    // A poll failure is left to the read that follows to report.
    return ready < 0 || (fds[1].revents == 0 && fds[2].revents == 0);
}

bool DescriptorSource::Read(std::string& out) {
    if ((m_cancelFd.load() >= 0 || m_stopFd.load() >= 0) && !WaitForInput()) return false;
    const std::size_t start = out.size();
    out.resize(start + m_blockSize);
    const ssize_t got =
        RetryOnInterrupt([&] { return ::read(m_fd, out.data() + start, m_blockSize); });
    if (got < 0) {
        const int errorNumber = errno;
        out.resize(start);
        ThrowFileError(errorNumber, m_name);
    }
    out.resize(start + static_cast<std::size_t>(got));
    m_bytesRead.fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
    return got > 0;
}

std::optional<std::uint64_t> DescriptorSource::BytesLeft() const {
    struct stat info {};
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    if (position < 0) return std::nullopt;
    return info.st_size > position ? static_cast<std::uint64_t>(info.st_size - position) : 0;
}

}  // namespace corvantis
