#include "output/ListFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>

#include "base/Ascii.h"
#include "base/FdIo.h"
#include "base/FileText.h"
#include "output/FolderLock.h"
#include "output/SpillFiles.h"
#include "output/TemporaryFiles.h"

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

// The mkstemp pattern of a list's hidden temporary file beside its final name.
std::string HiddenPattern(const std::filesystem::path& folder, DomainCategory category) {
    std::string name = ".";
    name += ListFileName(category);
    name += ".XXXXXX";
    return folder / name;
}

int SystemRename(const char* from, const char* to, unsigned flags) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

// A folder's path that stands as something else (a file, a symbolic link
// to nothing) is named as such, not as a bad file name. A missing folder
// passes.
void RefuseUnlessFolderOrMissing(const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) throw FileError("Not a folder", ENOTDIR, folder);
        return;
    }
    if (errno == ENOENT && ::lstat(folder.c_str(), &info) == 0)
        throw FileError("Not a folder", ENOTDIR, folder);
}

}  // namespace

std::string_view ListFileName(DomainCategory category) {
    // Each list is named after its category: "TwoWordHyphen" is
    // "two-word-hyphen.txt".
    static const std::array<std::string, kDomainCategoryCount> names = [] {
        std::array<std::string, kDomainCategoryCount> made;
        for (int c = 0; c < kDomainCategoryCount; ++c) {
            for (const char letter : CategoryName(static_cast<DomainCategory>(c))) {
                if (IsAsciiUpper(letter) && !made[c].empty()) made[c] += '-';
                made[c] += AsciiToLower(letter);
            }
            made[c] += ".txt";
        }
        return made;
    }();
    return names[static_cast<int>(category)];
}

bool IsTemporaryListName(std::string_view name) {
    // ".<list name>.XXXXXX" (mkstemp's six letters and digits) or the
    // writability probe ".corvantis-probe.XXXXXX".
    if (name.size() < 8 || name[0] != '.' || name[name.size() - 7] != '.') return false;
    for (const char c : name.substr(name.size() - 6)) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    const std::string_view stem = name.substr(1, name.size() - 8);
    if (stem == "corvantis-probe") return true;
    for (int c = 0; c < kDomainCategoryCount; ++c) {
        if (stem == ListFileName(static_cast<DomainCategory>(c))) return true;
    }
    return false;
}

void ProveWritable(const std::filesystem::path& folder) {
    RefuseUnlessFolderOrMissing(folder);
    std::string probe = folder / ".corvantis-probe.XXXXXX";
    const FileDescriptor file(TemporaryFiles::CreateFile(probe));
    if (file.Get() < 0) ThrowFileError(errno, folder);
    TemporaryFiles::Remove(probe);
}

void RemoveStaleFiles(const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (IsTemporaryListName(name)) {
            ::unlink(entry.path().c_str());
        } else if (IsSpillFolderName(name) && entry.is_directory(error) &&
                   IsUnlockedFolder(entry.path())) {
            // A folder that a live invocation holds locked stays.
            std::filesystem::remove_all(entry.path(), error);
        }
    }
}

OutputFolder::OutputFolder(std::filesystem::path folder, const std::filesystem::path& spillFolder)
    : m_folder(std::move(folder)) {
    RefuseUnlessFolderOrMissing(m_folder);
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    if (error) {
        // A file in the way reads as a path whose folder does not exist.
        ThrowFileError(error.value() == EEXIST ? ENOTDIR : error.value(), m_folder);
    }

    m_lock = LockFolder(m_folder, [&] {
        WriteToStderr("corvantis-classify: " + m_folder.string() +
                      ": waiting for another run into this folder to finish\n");
    });
    RemoveStaleFiles(m_folder);
    if (!spillFolder.empty()) {
        // It must exist and take files; the spill folders of killed
        // invocations go.
        ProveWritable(spillFolder);
        RemoveStaleFiles(spillFolder);
    }
    ProveWritable(m_folder);
}

// umask is process-wide and is read by setting it, so it is read here, on
// the one thread that makes the writer, not in Write.
ListFilesWriter::ListFilesWriter(std::filesystem::path folder, RenameFunction rename)
    : m_folder(std::move(folder)),
      m_rename(rename ? rename : SystemRename),
      m_fileMode(NewFileMode()) {}

