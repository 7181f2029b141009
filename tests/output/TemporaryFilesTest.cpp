// A run stopped by SIGINT, SIGTERM or SIGHUP leaves none of its temporary
// files behind and exits with 128 + the signal; a signal while the six lists
// are swapped in waits, and the exit status says which lists stand.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/FileText.h"
#include "output/ListFiles.h"
#include "output/TemporaryFiles.h"
#include "tests/support/TempFolder.h"

namespace corvantis {
namespace {

namespace fs = std::filesystem;

TEST(TemporaryFiles, ASignalRemovesEveryRegisteredFileAndFolder) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const test::TempFolder temp;  // the child leaves by _exit, so only the parent removes it
        const fs::path& folder = temp.Path();
        const fs::path kept = folder / "kept.txt";
        std::ofstream(kept) << "not ours";

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // As the program does: first thing, before any other thread.
            TemporaryFiles::RemoveOnSignals();
            std::string file = (folder / ".one-word.txt.XXXXXX").string();
            std::string spill = (folder / ".spill.XXXXXX").string();
            if (TemporaryFiles::CreateFile(file) < 0 || !TemporaryFiles::CreateFolder(spill))
                ::_exit(90);
            std::ofstream(fs::path(spill) / "run-1") << "sorted lines";
            // Sent to the process, as a terminal or kill(1) sends it.
            ::kill(::getpid(), signal);
            ::sleep(60);
            ::_exit(91);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);

        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"kept.txt"});
    }
}

// While the lists are swapped in: the signal comes as the second list goes
// into place, and the swap goes on as the watcher waits for it.
bool g_failThirdList = false;
int SignalDuringSwap(const char* from, const char* to, unsigned flags) {
    const std::string_view target(to);
    if (target.ends_with("/two-word.txt")) {
        ::kill(::getpid(), SIGTERM);
        ::usleep(100'000);  // the watcher now waits for the swap
    }
    if (g_failThirdList && target.ends_with("/three-word.txt")) {
        errno = EIO;
        return -1;
    }
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

// A signal during the swap used to exit 143 once the swap was done, with
// all six new lists in place, as if the run had been stopped.
TEST(TemporaryFiles, ASignalDuringTheSwapLetsTheOutcomeAndExitStatusAgree) {
    const struct {
        const char* what;
        bool failThirdList;
        int exitStatus;
        const char* lists;  // the text all six lists then hold
    } cases[] = {
        {"swap completes: the run finishes", false, 0, "new\n"},
        {"swap fails: the earlier lists are back and the run stops", true, 128 + SIGTERM, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TempFolder temp;
        const fs::path& folder = temp.Path();
        for (int list = 0; list < kDomainCategoryCount; ++list)
            std::ofstream(folder / ListFileName(static_cast<DomainCategory>(list))) << "old";

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TemporaryFiles::RemoveOnSignals();
            g_failThirdList = c.failThirdList;
            try {
                ListFilesWriter writer(folder, SignalDuringSwap);
                for (int list = 0; list < kDomainCategoryCount; ++list)
                    writer.WriteLines(static_cast<DomainCategory>(list), {"new"});
                writer.Commit();
            } catch (...) {
                ::sleep(60);  // the watcher's exit comes first
                ::_exit(92);
            }
            // Time for the watcher to act, were it to stop the run now.
            ::usleep(300'000);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exitStatus);
        for (int list = 0; list < kDomainCategoryCount; ++list) {
            const fs::path path = folder / ListFileName(static_cast<DomainCategory>(list));
            EXPECT_EQ(ReadWholeFile(path), c.lists) << path;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
                  kDomainCategoryCount);
    }
}

}  // namespace
}  // namespace corvantis
