#pragma once
// The six result lists as files of one folder, written so that a failed run
// never leaves a half-written file under a final name, nor new lists beside
// earlier ones: every list goes to a temporary file beside its final name
// first (".one-word.txt.XXXXXX"), is flushed to disk, and only when all six
// are complete are they put in place, each by an atomic exchange with the
// earlier list (which then waits under the temporary name). Should any step
// fail, the lists already exchanged are exchanged back, so all six earlier
// lists stand as they were; only after the sixth are the earlier ones
// removed. A power cut during the exchanges can leave some new lists beside
// some earlier ones, the other halves waiting under hidden names, which the
// next run into the folder removes.

#include <sys/types.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileText.h"
#include "classify/WordSplit.h"

namespace corvantis {

// "one-word.txt", "two-word.txt", ... "other.txt".
std::string_view ListFileName(DomainCategory category);

// The folder of directory mode, made ready before any input is read, so
// that a folder that cannot take the lists fails the run at once:
//  - created, with its parents, when missing;
//  - locked (flock) for as long as this object lives, so that two runs into
//    one folder never interleave: the second waits for the first, saying so
//    on standard error once;
//  - cleared of the hidden temporary files of this tool that an invocation
//    killed without a chance to clean up (SIGKILL, a power cut) left behind,
//    which only one that holds the lock can tell from a live one's files
//    (RemoveStaleFiles), and so is the folder of spill files, when given;
//  - proved writable by making and removing a hidden file in it, and in the
//    folder of spill files.
// Throws FileError; "Not a folder" when the path is a file or a symbolic
// link to nothing.
class OutputFolder {
public:
    // spillFolder: where sorted spill files go, when not in folder itself.
    explicit OutputFolder(std::filesystem::path folder,
                          const std::filesystem::path& spillFolder = {});
    const std::filesystem::path& Path() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    FileDescriptor m_lock;
};

// Makes and removes a hidden file in folder, to prove it takes files before
// any work is done. Throws FileError naming the folder ("Not a folder" when
// it is a file or a symbolic link to nothing).
void ProveWritable(const std::filesystem::path& folder);

// Whether a name in an output folder is one of this tool's temporary files.
bool IsTemporaryListName(std::string_view name);

// Removes from folder the temporary lists and the spill folders that
// invocations which ended without removing them left: spill folders that
// no live invocation holds locked. REQUIRES: the caller holds folder's lock
// (OutputFolder), or no temporary list in it is live.
void RemoveStaleFiles(const std::filesystem::path& folder);

// renameat2(2) with AT_FDCWD, as the writer calls it; a test can put a
// failing one in its place.
using RenameFunction = int (*)(const char* from, const char* to, unsigned flags);

class ListFilesWriter {
public:
    explicit ListFilesWriter(std::filesystem::path folder, RenameFunction rename = nullptr);
    ListFilesWriter(const ListFilesWriter&) = delete;
    ListFilesWriter& operator=(const ListFilesWriter&) = delete;
    // Removes the temporary files of a writer that was not committed.
    ~ListFilesWriter();

    // One list into its temporary file: lines, each given an LF end, or
    // texts of whole lines already ended. Lists of different categories may
    // be written on different threads at once. Throws FileError.
    void WriteLines(DomainCategory category, const std::vector<std::string>& lines);
    void WriteTexts(DomainCategory category, const std::vector<std::string>& texts);

    // One list into its temporary file, written by fill (which may write
    // from several threads, at positions, with pwrite).
    void Write(DomainCategory category,
               const std::function<void(int fd, const std::filesystem::path&)>& fill);

    // All six lists into their temporary files at once, by fill, given each
    // list's file and name by category; fill may write any of them from
    // several threads, so that no one file's lock holds all threads up.
    using Files = std::array<int, kDomainCategoryCount>;
    using Names = std::array<std::filesystem::path, kDomainCategoryCount>;
    void WriteAllLists(const std::function<void(const Files& fds, const Names& names)>& fill);

    // The same a piece at a time, for a list written as it comes: Begin
    // makes the temporary file, Append adds whole lines, End starts its
    // writeback (Commit waits for it).
    void Begin(DomainCategory category);
    void Append(DomainCategory category, std::string_view text);
    void End(DomainCategory category);

    // REQUIRES: all six lists written. Puts them in place, all six or none.
    // Throws FileError; a folder under a final name is found before any
    // list is touched.
    void Commit();

private:
    // Waits until every list is on disk, and closes them.
    void Flush();
    // Puts one list in place; false with errno set on failure. `aside` is
    // where the earlier list then is (empty when there was none).
    bool PutInPlace(int category, std::filesystem::path& aside);
    void TakeBack(int category, const std::filesystem::path& aside);

    std::filesystem::path m_folder;
    RenameFunction m_rename;
    mode_t m_fileMode;
    std::array<std::filesystem::path, kDomainCategoryCount> m_temporaries;
    std::array<FileDescriptor, kDomainCategoryCount> m_open;  // between Begin and End
};

}  // namespace corvantis
