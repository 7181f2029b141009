// The progress line: drawn on a terminal for a large file and cleared
// before the statistics, absent when standard error is not a terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/cli/CliTestSupport.h"

namespace corvantis::test {
namespace {

// Runs the program with standard error on a pseudo-terminal in raw mode (no
// LF to CR LF translation) and returns what reached the terminal.
std::string RunWithTerminalStderr(const std::vector<std::string>& args,
                                  const std::filesystem::path& outFile, int& exitCode) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    const std::string slaveName = ::ptsname(master);

    std::vector<std::string> argvStrings{ProgramCopy().string()};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argvStrings) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
        termios mode{};
        ::tcgetattr(slave, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(slave, TCSANOW, &mode);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        ::close(master);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Read while the program runs so that it never blocks on a full terminal.
    std::string text;
    int status = 0;
    for (bool exited = false; !exited;) {
        exited = ::waitpid(pid, &status, WNOHANG) == pid;
        pollfd fd{master, POLLIN, 0};
        while (::poll(&fd, 1, exited ? 0 : 50) > 0) {
            char buffer[4096];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0) break;  // EIO once the last slave is closed
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(master);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return text;
}

TEST(ProgressTest, DrawnOnATerminalForALargeFileOnly) {
    TempFolder temp;
    const std::filesystem::path input = temp / "large.txt";
    std::string list;
    for (int i = 0; i < 700'000; ++i) list += "sky.com\n";  // 5.3 MiB
    WriteFile(input, list);
    std::vector<std::string> args = WordlistArgs(temp, FixturePath("wordlist.txt"));
    args.push_back(input.string());
    const std::string statistics = Statistics(700'000, 700'000, 0, 0, 0, 0, 0);

    int exitCode = -1;
    const std::string terminal = RunWithTerminalStderr(args, temp / "out", exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(terminal.starts_with("\r")) << terminal;
    EXPECT_NE(terminal.find(" of 5.3 MiB ("), std::string::npos) << terminal;
    EXPECT_NE(terminal.find(" domains/s"), std::string::npos) << terminal;
    // Cleared before the statistics, which start on a clean line.
    EXPECT_TRUE(terminal.ends_with("\r\x1b[K" + statistics)) << terminal;

    const RunResult notTerminal = RunProgram(args);
    EXPECT_EQ(notTerminal.Err, statistics);

    // Directory mode names each phase after reading; sorting in memory, or
    // with --memory too small for the list, spilling runs and merging them.
    for (const bool spill : {false, true}) {
        SCOPED_TRACE(spill ? "spilled" : "in memory");
        std::vector<std::string> directory = args;
        directory.insert(directory.end() - 1, {"--output-dir", (temp / "lists").string()});
        if (spill) directory.insert(directory.end() - 1, {"--memory", "16M"});
        const std::string phases = RunWithTerminalStderr(directory, temp / "out", exitCode);
        EXPECT_EQ(exitCode, 0);
        EXPECT_NE(phases.find("\rreading: "), std::string::npos) << phases;
        for (const char* phase : spill ? std::vector<const char*>{"\rmerging: "}
                                       : std::vector<const char*>{"\rsorting: ", "\rwriting: "}) {
            EXPECT_NE(phases.find(phase), std::string::npos) << phase << phases;
        }
        EXPECT_TRUE(phases.ends_with("\r\x1b[K")) << phases;
    }

    // A small file on a terminal: no progress line.
    const std::filesystem::path small = temp / "small.txt";
    WriteFile(small, "sky.com\n");
    args.back() = small.string();
    EXPECT_EQ(RunWithTerminalStderr(args, temp / "out", exitCode), Statistics(1, 1, 0, 0, 0, 0, 0));
}

}  // namespace
}  // namespace corvantis::test
