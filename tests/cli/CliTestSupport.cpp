/*
 * Starts the classifier, or another program such as the Python record reader, as a child process
 * with a controlled environment, standard input, output files and resource limits, and collects
 * its exit code and output. RunningProgram forks and execs in its constructor and sends stdout and
 * stderr to files in its own temporary folder. When StdinText is given, a thread feeds it into a
 * pipe. Wait polls for the child's end, kills it after the time-out and reads the captured files
 * back; the destructor kills and reaps a child that is still running, then joins the feeder. The
 * other helpers write and read files, build wordlist arguments, decode the record reader's hex
 * output and format the statistics text.
 */
#include "tests/cli/CliTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/WaitUntil.h"

namespace corvantis::test {

// CORVANTIS_BIN_DIR comes from the build as a compile-time definition.
std::filesystem::path BuiltProgram() {
    return std::filesystem::path(CORVANTIS_BIN_DIR) / "corvantis-classify";
}

const std::filesystem::path& ProgramCopy() {
    // Function-local statics are built once, on first call; folder is constructed before program,
    // so it is destroyed after it and the copy lives until the test executable exits.
    static const TempFolder folder;
    static const std::filesystem::path program = [] {
        // copy_file with default options fails if the target exists, which cannot happen because
        // the lambda runs only once, in a fresh folder.
        const std::filesystem::path copy = folder / "corvantis-classify";
        std::filesystem::copy_file(BuiltProgram(), copy);
        // The reading model, for --reading; it changes nothing else.
        std::filesystem::copy_file(BuiltProgram().parent_path() / "reading.model",
                                   folder / "reading.model");
        return copy;
    }();
    return program;
}

std::filesystem::path FixturePath(std::string_view name) {
    return std::filesystem::path(CORVANTIS_TEST_DATA_DIR) / "cli" / name;
}

// Truncates any existing file. The check after the write catches a failed open as well as a failed
// write, because the stream's fail state persists.
void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

// Streams rdbuf, so every byte, NULs included, comes back unchanged; an empty file gives an empty
// string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// directory_iterator gives entries in no fixed order and skips "." and "..", so the names are
// sorted for stable comparisons; the listing is not recursive.
std::vector<std::string> SortedNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

RunningProgram::RunningProgram(const std::vector<std::string>& args, const RunOptions& options)
    : m_options(options) {
    // Output goes through files, not pipes, so a child that writes a lot can
    // never block on a parent that is not reading yet.
    const std::filesystem::path outPath = options.StdoutFile.value_or(m_capture / "stdout");
    const std::filesystem::path errPath = m_capture / "stderr";
    const std::filesystem::path inPath = options.Stdin.value_or("/dev/null");
    const std::filesystem::path program = options.Program.value_or(ProgramCopy());

    // argv[0] is the program's own path. The char pointers point into argvStrings, which must not
    // change until execve.
    std::vector<std::string> argvStrings{program.string()};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argvStrings) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The fixed variables come first and options.Environment after them; the loop below lets a
    // later entry win. For example, Environment {"LC_ALL", "POSIX"} first pushes LC_ALL=C.UTF-8,
    // then erases it and pushes LC_ALL=POSIX.
    std::vector<std::pair<std::string, std::string>> variables = {
        {"XDG_CONFIG_HOME", (m_capture / "config-home").string()},
        {"XDG_CONFIG_DIRS", (m_capture / "config-dirs").string()},
        // The sort order is the locale-neutral one on every machine.
        {"LC_ALL", "C.UTF-8"},
    };
    variables.insert(variables.end(), options.Environment.begin(), options.Environment.end());
    std::vector<std::string> envStrings;
    // Copies the test's own environment, leaving out every name that variables will set.
    for (char** entry = environ; *entry; ++entry) {
        // The name is the text before the first '='; strcspn returns the whole length when there
        // is no '='.
        const std::string_view name = std::string_view(*entry).substr(0, std::strcspn(*entry, "="));
        if (std::ranges::none_of(variables, [&](const auto& v) { return v.first == name; }))
            envStrings.emplace_back(*entry);
    }
    // Erasing before each push keeps one entry per name, the last given.
    for (const auto& [name, value] : variables) {
        std::erase_if(envStrings, [&](const std::string& e) { return e.starts_with(name + "="); });
        envStrings.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& entry : envStrings) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The pipe exists only for NeverEnds. O_CLOEXEC closes both original ends at exec, while the
    // dup2 copy on descriptor 0 survives because dup2 clears that flag.
    int stdinPipe[2] = {-1, -1};
    if (options.StdinIs == StdinKind::NeverEnds && ::pipe2(stdinPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // Between fork and execve the child only sets up descriptors, limits and the working folder;
    // any failure ends it with _exit(127), which Wait reports as exit code 127.
    m_pid = ::fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        // The test process may ignore SIGPIPE (see below); the program must not.
        ::signal(SIGPIPE, SIG_DFL);
        // Outputs are opened before chdir, so a relative StdoutFile or Stdin path is resolved
        // against the test's working folder, not WorkingFolder.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0) ::_exit(127);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        switch (options.StdinIs) {
            case StdinKind::File: {
                const int in = ::open(inPath.c_str(), O_RDONLY);
                if (in < 0) ::_exit(127);
                ::dup2(in, STDIN_FILENO);
                break;
            }
            // The program starts with no descriptor 0 at all, unlike the empty /dev/null of
            // StdinKind::File.
            case StdinKind::Closed:
                ::close(STDIN_FILENO);
                break;
            case StdinKind::NeverEnds:
                ::dup2(stdinPipe[0], STDIN_FILENO);
                break;
        }
        if (options.WorkingFolder && ::chdir(options.WorkingFolder->c_str()) != 0) ::_exit(127);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // program.
        if (options.FileSizeLimit) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{*options.FileSizeLimit, *options.FileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
        }
        if (options.AddressSpaceLimit) {
            const rlimit limit{*options.AddressSpaceLimit, *options.AddressSpaceLimit};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // The parent keeps only the write end, so once the child is gone a write to the pipe fails at
    // once.
    if (stdinPipe[0] >= 0) ::close(stdinPipe[0]);
    m_stdinWriter = stdinPipe[1];
    // With a StdinKind other than NeverEnds, m_stdinWriter is -1, so the first write fails and the
    // thread ends at once.
    if (!options.StdinText.empty()) {
        // A program that ends before reading it all must not take the test
        // down with SIGPIPE.
        ::signal(SIGPIPE, SIG_IGN);
        // From a thread: the pipe takes 64 KiB, then waits for the program.
        m_feeder = std::thread([fd = m_stdinWriter, text = options.StdinText] {
            std::string_view rest = text;
            while (!rest.empty()) {
                // Partial writes are resumed from the unwritten rest. An error or a zero result
                // stops the feeder, but the write end stays open, so the program never sees end of
                // input.
                const ssize_t n = ::write(fd, rest.data(), rest.size());
                if (n <= 0) return;
                rest.remove_prefix(static_cast<std::size_t>(n));
            }
        });
    }
}

// The kill must come before the join, because the feeder may be blocked writing to a program that
// has stopped reading.
RunningProgram::~RunningProgram() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        // waitpid is retried on EINTR so the child is reaped and leaves no zombie.
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    // The program has gone, so a blocked write fails at once.
    if (m_feeder.joinable()) m_feeder.join();
    // Closed only after the join, because the feeder writes to this descriptor.
    if (m_stdinWriter >= 0) ::close(m_stdinWriter);
}

void RunningProgram::Signal(int signal) const { ::kill(m_pid, signal); }

// Reads whatever has reached the capture file so far; before the child has created it, the result
// is empty.
std::string RunningProgram::ErrSoFar() const {
    const std::filesystem::path err = m_capture / "stderr";
    return std::filesystem::exists(err) ? ReadFile(err) : std::string();
}

// Polls with WNOHANG through WaitUntil. An EINTR counts as not reaped yet; any other waitpid error
// throws.
RunResult RunningProgram::Wait(int seconds) {
    RunResult result;
    int status = 0;
    const auto reaped = [&] {
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
        return done == m_pid;
    };
    const bool timedOut = !WaitUntil(reaped, std::chrono::seconds(seconds));
    if (timedOut) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // With m_pid at -1 the destructor kills and reaps nothing.
    m_pid = -1;
    // For example, exit(3) gives 3, death by a signal gives -1, and a time-out gives -2, although
    // the status then records SIGKILL.
    result.ExitCode = timedOut ? -2 : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!m_options.StdoutFile) result.Out = ReadFile(m_capture / "stdout");
    result.Err = ReadFile(m_capture / "stderr");
    return result;
}

