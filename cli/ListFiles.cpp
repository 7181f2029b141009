#include "ListFiles.h"

#include "FdIo.h"
#include "FileText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

namespace corvantis {
namespace {

[[noreturn]] void ThrowFileError(int errorNumber, const std::filesystem::path& path) {
    throw FileError(FileErrorMessage(errorNumber, path), errorNumber);
}

// The temporary files of one run: removed unless they were all renamed.
class TemporaryFiles {
public:
    TemporaryFiles() = default;
    TemporaryFiles(const TemporaryFiles&) = delete;
    TemporaryFiles& operator=(const TemporaryFiles&) = delete;
    ~TemporaryFiles() {
        for (const std::filesystem::path& path : m_paths) {
            if (!path.empty()) ::unlink(path.c_str());
        }
    }
    std::filesystem::path& operator[](int category) { return m_paths[category]; }

private:
    std::array<std::filesystem::path, kDomainCategoryCount> m_paths;
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int Get() const { return m_fd; }
    // close(2) reports delayed write errors, so it is checked on success.
    int Close() {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// The permissions a plain new file gets (0666 less the umask); mkstemp's
// 0600 would make the lists unreadable to everyone else.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void WriteList(const std::filesystem::path& temporary, int fd,
               const std::vector<std::string>& lines) {
    // Lines collect in a large buffer so that a list of millions of lines
    // takes a few hundred write calls, not millions.
    constexpr std::size_t kBufferSize = std::size_t{1} << 20;
    std::string buffer;
    buffer.reserve(kBufferSize + 4096);
    for (const std::string& line : lines) {
        buffer += line;
        buffer += '\n';
        if (buffer.size() >= kBufferSize) {
            WriteAll(fd, buffer, temporary);
            buffer.clear();
        }
    }
    WriteAll(fd, buffer, temporary);
}

}  // namespace

std::string_view ListFileName(DomainCategory category) {
    switch (category) {
        case DomainCategory::OneWord: return "one-word.txt";
        case DomainCategory::TwoWord: return "two-word.txt";
        case DomainCategory::ThreeWord: return "three-word.txt";
        case DomainCategory::TwoWordHyphen: return "two-word-hyphen.txt";
        case DomainCategory::ThreeWordHyphen: return "three-word-hyphen.txt";
        case DomainCategory::Other: return "other.txt";
    }
    return "other.txt";
}

void CreateOutputFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error) return;
    // A file in the way reads as a path whose folder does not exist.
    const int errorNumber = error.value() == EEXIST ? ENOTDIR : error.value();
    ThrowFileError(errorNumber, folder);
}

void WriteListFiles(const std::filesystem::path& folder, const ClassificationResult& result) {
    const mode_t mode = NewFileMode();
    TemporaryFiles temporaries;
    std::array<std::filesystem::path, kDomainCategoryCount> finals;

    for (int c = 0; c < kDomainCategoryCount; ++c) {
        const auto category = static_cast<DomainCategory>(c);
        finals[c] = folder / ListFileName(category);
        std::string hiddenName = ".";
        hiddenName += ListFileName(category);
        hiddenName += ".XXXXXX";
        std::string pattern = folder / hiddenName;
        FileDescriptor file(::mkostemp(pattern.data(), O_CLOEXEC));
        if (file.Get() < 0) ThrowFileError(errno, finals[c]);
        temporaries[c] = pattern;
        if (::fchmod(file.Get(), mode) != 0) ThrowFileError(errno, temporaries[c]);
        WriteList(temporaries[c], file.Get(), result.Lines(category));
        if (::fsync(file.Get()) != 0) ThrowFileError(errno, temporaries[c]);
        if (file.Close() != 0) ThrowFileError(errno, temporaries[c]);
    }

    // A folder under a final name is the one rename failure that can be seen
    // in advance; checking all six before the first rename means such a run
    // replaces no list at all, instead of some of them.
    for (const std::filesystem::path& path : finals) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) ThrowFileError(EISDIR, path);
    }
    for (int c = 0; c < kDomainCategoryCount; ++c) {
        if (::rename(temporaries[c].c_str(), finals[c].c_str()) != 0) ThrowFileError(errno, finals[c]);
        temporaries[c].clear();
    }
    // The renames themselves reach the disk only with the folder.
    const FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.Get() >= 0) ::fsync(folderFd.Get());
}

}  // namespace corvantis
