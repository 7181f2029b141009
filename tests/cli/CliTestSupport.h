#pragma once
// Running corvantis-classify as a child process, and temporary folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/TempFolder.h"

namespace corvantis::test {

// A program under AddressSanitizer reserves terabytes of address space for
// its shadow memory, so no run of it fits under an address-space limit.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// The program as built; tests run a copy (ProgramCopy) so that files placed
// beside the build's program cannot change their results.
std::filesystem::path BuiltProgram();
// A copy of the program in a folder of its own, with no wordlists beside it
// (only the reading model).
// Made once per test executable.
const std::filesystem::path& ProgramCopy();

std::filesystem::path FixturePath(std::string_view name);

void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);
// The names of what folder holds, sorted.
std::vector<std::string> SortedNames(const std::filesystem::path& folder);

enum class StdinKind {
    File,       // RunOptions::Stdin, else /dev/null
    Closed,     // descriptor 0 closed
    NeverEnds,  // a pipe that gives StdinText, then stays open and silent
};

struct RunOptions {
    StdinKind StdinIs = StdinKind::File;
    // Standard input: this file, else /dev/null.
    std::optional<std::filesystem::path> Stdin;
    std::string StdinText;  // StdinKind::NeverEnds
    // RLIMIT_FSIZE of the program, with SIGXFSZ ignored: writing past it
    // fails with EFBIG, as a disk that is full would fail a write.
    std::optional<std::uint64_t> FileSizeLimit;
    // RLIMIT_AS of the program (ulimit -v), in bytes.
    std::optional<std::uint64_t> AddressSpaceLimit;
    // Standard output goes here instead of being captured (e.g. /dev/full).
    std::optional<std::filesystem::path> StdoutFile;
    std::optional<std::filesystem::path> WorkingFolder;
    std::optional<std::filesystem::path> Program;  // default ProgramCopy()
    // Variables set for the program, over the test's own environment. Its
    // XDG_CONFIG_HOME and XDG_CONFIG_DIRS name empty folders and LC_ALL is
    // C.UTF-8 unless given here, so that no default wordlist of the
    // machine's user and no locale of the machine's reaches a test.
    std::vector<std::pair<std::string, std::string>> Environment;
};

struct RunResult {
    int ExitCode = -1;  // -1: did not exit normally; -2: killed after the time-out
    std::string Out;
    std::string Err;
};

// A started program, for tests that act on it while it runs.
class RunningProgram {
public:
    RunningProgram(const std::vector<std::string>& args, const RunOptions& options);
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram();

    void Signal(int signal) const;
    // What the program has written to standard error so far.
    std::string ErrSoFar() const;
    // Waits for the end; a program still running after `seconds` is killed
    // (ExitCode -2), so a hang fails its test instead of the whole suite.
    RunResult Wait(int seconds = 120);

private:
    TempFolder m_capture;
    RunOptions m_options;
    int m_pid = -1;
    int m_stdinWriter = -1;  // StdinKind::NeverEnds
    std::thread m_feeder;    // writes StdinText
};

RunResult RunProgram(const std::vector<std::string>& args, const RunOptions& options = {});

// The args that give the three slots exactly these files; an empty path
// means an empty wordlist.
std::vector<std::string> WordlistArgs(const TempFolder& folder,
                                      const std::filesystem::path& wordlist1,
                                      const std::filesystem::path& wordlist2 = {},
                                      const std::filesystem::path& wordlist3 = {});

// Streaming output in "csv" or "jsonl" as Python's csv or json module reads
// it (tests/cli/read_records.py): one vector of fields a record, the CSV
// header included; a JSON record is its keys joined by ",", then category,
// domain, name, extension and its words. A test failure when the reader
// refuses the bytes.
std::vector<std::vector<std::string>> ReadRecordsBack(const TempFolder& folder,
                                                      std::string_view format,
                                                      std::string_view bytes);
// Only how many records the reader finds (quicker on long outputs).
std::size_t CountRecordsBack(const TempFolder& folder, std::string_view format,
                             std::string_view bytes);

// The seven statistics lines for these counts, in label order.
std::string Statistics(int total, int oneWord, int twoWord, int threeWord, int twoWordHyphen,
                       int threeWordHyphen, int other);

// A test with its own temporary folder whose runs use the fixture wordlist
// in slot 1 and empty slots 2 and 3.
class CliTest : public ::testing::Test {
protected:
    std::vector<std::string> Args(std::vector<std::string> more) const {
        std::vector<std::string> args = WordlistArgs(m_temp, FixturePath("wordlist.txt"));
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    TempFolder m_temp;
};

}  // namespace corvantis::test