// Waits up to the default 120 seconds.
RunResult RunProgram(const std::vector<std::string>& args, const RunOptions& options) {
    RunningProgram program(args, options);
    return program.Wait();
}

// For example, WordlistArgs(f, "w.txt") gives --wordlist1 w.txt and both other slots
// f/empty-wordlist.txt. The empty file is written once per folder and reused afterwards.
std::vector<std::string> WordlistArgs(const TempFolder& folder,
                                      const std::filesystem::path& wordlist1,
                                      const std::filesystem::path& wordlist2,
                                      const std::filesystem::path& wordlist3) {
    const std::filesystem::path empty = folder / "empty-wordlist.txt";
    if (!std::filesystem::exists(empty)) WriteFile(empty, "");
    const auto orEmpty = [&](const std::filesystem::path& path) {
        return (path.empty() ? empty : path).string();
    };
    return {"--wordlist1",      orEmpty(wordlist1), "--wordlist2",
            orEmpty(wordlist2), "--wordlist3",      orEmpty(wordlist3)};
}

namespace {

// Overwrites records.<format> in folder and runs the reader script under CORVANTIS_PYTHON3.
// EXPECT_EQ only records a failure, so the output is returned even when the reader fails.
std::string RunRecordReader(const TempFolder& folder, std::string_view format,
                            std::string_view bytes, bool countOnly) {
    const std::filesystem::path file = folder / ("records." + std::string(format));
    WriteFile(file, bytes);
    std::vector<std::string> args{CORVANTIS_RECORD_READER, std::string(format), file.string()};
    if (countOnly) args.push_back("--count");
    RunOptions options;
    options.Program = CORVANTIS_PYTHON3;
    const RunResult run = RunProgram(args, options);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return run.Out;
}

}  // namespace

