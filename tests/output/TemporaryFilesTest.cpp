// A run stopped by SIGINT, SIGTERM or SIGHUP leaves none of its temporary
// files behind and exits with 128 + the signal.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
}  // namespace corvantis
