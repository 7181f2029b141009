// The progress line as a user at a terminal meets it: drawn on standard
// error for a large input and cleared before the statistics, never among
// records on their own terminal, nor on a dumb one unless asked; the
// terminal is a pseudo-terminal, so the test needs none.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "tests/cli/CliTestSupport.h"

namespace corvantis::test {
namespace {

struct TerminalRun {
    std::vector<std::string> args;
    // Standard output on the terminal too, else into outFile.
    bool stdoutOnTerminal = false;
    const char* term = "xterm";  // nullptr: TERM unset
    unsigned short columns = 200;
    // Given through a pipe when set, else standard input is /dev/null.
    std::optional<std::string> stdinText = std::nullopt;
};

struct TerminalResult {
    int exitCode = -1;
    std::string terminal;  // every byte that reached the terminal
};

// Runs the program with standard error on a pseudo-terminal in raw mode (no
// LF to CR LF translation).
TerminalResult RunOnTerminal(const TerminalRun& run, const std::filesystem::path& outFile) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    const std::string slaveName = ::ptsname(master);

    std::vector<std::string> argvStrings{ProgramCopy().string()};
    argvStrings.insert(argvStrings.end(), run.args.begin(), run.args.end());
    std::vector<char*> argv;
    for (std::string& arg : argvStrings) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int input[2] = {-1, -1};
    if (run.stdinText && ::pipe(input) != 0) throw std::runtime_error("no pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
        termios mode{};
        ::tcgetattr(slave, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(slave, TCSANOW, &mode);
        const winsize size{.ws_row = 24, .ws_col = run.columns, .ws_xpixel = 0, .ws_ypixel = 0};
        ::ioctl(slave, TIOCSWINSZ, &size);
        if (run.term) {
            ::setenv("TERM", run.term, 1);
        } else {
            ::unsetenv("TERM");
        }
        const int in = run.stdinText ? input[0] : ::open("/dev/null", O_RDONLY);
        const int out = run.stdoutOnTerminal
                            ? slave
                            : ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        if (run.stdinText) ::close(input[1]);
        ::close(master);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::thread feeder;
    if (run.stdinText) {
        ::close(input[0]);
        feeder = std::thread([&] {
            std::string_view rest = *run.stdinText;
            while (!rest.empty()) {
                const ssize_t put = ::write(input[1], rest.data(), rest.size());
                if (put <= 0) break;
                rest.remove_prefix(static_cast<std::size_t>(put));
            }
            ::close(input[1]);
        });
    }
    // Read while the program runs so that it never blocks on a full terminal.
    TerminalResult result;
    int status = 0;
    for (bool exited = false; !exited;) {
        exited = ::waitpid(pid, &status, WNOHANG) == pid;
        pollfd fd{master, POLLIN, 0};
        while (::poll(&fd, 1, exited ? 0 : 50) > 0) {
            char buffer[65536];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0) break;  // EIO once the last slave is closed
            result.terminal.append(buffer, static_cast<std::size_t>(got));
        }
    }
    if (feeder.joinable()) feeder.join();
    ::close(master);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool Has(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < kLines; ++i) m_list += "sky.com\n";  // 5.3 MiB
        m_input = m_temp / "large.txt";
        WriteFile(m_input, m_list);
    }
    std::vector<std::string> Args(std::vector<std::string> more) const {
        std::vector<std::string> args = WordlistArgs(m_temp, FixturePath("wordlist.txt"));
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    static constexpr int kLines = 700'000;
    const std::string m_statistics = Statistics(kLines, kLines, 0, 0, 0, 0, 0);
    TempFolder m_temp;
    std::string m_list;
    std::filesystem::path m_input;
};

TEST_F(ProgressTest, DrawnOnATerminalForALargeFileAndClearedBeforeTheStatistics) {
    const TerminalResult run = RunOnTerminal({.args = Args({m_input.string()})}, m_temp / "out");
    EXPECT_EQ(run.exitCode, 0);
    // The first line drawn; how long the run takes, and so how many lines
    // follow and whether they give a time left yet, is the machine's.
    EXPECT_TRUE(run.terminal.starts_with("\rreading: ")) << run.terminal;
    const std::string first = run.terminal.substr(0, run.terminal.find("\x1b[K"));
    EXPECT_TRUE(Has(first, " of 5.3 MiB (")) << run.terminal;
    EXPECT_TRUE(Has(first, " domains/s, ")) << run.terminal;
    EXPECT_TRUE(Has(first, " elapsed")) << run.terminal;
    EXPECT_TRUE(run.terminal.ends_with("\r\x1b[K" + m_statistics)) << run.terminal;
    EXPECT_EQ(ReadFile(m_temp / "out").size(),
              kLines * std::string_view("OneWord\tSky.com\n").size());

    // Not a terminal: the statistics alone.
    EXPECT_EQ(RunProgram(Args({m_input.string()})).Err, m_statistics);

    // A small file: no line.
    const std::filesystem::path small = m_temp / "small.txt";
    WriteFile(small, "sky.com\n");
    EXPECT_EQ(RunOnTerminal({.args = Args({small.string()})}, m_temp / "out").terminal,
              Statistics(1, 1, 0, 0, 0, 0, 0));
}

TEST_F(ProgressTest, NeverAmongTheRecordsUnlessAskedOrOnADumbTerminal) {
    const struct {
        const char* what;
        TerminalRun run;
        bool drawn;
        bool escapes;  // cursor control (ESC [ K) used
    } cases[] = {
        {"records on the same terminal",
         {.args = Args({m_input.string()}), .stdoutOnTerminal = true},
         false,
         false},
        {"records on the same terminal, --progress",
         {.args = Args({"--progress", m_input.string()}), .stdoutOnTerminal = true},
         true,
         true},
        {"TERM=dumb", {.args = Args({m_input.string()}), .term = "dumb"}, false, false},
        {"TERM unset", {.args = Args({m_input.string()}), .term = nullptr}, false, false},
        {"TERM=dumb, --progress: blanks instead of escapes",
         {.args = Args({"--progress", m_input.string()}), .term = "dumb"},
         true,
         false},
        {"--no-progress", {.args = Args({"--no-progress", m_input.string()})}, false, false},
        {"the last of the two wins",
         {.args = Args({"--no-progress", "--progress", m_input.string()})},
         true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TerminalResult run = RunOnTerminal(c.run, m_temp / "out");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(Has(run.terminal, "\rreading: "), c.drawn) << run.terminal.substr(0, 400);
        EXPECT_EQ(Has(run.terminal, "\x1b"), c.escapes) << run.terminal.substr(0, 400);
        EXPECT_TRUE(run.terminal.ends_with(m_statistics));
        // Whatever was drawn is gone before the statistics start.
        if (c.drawn && !c.escapes) {
            const std::size_t statistics = run.terminal.size() - m_statistics.size();
            const std::size_t lastReturn = run.terminal.rfind('\r', statistics - 1);
            EXPECT_EQ(lastReturn, statistics - 1);
            EXPECT_EQ(
                run.terminal.find_first_not_of(' ', run.terminal.rfind('\r', lastReturn - 1) + 1),
                lastReturn);
        }
    }
}

TEST_F(ProgressTest, APipeShowsTheDomainsReadOnceItIsLarge) {
    const TerminalResult run =
        RunOnTerminal({.args = Args({}), .stdinText = m_list}, m_temp / "out");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.terminal.starts_with("\rreading: ")) << run.terminal;
    EXPECT_TRUE(Has(run.terminal, " domains, ")) << run.terminal;
    EXPECT_FALSE(Has(run.terminal, " MiB")) << run.terminal;
    EXPECT_TRUE(run.terminal.ends_with("\r\x1b[K" + m_statistics)) << run.terminal;

    // A short pipe draws nothing.
    EXPECT_EQ(RunOnTerminal({.args = Args({}), .stdinText = "sky.com\n"}, m_temp / "out").terminal,
              Statistics(1, 1, 0, 0, 0, 0, 0));
}

TEST_F(ProgressTest, DirectoryModeNamesEachPhaseAndFitsTheTerminal) {
    // Sorting in memory, or with --memory too small for the list, spilling
    // runs and merging them; on a narrow terminal no line wraps.
    for (const bool spill : {false, true}) {
        SCOPED_TRACE(spill ? "spilled" : "in memory");
        std::vector<std::string> args = {"--output-dir", (m_temp / "lists").string()};
        if (spill) args.insert(args.end(), {"--memory", "16M"});
        args.push_back(m_input.string());
        // The records go to files: the same terminal for the statistics is no hindrance.
        const TerminalResult run = RunOnTerminal(
            {.args = Args(args), .stdoutOnTerminal = true, .columns = 40}, m_temp / "out");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(Has(run.terminal, "\rreading: ")) << run.terminal;
        for (const char* phase : spill ? std::vector<const char*>{"\rmerging: "}
                                       : std::vector<const char*>{"\rsorting: ", "\rwriting: "}) {
            EXPECT_TRUE(Has(run.terminal, phase)) << phase << run.terminal;
        }
        EXPECT_TRUE(run.terminal.ends_with("\r\x1b[K" + m_statistics)) << run.terminal;
        for (std::size_t start = run.terminal.find('\r'); start != std::string::npos;
             start = run.terminal.find('\r', start + 1)) {
            const std::size_t end = run.terminal.find_first_of("\r\x1b", start + 1);
            if (end == std::string::npos) break;  // the statistics
            EXPECT_LE(end - start - 1, 39u) << run.terminal.substr(start, end - start);
        }
    }
}

}  // namespace
}  // namespace corvantis::test
