#include "ListFiles.h"

#include "FdIo.h"
#include "FileText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>

namespace corvantis {
namespace {

// The permissions a plain new file gets (0666 less the umask); mkstemp's
// 0600 would make the lists unreadable to everyone else.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void WriteLinesBuffered(const std::filesystem::path& temporary, int fd,
                        const std::vector<std::string>& lines) {
    // Lines collect in a large buffer so that a list of millions of lines
    // takes a few dozen write calls, not millions.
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

// umask is process-wide and is read by setting it, so it is read here, on
// the one thread that makes the writer, not in Write.
ListFilesWriter::ListFilesWriter(std::filesystem::path folder)
    : m_folder(std::move(folder)), m_fileMode(NewFileMode()) {}

ListFilesWriter::~ListFilesWriter() {
    for (const std::filesystem::path& path : m_temporaries) {
        if (!path.empty()) ::unlink(path.c_str());
    }
}

void ListFilesWriter::WriteLines(DomainCategory category, const std::vector<std::string>& lines) {
    Write(category, [&](int fd, const std::filesystem::path& temporary) {
        WriteLinesBuffered(temporary, fd, lines);
    });
}

void ListFilesWriter::WriteTexts(DomainCategory category, const std::vector<std::string>& texts) {
    Write(category, [&](int fd, const std::filesystem::path& temporary) {
        for (const std::string& text : texts) WriteAll(fd, text, temporary);
    });
}

void ListFilesWriter::Write(DomainCategory category,
                            const std::function<void(int, const std::filesystem::path&)>& fill) {
    std::string hiddenName = ".";
    hiddenName += ListFileName(category);
    hiddenName += ".XXXXXX";
    std::string pattern = m_folder / hiddenName;
    FileDescriptor file(::mkostemp(pattern.data(), O_CLOEXEC));
    if (file.Get() < 0) ThrowFileError(errno, m_folder / ListFileName(category));
    std::filesystem::path& temporary = m_temporaries[static_cast<int>(category)];
    temporary = pattern;
    if (::fchmod(file.Get(), m_fileMode) != 0) ThrowFileError(errno, temporary);
    fill(file.Get(), temporary);
    if (::fsync(file.Get()) != 0) ThrowFileError(errno, temporary);
    if (file.Close() != 0) ThrowFileError(errno, temporary);
}

void ListFilesWriter::Commit() {
    std::array<std::filesystem::path, kDomainCategoryCount> finals;
    for (int c = 0; c < kDomainCategoryCount; ++c) {
        assert(!m_temporaries[c].empty() && "every list is written before Commit");
        finals[c] = m_folder / ListFileName(static_cast<DomainCategory>(c));
    }
    // A folder under a final name is the one rename failure that can be seen
    // in advance; checking all six before the first rename means such a run
    // replaces no list at all, instead of some of them.
    for (const std::filesystem::path& path : finals) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) ThrowFileError(EISDIR, path);
    }
    for (int c = 0; c < kDomainCategoryCount; ++c) {
        if (::rename(m_temporaries[c].c_str(), finals[c].c_str()) != 0) ThrowFileError(errno, finals[c]);
        m_temporaries[c].clear();
    }
    // The renames themselves reach the disk only with the folder.
    const FileDescriptor folder(::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0) ::fsync(folder.Get());
}

}  // namespace corvantis
