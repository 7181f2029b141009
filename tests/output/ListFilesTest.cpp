// The six lists are replaced all together or not at all, and an output
// folder is made ready (created, locked, cleared of stale temporary files)
// before a run reads its input.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/FileText.h"
#include "output/ListFiles.h"
#include "tests/support/TempFolder.h"

namespace corvantis {
namespace {

namespace fs = std::filesystem;

using Folder = test::TempFolder;

// Maps each entry's file name to its full text. A std::map keeps the names sorted, so two
// snapshots of a folder compare equal whatever order the directory yields them in. Leftover
// temporary files also show up as extra keys.
std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadWholeFile(entry.path());
    return files;
}

void Put(const fs::path& file, const std::string& text) {
    // Binary mode writes the bytes unchanged. The temporary stream closes at the end of the
    // statement, so the file is complete before the next line runs.
    std::ofstream(file, std::ios::binary) << text;
}

// Fails the first rename onto the third list's final name.
bool g_thirdListFailed = false;
// Only the first rename whose target ends in "/three-word.txt" fails, with EIO. The flag lets
// every later rename onto that name go through to renameat2, so the writer can still move files
// there after the failure.
int FailOnThirdList(const char* from, const char* to, unsigned flags) {
    if (!g_thirdListFailed && std::string_view(to).ends_with("/three-word.txt")) {
        g_thirdListFailed = true;
        errno = EIO;
        return -1;
    }
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

// The same on a file system that cannot exchange two names.
int FailOnThirdListWithoutExchange(const char* from, const char* to, unsigned flags) {
    // An exchange request fails with EINVAL before the third-list check and leaves the flag alone.
    // Every other rename goes through FailOnThirdList, so the third list still fails exactly once.
    if (flags & RENAME_EXCHANGE) {
        errno = EINVAL;
        return -1;
    }
    return FailOnThirdList(from, to, flags);
}

int RenameWithoutExchange(const char* from, const char* to, unsigned flags) {
    // Only exchange requests fail. Plain renames go straight to renameat2, so the commit must
    // succeed without exchanging names.
    if (flags & RENAME_EXCHANGE) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

// Gives each category one line, the text plus the category's number (for example "new0" to
// "new5"), so each file's content shows which list it holds.
void WriteAll(ListFilesWriter& writer, const std::string& text) {
    for (int c = 0; c < kDomainCategoryCount; ++c)
        writer.WriteLines(static_cast<DomainCategory>(c), {text + std::to_string(c)});
}

// There are three starting states (all six lists, none, four) for each of the two rename
// functions. Commit must throw a FileError that names three-word.txt, and the folder must then
// match its earlier snapshot exactly, with no extra entries.
TEST(ListFilesWriter, AFailedReplacementLeavesEveryEarlierListAsItWas) {
    // Earlier lists: all six, none, or some.
    for (const int earlier : {6, 0, 4})
        for (const RenameFunction rename : {FailOnThirdList, FailOnThirdListWithoutExchange}) {
            SCOPED_TRACE(std::to_string(earlier) + " earlier lists" +
                         (rename == FailOnThirdList ? "" : ", no exchange"));
            Folder folder;
            for (int c = 0; c < earlier; ++c)
                Put(folder.Path() / ListFileName(static_cast<DomainCategory>(c)),
                    "old" + std::to_string(c));
            // The snapshot is taken before any writer exists, so it holds only the old lists.
            const auto before = Contents(folder.Path());
            // Reset for each case, so the third list fails once per commit.
            g_thirdListFailed = false;
            {
                // The writer lives in an inner block, so whatever its destructor does has happened
                // before the folder is compared.
                ListFilesWriter writer(folder.Path(), rename);
                WriteAll(writer, "new");
                try {
                    writer.Commit();
                    // Reaching this line means Commit returned normally, which is a failure for
                    // this test.
                    ADD_FAILURE() << "committed";
                } catch (const FileError& error) {
                    // The error names the third list's final path, not the temporary file being
                    // renamed. The message ends in EIO's number.
                    EXPECT_EQ(error.Name(), folder.Path() / "three-word.txt");
                    EXPECT_STREQ(error.what(), "I/O error 5");
                }
            }
            EXPECT_EQ(Contents(folder.Path()), before);
        }
}

// A default RenameFunction{} tests as false, so the trace adds ", no exchange" only for
// RenameWithoutExchange. Either way the folder must end up holding exactly the six new lists.
TEST(ListFilesWriter, ReplacesAllSixAndLeavesNothingElse) {
    for (const int earlier : {6, 0, 3})
        for (const RenameFunction rename : {RenameFunction{}, RenameWithoutExchange}) {
            SCOPED_TRACE(std::to_string(earlier) + " earlier lists" +
                         (rename ? ", no exchange" : ""));
            Folder folder;
            for (int c = 0; c < earlier; ++c)
                Put(folder.Path() / ListFileName(static_cast<DomainCategory>(c)), "old");
            {
                ListFilesWriter writer(folder.Path(), rename);
                WriteAll(writer, "new");
                writer.Commit();
            }
            // Each list holds its one line plus a trailing newline, for example "new2\n". The old
            // text "old" must be gone even where it existed.
            std::map<std::string, std::string> expected;
            for (int c = 0; c < kDomainCategoryCount; ++c)
                expected[std::string(ListFileName(static_cast<DomainCategory>(c)))] =
                    "new" + std::to_string(c) + "\n";
            EXPECT_EQ(Contents(folder.Path()), expected);
        }
}

TEST(OutputFolder, RemovesOnlyThisToolsStaleTemporaryFiles) {
    Folder folder;
    // These are the names expected to be removed: a dot, a list file name, a dot and exactly six
    // letters or digits, plus the probe name with a six-character suffix.
    const std::vector<std::string> stale = {".one-word.txt.a1B2c3", ".other.txt.XyZ789",
                                            ".three-word-hyphen.txt.000000",
                                            ".corvantis-probe.abcdef"};
    // These names stay: the list itself, a dot name with no suffix, suffixes of three characters
    // or containing a hyphen, a name that is not a list, and an ordinary file.
    const std::vector<std::string> kept = {"one-word.txt",      ".one-word.txt",
                                           ".one-word.txt.abc", ".one-word.txt.abc-ef",
                                           ".notes.txt.abcdef", "mine.txt"};
    for (const std::string& name : stale) Put(folder.Path() / name, "x");
    for (const std::string& name : kept) Put(folder.Path() / name, "x");
    // Constructing OutputFolder does the clearing; no other call is needed.
    const OutputFolder ready(folder.Path());
    std::vector<std::string> left;
    // Contents returns a sorted map, so the names come out sorted, matching the sorted expected
    // list.
    for (const auto& [name, text] : Contents(folder.Path())) left.push_back(name);
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

TEST(OutputFolder, IsHeldLockedWhileInUse) {
    Folder folder;
    // Opens a second descriptor on the folder. flock locks belong to the open file, so this
    // contends with OutputFolder's lock even within the same process. LOCK_NB returns failure at
    // once instead of blocking.
    const auto tryLock = [&] {
        const FileDescriptor other(::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY));
        return ::flock(other.Get(), LOCK_EX | LOCK_NB) == 0;
    };
    {
        const OutputFolder ready(folder.Path());
        EXPECT_FALSE(tryLock());
    }
    // With OutputFolder destroyed, the lock has been released.
    EXPECT_TRUE(tryLock());
}

}  // namespace
}  // namespace corvantis