ListFilesWriter::~ListFilesWriter() {
    for (const std::filesystem::path& path : m_temporaries) {
        if (!path.empty()) TemporaryFiles::Remove(path);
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
    Begin(category);
    const int c = static_cast<int>(category);
    fill(m_open[c].Get(), m_temporaries[c]);
    End(category);
}

void ListFilesWriter::WriteAllLists(const std::function<void(const Files&, const Names&)>& fill) {
    Files fds{};
    for (int c = 0; c < kDomainCategoryCount; ++c) {
        Begin(static_cast<DomainCategory>(c));
        fds[c] = m_open[c].Get();
    }
    fill(fds, m_temporaries);
    for (int c = 0; c < kDomainCategoryCount; ++c) End(static_cast<DomainCategory>(c));
}

void ListFilesWriter::Begin(DomainCategory category) {
    std::string pattern = HiddenPattern(m_folder, category);
    FileDescriptor file(TemporaryFiles::CreateFile(pattern));
    if (file.Get() < 0) ThrowFileError(errno, m_folder / ListFileName(category));
    std::filesystem::path& temporary = m_temporaries[static_cast<int>(category)];
    temporary = pattern;
    if (::fchmod(file.Get(), m_fileMode) != 0) ThrowFileError(errno, temporary);
    m_open[static_cast<int>(category)] = std::move(file);
}

void ListFilesWriter::Append(DomainCategory category, std::string_view text) {
    const int c = static_cast<int>(category);
    WriteAll(m_open[c].Get(), text, m_temporaries[c]);
}

void ListFilesWriter::End(DomainCategory category) {
    // Writeback starts now, while the next lists are made; Commit waits for
    // it (fsync) only once all six are written.
    const int c = static_cast<int>(category);
    ::sync_file_range(m_open[c].Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

void ListFilesWriter::Flush() {
    for (int c = 0; c < kDomainCategoryCount; ++c) {
        if (m_open[c].Get() < 0) continue;
        if (::fsync(m_open[c].Get()) != 0) ThrowFileError(errno, m_temporaries[c]);
        if (m_open[c].Close() != 0) ThrowFileError(errno, m_temporaries[c]);
    }
}

bool ListFilesWriter::PutInPlace(int category, std::filesystem::path& aside) {
    const std::filesystem::path& temporary = m_temporaries[category];
    const std::filesystem::path final =
        m_folder / ListFileName(static_cast<DomainCategory>(category));
    aside.clear();
    // The usual case: an earlier list to swap with, so the final name never
    // goes missing and the earlier list waits under the temporary name.
    if (m_rename(temporary.c_str(), final.c_str(), RENAME_EXCHANGE) == 0) {
        aside = temporary;
        return true;
    }
    if (errno == ENOENT) return m_rename(temporary.c_str(), final.c_str(), RENAME_NOREPLACE) == 0;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without exchange: move the earlier list aside first.
    struct stat info {};
    if (::lstat(final.c_str(), &info) != 0) {
        return errno == ENOENT && m_rename(temporary.c_str(), final.c_str(), 0) == 0;
    }
    std::string pattern = HiddenPattern(m_folder, static_cast<DomainCategory>(category));
    {
        const FileDescriptor placeholder(::mkostemp(pattern.data(), O_CLOEXEC));
        if (placeholder.Get() < 0) return false;
    }
    TemporaryFiles::RegisterHeld(pattern);
    if (m_rename(final.c_str(), pattern.c_str(), 0) != 0) {
        const int errorNumber = errno;
        ::unlink(pattern.c_str());
        TemporaryFiles::ForgetHeld(pattern);
        errno = errorNumber;
        return false;
    }
    aside = pattern;
    return m_rename(temporary.c_str(), final.c_str(), 0) == 0;
}

void ListFilesWriter::TakeBack(int category, const std::filesystem::path& aside) {
    const std::filesystem::path final =
        m_folder / ListFileName(static_cast<DomainCategory>(category));
    const std::filesystem::path& temporary = m_temporaries[category];
    if (aside.empty()) {
        // There was no earlier list: the new one goes back to being temporary.
        m_rename(final.c_str(), temporary.c_str(), 0);
    } else if (aside == temporary) {
        m_rename(temporary.c_str(), final.c_str(), RENAME_EXCHANGE);
    } else {
        m_rename(final.c_str(), temporary.c_str(), 0);
        m_rename(aside.c_str(), final.c_str(), 0);
        TemporaryFiles::ForgetHeld(aside);
    }
}

void ListFilesWriter::Commit() {
    Flush();
    std::array<std::filesystem::path, kDomainCategoryCount> finals;
    for (int c = 0; c < kDomainCategoryCount; ++c) {
        assert(!m_temporaries[c].empty() && "every list is written before Commit");
        finals[c] = m_folder / ListFileName(static_cast<DomainCategory>(c));
    }
    // A folder under a final name is the one failure that can be seen in
    // advance; such a run then touches no list at all.
    for (const std::filesystem::path& path : finals) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            ThrowFileError(EISDIR, path);
    }
    {
        // A signal waits until all six are in place, and the run then goes on
        // to its end, or all six are back, and the run stops.
        const auto held = TemporaryFiles::Hold();
        std::array<std::filesystem::path, kDomainCategoryCount> aside;
        for (int c = 0; c < kDomainCategoryCount; ++c) {
            if (PutInPlace(c, aside[c])) continue;
            const int errorNumber = errno;
            for (int back = c; back-- > 0;) TakeBack(back, aside[back]);
            if (!aside[c].empty() && aside[c] != m_temporaries[c]) {
                // Moved aside, but the new list did not follow.
                m_rename(aside[c].c_str(), finals[c].c_str(), 0);
                TemporaryFiles::ForgetHeld(aside[c]);
            }
            ThrowFileError(errorNumber, finals[c]);
        }
        // All six are in place: the earlier lists can go.
        for (int c = 0; c < kDomainCategoryCount; ++c) {
            if (!aside[c].empty()) {
                ::unlink(aside[c].c_str());
                TemporaryFiles::ForgetHeld(aside[c]);
            }
            TemporaryFiles::ForgetHeld(m_temporaries[c]);
            m_temporaries[c].clear();
        }
        TemporaryFiles::SettleHeld();
    }
    // The renames themselves reach the disk only with the folder.
    const FileDescriptor folder(::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0) ::fsync(folder.Get());
}

}  // namespace corvantis
