// Failures: one line "corvantis-classify: <message>" on standard error, exit
// status 2 for a command line that cannot run (with a pointer to --help), 1
// for everything else; and no half-written list under a final name.

#include <gtest/gtest.h>

#include "tests/cli/CliTestSupport.h"

namespace corvantis::test {
namespace {

// The second and last line of every usage error. The test compares all of standard error after the
// first newline to it, so any extra text, such as the usage, fails.
constexpr std::string_view kTryHelp = "Try 'corvantis-classify --help' for more information.\n";

class ErrorsTest : public CliTest {};

// Cases with a null message check only the exit status, the prefix and the help pointer. The
// wording for a bad --jobs value ("0", "two", or nothing after '=') is left open.
TEST_F(ErrorsTest, UsageErrorsExitWith2AndPointToTheHelp) {
    const std::string domains = FixturePath("domains.txt").string();
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--bogus", domains}, "unknown option '--bogus'"},
        {{"-x", domains}, "unknown option '-x'"},
        {{domains, "--extension"}, "option '--extension' needs a value"},
        {{domains, "--output-dir"}, "option '--output-dir' needs a value"},
        {{"--no-sort=yes", domains}, "option '--no-sort' takes no value"},
        {{"-", domains, "-"}, "standard input ('-') named twice"},
        {{"--jobs", "0", domains}, nullptr},
        {{"--jobs", "two", domains}, nullptr},
        {{"--jobs=", domains}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunResult run = RunProgram(c.args);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_EQ(run.Out, "");
        ASSERT_TRUE(run.Err.starts_with("corvantis-classify: ")) << run.Err;
        // Two lines: the error, then where to read more; not the usage.
        const std::string firstLine = run.Err.substr(0, run.Err.find('\n'));
        if (c.message) {
            EXPECT_EQ(firstLine, std::string("corvantis-classify: ") + c.message);
        }
        // The +1 skips the newline that ends the first line.
        EXPECT_EQ(run.Err.substr(firstLine.size() + 1), kTryHelp);
    }
}

// Limit values that are no 32-bit decimal integer, files that cannot be opened and an arithmetic
// overflow all end with status 1 and one line, without the help pointer. When two limits are bad,
// the expected message names 'x', the value of --min-word1-length, although "y" for
// --max-word2-length comes earlier on the command line.
TEST_F(ErrorsTest, RunFailuresExitWith1AndTheMessageAlone) {
    // missing.txt is never created, so it and any path below it name nothing. file.txt is a plain
    // file, so a path below it fails with "Not a directory".
    const std::filesystem::path missing = m_temp / "missing.txt";
    const std::filesystem::path aFile = m_temp / "file.txt";
    WriteFile(aFile, "sky.com\n");
    const std::string domains = FixturePath("domains.txt").string();
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"not a number",
         {"--min-word1-length", "abc", domains},
         "'abc' is not a valid integer value"},
        {"trailing space",
         {"--max-word3-length", " 3 ", domains},
         "' 3 ' is not a valid integer value"},
        {"empty", {"--min-word2-length", "", domains}, "'' is not a valid integer value"},
        {"decimal beyond 32 bits",
         {"--max-word1-length", "2147483648", domains},
         "'2147483648' is not a valid integer value"},
        {"first bad limit wins",
         {"--max-word2-length", "y", "--min-word1-length", "x", domains},
         "'x' is not a valid integer value"},
        // A failure on a file: the file, then the system's reason.
        {"missing wordlist",
         {"--wordlist1", missing.string(), domains},
         missing.string() + ": No such file or directory"},
        {"wordlist in a missing folder",
         {"--wordlist2", (missing / "w.txt").string(), domains},
         (missing / "w.txt").string() + ": No such file or directory"},
        {"wordlist below a file",
         {"--wordlist2", (aFile / "w.txt").string(), domains},
         (aFile / "w.txt").string() + ": Not a directory"},
        {"folder as wordlist",
         {"--wordlist3", m_temp.Path().string(), domains},
         m_temp.Path().string() + ": Is a directory"},
        {"missing domain list",
         {missing.string()},
         missing.string() + ": No such file or directory"},
        {"folder as domain list",
         {m_temp.Path().string()},
         m_temp.Path().string() + ": Is a directory"},
        {"missing second domain list",
         {domains, missing.string()},
         missing.string() + ": No such file or directory"},
        {"output folder below a file",
         {"--output-dir", (aFile / "out").string(), domains},
         (aFile / "out").string() + ": Not a directory"},
        // The first domain that reaches the three-word search overflows
        // length - MinWord2Length - MinWord3Length.
        {"three-word range overflow",
         {"--min-word2-length", "2000000000", "--min-word3-length", "2000000000", domains},
         "Integer overflow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = RunProgram(Args(c.args));
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Out, "");
        // The whole of standard error is compared, so nothing may follow the one line, neither
        // statistics nor the help pointer.
        EXPECT_EQ(run.Err, "corvantis-classify: " + c.message + "\n");
    }