std::size_t CountRecordsBack(const TempFolder& folder, std::string_view format,
                             std::string_view bytes) {
    const std::string out = RunRecordReader(folder, format, bytes, true);
    // No output counts as 0 records; stoul parses the leading digits and ignores the trailing
    // newline.
    return out.empty() ? 0 : std::stoul(out);
}

std::vector<std::vector<std::string>> ReadRecordsBack(const TempFolder& folder,
                                                      std::string_view format,
                                                      std::string_view bytes) {
    const std::string output = RunRecordReader(folder, format, bytes, false);

    // Each pair of hex digits becomes one byte, so "6162" gives "ab"; an odd last digit is
    // dropped, and an empty field gives an empty string.
    const auto unhex = [](std::string_view hex) {
        std::string text;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            text += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
        return text;
    };
    std::vector<std::vector<std::string>> records;
    std::string_view out = output;
    // Each newline-ended line is one record, and text after the last newline is ignored. Fields
    // are split on single spaces, so "61 62\n" gives {{"a", "b"}}, and an empty line gives one
    // record with one empty field.
    for (std::size_t end; (end = out.find('\n')) != std::string_view::npos;
         out.remove_prefix(end + 1)) {
        std::vector<std::string>& fields = records.emplace_back();
        std::string_view line = out.substr(0, end);
        for (;;) {
            const std::size_t space = line.find(' ');
            fields.push_back(unhex(line.substr(0, space)));
            if (space == std::string_view::npos) break;
            line.remove_prefix(space + 1);
        }
    }
    return records;
}

// The source's "\\w" is a literal backslash followed by w. For example, Statistics(3, 0, 1, 0, 1,
// 0, 1) starts with "Total domains: 3\n1 word: 0\n2 word: 1\n".
std::string Statistics(int total, int oneWord, int twoWord, int threeWord, int twoWordHyphen,
                       int threeWordHyphen, int other) {
    return "Total domains: " + std::to_string(total) + "\n1 word: " + std::to_string(oneWord) +
           "\n2 word: " + std::to_string(twoWord) + "\n3 word: " + std::to_string(threeWord) +
           "\n2 word \\w h: " + std::to_string(twoWordHyphen) +
           "\n3 word \\w h: " + std::to_string(threeWordHyphen) +
           "\nOther: " + std::to_string(other) + "\n";
}

}  // namespace corvantis::test
