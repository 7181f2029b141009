// How the domain list is read: line ends, NUL, text encodings, and input
// that arrives a little at a time through a pipe.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "tests/cli/CliTestSupport.h"
#include "tests/support/WaitUntil.h"

namespace corvantis::test {
namespace {

class InputTest : public CliTest {};

// Each case is run once with the path as an argument and once with the same bytes on standard
// input, so both readers must split lines alike; a line with no dot, such as "nodot", gives no
// record.
TEST_F(InputTest, LineEndsAndNul) {
    // The cases with a NUL build their strings with an explicit length, since constructing from a
    // plain char pointer would stop at the NUL: 8 + 7 + 1 + 13 gives 29.
    const struct {
        const char* what;
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"CR only", "sky.com\rblue-sky.com\rnodot\r",
         "OneWord\tSky.com\nTwoWordHyphen\tBlue-Sky.com\n"},
        {"CR LF, and no end on the last line", "sky.com\r\nblue-sky.com\r\nbox.net",
         "OneWord\tSky.com\nTwoWordHyphen\tBlue-Sky.com\nOneWord\tBox.net\n"},
        {"LF CR is two line ends", "sky.com\n\rbox.net\n", "OneWord\tSky.com\nOneWord\tBox.net\n"},
        {"NUL ends the list", std::string("sky.com\nbox.net\0blue-sky.com\n", 29),
         "OneWord\tSky.com\nOneWord\tBox.net\n"},
        {"NUL first", std::string("\0sky.com\n", 9), ""},
    };
    const std::filesystem::path input = m_temp / "input.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(input, c.bytes);
        for (const bool fromStdin : {false, true}) {
            SCOPED_TRACE(fromStdin ? "standard input" : "file");
            RunOptions options;
            // With Stdin set no path is passed, so the program has only standard input to read.
            if (fromStdin) options.Stdin = input;
            const RunResult run =
                RunProgram(Args(fromStdin ? std::vector<std::string>{}
                                          : std::vector<std::string>{input.string()}),
                           options);
            EXPECT_EQ(run.ExitCode, 0) << run.Err;
            EXPECT_EQ(run.Out, c.expected);
        }
    }
}