    // Names are given as the user wrote them, relative ones too.
    RunOptions inTemp;
    // Run inside m_temp, the relative names reach the same missing file. The message must still
    // repeat them unchanged, the "../" part included, and not as an absolute path.
    inTemp.WorkingFolder = m_temp.Path();
    EXPECT_EQ(RunProgram(Args({"missing.txt"}), inTemp).Err,
              "corvantis-classify: missing.txt: No such file or directory\n");
    // The domain list here is file.txt, which exists in m_temp, so only the wordlist can fail.
    EXPECT_EQ(
        RunProgram(Args({"--wordlist2", "../" + m_temp.Path().filename().string() + "/missing.txt",
                         "file.txt"}),
                   inTemp)
            .Err,
        "corvantis-classify: ../" + m_temp.Path().filename().string() +
            "/missing.txt: No such file or directory\n");
}

TEST_F(ErrorsTest, OutputFolderProblemsShowBeforeAnyInputIsRead) {
    // Standard input never ends: a run that read it before checking the
    // folder would hang here instead of failing at once.
    RunOptions silentInput;
    // Any read of standard input before the folder check would block the run, and the test would
    // hang instead of failing.
    silentInput.StdinIs = StdinKind::NeverEnds;
    const struct {
        const char* what;
        std::string folder;
        std::string message;
    } cases[] = {
        {"below a file", (m_temp / "file.txt" / "out").string(), ": Not a directory\n"},
        {"a file", (m_temp / "file.txt").string(), ": Not a directory\n"},
        {"a symbolic link to nothing", (m_temp / "dangling").string(), ": Not a directory\n"},
        // Not even root may make files there; the reason depends on how the
        // machine mounts it.
        {"takes no files", "/sys", ": "},
    };
    // file.txt must exist before the runs for the "below a file" and "a file" cases. The dangling
    // link points at m_temp/nowhere, which is never made.
    WriteFile(m_temp / "file.txt", "");
    std::filesystem::create_symlink(m_temp / "nowhere", m_temp / "dangling");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = RunProgram(Args({"--output-dir", c.folder}), silentInput);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Out, "");
        // The check is a prefix match, because the reason for /sys varies from machine to machine.
        EXPECT_TRUE(run.Err.starts_with("corvantis-classify: " + c.folder + c.message)) << run.Err;
    }
    // The same for the folder of sorted spill files.
    const std::string spill = (m_temp / "file.txt").string();
    // The output folder does not exist yet and its parent is m_temp, so the only problem left is
    // the spill folder being a plain file.
    const RunResult spillRun = RunProgram(
        Args({"--output-dir", (m_temp / "lists").string(), "--temp-dir", spill}), silentInput);
    EXPECT_EQ(spillRun.ExitCode, 1);
    EXPECT_EQ(spillRun.Err, "corvantis-classify: " + spill + ": Not a directory\n");

    // A run that fails on a wordlist makes no folder.
    const std::filesystem::path out = m_temp / "new" / "lists";
    // m_temp/new does not exist before this run. Checking it afterwards shows that a wordlist
    // failure stops the run before the output folder, or any parent of it, is created.
    const RunResult run =
        RunProgram({"--wordlist1", (m_temp / "missing.txt").string(), "--output-dir", out.string(),
                    FixturePath("domains.txt").string()});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(m_temp / "new"));
}

