/*
 * Opens and reads whole files through raw descriptors, turning each errno into the user's wording
 * before a FileError is thrown. OpenForReading returns an owning FileDescriptor, which ReadToEnd
 * reads by reference; ReadWholeFile chains the two. OpenDomainListFile rewraps a failure so that
 * the message names the absolute path. A FileDescriptor owns one descriptor, can only be moved,
 * and holds -1 when it owns none.
 */
#include "base/FileText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "base/FdIo.h"

namespace corvantis {
namespace {

// Tells a missing file from a missing folder for ENOENT: "a/list.txt" with no folder "a" gives
// "Invalid filename". An error while checking the folder also counts as no folder.
bool ParentFolderExists(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.parent_path();
    if (parent.empty()) return true;  // the current folder
    std::error_code ignored;
    return std::filesystem::is_directory(parent, ignored);
}

}  // namespace

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this check a self-move would close the descriptor and then keep it, which leaves -1.
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

int FileDescriptor::Close() {
    const int result = ::close(m_fd);
    // Cleared whatever close returns, so the destructor never closes this number a second time.
    m_fd = -1;
    return result;
}

void ThrowFileError(int errorNumber, const std::filesystem::path& path) {
    throw FileError(FileErrorMessage(errorNumber, path), errorNumber, path);
}

std::string FileErrorMessage(int errorNumber, const std::filesystem::path& path) {
    switch (errorNumber) {
        case ENOENT:
            return ParentFolderExists(path) ? "File not found" : "Invalid filename";
        case ENOTDIR:
            return "Invalid filename";
        case EMFILE:
        case ENFILE:
            return "Too many open files";
        case EACCES:
        case EPERM:
            return "File access denied";
        case EISDIR:
            return "Is a folder";
        default:
            // Any other errno is shown as its number in decimal.
            return "I/O error " + std::to_string(errorNumber);
    }
}

FileDescriptor OpenForReading(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor out of any program started later. The descriptor is wrapped
    // before fstat, so a throw from there closes it.
    const int fd = RetryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0) ThrowFileError(errno, path);
    FileDescriptor file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) ThrowFileError(errno, path);
    // A folder opens for reading on Linux; as a file name it is refused.
    if (S_ISDIR(info.st_mode)) ThrowFileError(EISDIR, path);
    return file;
}

FileDescriptor OpenDomainListFile(const std::filesystem::path& path) {
    try {
        return OpenForReading(path);
    } catch (const FileError& error) {
        std::error_code ignored;
        // If the absolute path cannot be formed, the path as given is used. The new FileError has
        // no name because the message already contains the path.
        std::filesystem::path full = std::filesystem::absolute(path, ignored);
        if (full.empty()) full = path;
        throw FileError("Cannot open file \"" + full.string() + "\". " + error.what(),
                        error.ErrorNumber());
    }
}

std::string ReadToEnd(const FileDescriptor& file, const std::filesystem::path& path) {
    const int fd = file.Get();
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const off_t position = regular ? ::lseek(fd, 0, SEEK_CUR) : -1;
    // Sized for the rest of a regular file plus one byte, so the read that
    // meets the end needs no further growth; pipes and growing files grow in
    // large blocks.
    constexpr std::size_t kBlockSize = std::size_t{1} << 20;
    std::string bytes;
    // Example: a 10-byte regular file read from offset 0 gets 11 bytes. The last read returns 0
    // into the spare byte without growing. An unknown position (-1), or a file now shorter than
    // the position, falls back to one block.
    bytes.resize(position >= 0 && info.st_size >= position
                     ? static_cast<std::size_t>(info.st_size - position) + 1
                     : kBlockSize);
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size())
            bytes.resize(bytes.size() + std::max(kBlockSize, bytes.size() / 2));
        const ssize_t got =
            RetryOnInterrupt([&] { return ::read(fd, bytes.data() + used, bytes.size() - used); });
        if (got < 0) ThrowFileError(errno, path);
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return bytes;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    return ReadToEnd(OpenForReading(path), path);
}

}  // namespace corvantis