// The expected bytes are UTF-8 (\xc3\xa9 is é), so a word from the Windows-1252 list matches its
// UTF-8 spelling in the domains.
TEST_F(InputTest, Windows1252WordlistMeetsUtf8List) {
    const RunResult run = RunProgram({"--wordlist1", FixturePath("wordlist-1252.txt").string(),
                                      FixturePath("domains-utf8.txt").string()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // Only ASCII letters change case: "über" keeps its first letter, and
    // "MÜLLER" becomes "mÜller", which is no word.
    EXPECT_EQ(run.Out,
              "OneWord\tCaf\xc3\xa9.com\n"
              "TwoWord\tCaf\xc3\xa9"
              "Box.fr\n"
              "TwoWordHyphen\tM\xc3\xbcller-Box.de\n"
              "TwoWord\t\xc3\xbc"
              "berBox.de\n"
              "Other\tm\xc3\x9cller.de\n");
}

// \xe9 alone is not valid UTF-8, so that line is taken as Windows-1252 and its é is written back
// as \xc3\xa9.
TEST_F(InputTest, ALineThatIsNotUtf8IsReadAsWindows1252) {
    const std::filesystem::path input = m_temp / "input.txt";
    // The UTF-8 line stays UTF-8 although another line of the list is not.
    WriteFile(input, "caf\xe9.com\nm\xc3\xbcller.de\n");
    const RunResult run =
        RunProgram({"--wordlist1", FixturePath("wordlist-1252.txt").string(), input.string()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "OneWord\tCaf\xc3\xa9.com\nOneWord\tM\xc3\xbcller.de\n");
}

// The program with its standard input and output on pipes, standard error
// in a file.
class PipedProgram {
public:
    // Pipe in carries the test's writes to the child's standard input, pipe out carries the
    // child's standard output back; argv points into argvStrings, which lives until execv in the
    // child.
    explicit PipedProgram(std::vector<std::string> args, const std::filesystem::path& errFile) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
        std::vector<std::string> argvStrings{ProgramCopy().string()};
        argvStrings.insert(argvStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : argvStrings) argv.push_back(arg.data());
        argv.push_back(nullptr);
        // A program that ended early must fail the test, not kill it.
        ::signal(SIGPIPE, SIG_IGN);
        m_pid = ::fork();
        // The child restores the default SIGPIPE and closes its copies of the ends it does not
        // use; without closing in[1] it would hold its own input open and never see end of input,
        // and _exit(127) on a failed exec skips the parent's exit handlers.
        if (m_pid == 0) {
            ::signal(SIGPIPE, SIG_DFL);
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            ::close(in[1]);
            ::close(out[0]);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The parent has already closed in[0] and out[1], so a read from m_out reaches end of file
        // once the child has exited.
        m_in = in[1];
        m_out = out[0];
    }
    // The object owns two descriptors and a process; a copy would close them and kill the child
    // twice.
    PipedProgram(const PipedProgram&) = delete;
    PipedProgram& operator=(const PipedProgram&) = delete;
    // Closing input first lets a child still reading see end of input; a child not yet reaped by
    // WaitForExit is killed and waited for, so no process outlives the test.
    ~PipedProgram() {
        CloseInput();
        ::close(m_out);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // SIGPIPE is ignored, so writing after the program has ended fails this assertion instead of
    // killing the test; ASSERT returns from Write only.
    void Write(std::string_view bytes) {
        ASSERT_EQ(::write(m_in, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Closing gives the program end of input; setting -1 makes a second call, such as the
    // destructor's, do nothing.
    void CloseInput() {
        if (m_in >= 0) ::close(m_in);
        m_in = -1;
    }
    // Standard output read until it holds `expected` bytes or 10 s pass.
    std::string ReadOutput(std::size_t expected) {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (text.size() < expected && std::chrono::steady_clock::now() < deadline) {
            pollfd fd{m_out, POLLIN, 0};
            // The 100 ms poll lets the loop check the deadline even when nothing arrives; end of
            // file or a read error stops early, returning what was read so the caller's comparison
            // fails.
            if (::poll(&fd, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(m_out, buffer, sizeof buffer);
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }
    // The exit status, or -1 when the program has not ended within 10 s.
    int WaitForExit() {
        int status = 0;
        if (!WaitUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; })) return -1;
        // A reaped child gets -1 so the destructor does not kill or wait for it again; death by a
        // signal also gives -1.
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
};

// The second line is written only after the first record has been read, so the program must emit
// each record before its input ends; statistics reach the file only after input is closed.
TEST_F(InputTest, StreamsEachLineAsItArrives) {
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        const std::filesystem::path err = m_temp / "stderr";
        PipedProgram program(Args({"--jobs", jobs}), err);
        program.Write("sky.com\n");
        const std::string first = "OneWord\tSky.com\n";
        EXPECT_EQ(program.ReadOutput(first.size()), first);
        program.Write("blue-sky.com\n");
        const std::string second = "TwoWordHyphen\tBlue-Sky.com\n";
        EXPECT_EQ(program.ReadOutput(second.size()), second);
        program.CloseInput();
        EXPECT_EQ(program.WaitForExit(), 0);
        EXPECT_EQ(ReadFile(err), Statistics(2, 1, 0, 0, 1, 0, 0));
    }
}

// The input pipe is never closed in either block, so the program must exit by itself; at a NUL it
// cannot count what a pipe still holds, so the message says only that the rest is not read, and
// the two huge minimum lengths make it fail with exit 1.
TEST_F(InputTest, EndsWithoutWaitingForTheRestOfAPipe) {
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        const std::filesystem::path err = m_temp / "stderr";
        {
            SCOPED_TRACE("at a NUL");
            PipedProgram program(Args({"--jobs", jobs}), err);
            program.Write(std::string_view("sky.com\n\0box.net\n", 17));
            EXPECT_EQ(program.WaitForExit(), 0);
            EXPECT_EQ(ReadFile(err), Statistics(1, 1, 0, 0, 0, 0, 0) +
                                         "corvantis-classify: standard input: line 2: a NUL byte "
                                         "ends the list; the rest is not read\n");
        }
        {
            SCOPED_TRACE("at an error");
            PipedProgram program(Args({"--jobs", jobs, "--min-word2-length", "2000000000",
                                       "--min-word3-length", "2000000000"}),
                                 err);
            program.Write("nowhere.com\n");
            EXPECT_EQ(program.WaitForExit(), 1);
            EXPECT_EQ(ReadFile(err), "corvantis-classify: Integer overflow\n");
        }
    }
}

}  // namespace
}  // namespace corvantis::test
