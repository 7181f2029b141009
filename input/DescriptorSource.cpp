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
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        m_start = ::lseek(fd, 0, SEEK_CUR);
        m_position = m_start;
        m_knownEnd = info.st_size;
    }
}

std::size_t DescriptorSource::ReadSize() {
    if (m_start < 0) return m_blockSize;
    // A regular file is read no further than its end as last seen, looked
    // at again once reached (it may have grown): a small file then costs no
    // whole block made ready for it.
    if (m_position >= m_knownEnd) {
        struct stat info {};
        if (::fstat(m_fd, &info) == 0) m_knownEnd = info.st_size;
    }
    constexpr std::int64_t kEndProbe = 4096;  // a read that finds the end, or growth
    const std::int64_t left = m_knownEnd > m_position ? m_knownEnd - m_position : kEndProbe;
    return static_cast<std::size_t>(
        std::min<std::int64_t>(left, static_cast<std::int64_t>(m_blockSize)));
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
    const std::size_t size = ReadSize();
    out.resize(start + size);
    const ssize_t got = RetryOnInterrupt([&] { return ::read(m_fd, out.data() + start, size); });
    if (got < 0) {
        const int errorNumber = errno;
        out.resize(start);
        ThrowFileError(errorNumber, m_name);
    }
    out.resize(start + static_cast<std::size_t>(got));
    m_position += got;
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