// A closed standard input fails on its first use with EBADF, whether one job or several are asked
// for. The message names "standard input" as the file.
TEST_F(ErrorsTest, AClosedStandardInputFailsAtOnceWithAnyJobs) {
    RunOptions closed;
    closed.StdinIs = StdinKind::Closed;
    for (const char* jobs : {"1", "2", "4"}) {
        SCOPED_TRACE(jobs);
        const RunResult run = RunProgram(Args({"--jobs", jobs}), closed);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, "corvantis-classify: standard input: Bad file descriptor\n");
    }
}

// With both minimums at 2000000000, length minus the two overflows once a domain reaches the
// three-word search. "sky" and "blue" are classified and printed before "nowhere" fails, and
// "sky.net" after it is never printed.
TEST_F(ErrorsTest, AnErrorMidListKeepsTheLinesBeforeIt) {
    // "sky" is one word and never reaches the three-word search.
    const std::filesystem::path input = m_temp / "input.txt";
    WriteFile(input, "sky.com\nblue.com\nnowhere.com\nsky.net\n");
    const RunResult run = RunProgram(Args(
        {"--min-word2-length", "2000000000", "--min-word3-length", "2000000000", input.string()}));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "OneWord\tSky.com\nOneWord\tBlue.com\n");
    EXPECT_EQ(run.Err, "corvantis-classify: Integer overflow\n");
}

TEST_F(ErrorsTest, AFailingWriteToStandardOutputIsReported) {
    RunOptions options;
    // /dev/full opens but every write to it fails with ENOSPC, so the error names "standard
    // output".
    options.StdoutFile = "/dev/full";
    const RunResult run = RunProgram(Args({FixturePath("domains.txt").string()}), options);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "corvantis-classify: standard output: No space left on device\n");
}

// A first, successful run fills the folder. Then three-word.txt is replaced by a folder and
// other.txt is removed, so the second run's rename onto three-word.txt fails with EISDIR.
TEST_F(ErrorsTest, AFailedDirectoryRunLeavesNoHalfWrittenListUnderAFinalName) {
    const std::filesystem::path out = m_temp / "lists";
    ASSERT_EQ(RunProgram(Args({"--output-dir", out.string(), FixturePath("domains.txt").string()}))
                  .ExitCode,
              0);
    const std::string earlierOneWord = ReadFile(out / "one-word.txt");
    // A folder in place of one final name: its rename must fail.
    std::filesystem::remove(out / "three-word.txt");
    std::filesystem::create_directory(out / "three-word.txt");
    // With other.txt gone, the test can see whether the failed run put any new list in place.
    std::filesystem::remove(out / "other.txt");

    const std::filesystem::path input = m_temp / "input.txt";
    WriteFile(input, "blue.com\nredapple.com\n");
    const RunResult run = RunProgram(Args({"--output-dir", out.string(), input.string()}));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err,
              "corvantis-classify: " + (out / "three-word.txt").string() + ": Is a directory\n");

    // The earlier lists stand as they were, no new list appeared, and no
    // temporary file is left.
    EXPECT_EQ(ReadFile(out / "one-word.txt"), earlierOneWord);
    EXPECT_FALSE(std::filesystem::exists(out / "other.txt"));
    // Only the five names left from the first run may remain: other.txt is still absent and no
    // temporary file is left behind.
    EXPECT_EQ(SortedNames(out),
              (std::vector<std::string>{"one-word.txt", "three-word-hyphen.txt", "three-word.txt",
                                        "two-word-hyphen.txt", "two-word.txt"}));
}

}  // namespace
}  // namespace corvantis::test
