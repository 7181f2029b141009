// Several FILEs in one command: read one after another as one list, in the
// order given, into one stream or one set of six lists; with --zone each is
// a zone of its own; --verbose adds each file's statistics.

#include <gtest/gtest.h>

#include "tests/cli/CliTestSupport.h"
#include "tests/support/GzipMember.h"

namespace corvantis::test {
namespace {

class SeveralInputsTest : public CliTest {
protected:
    // Writes the bytes into the temp folder and returns the path as a ready argument.
    std::string File(const char* name, std::string_view bytes) {
        const std::filesystem::path path = m_temp / name;
        WriteFile(path, bytes);
        return path.string();
    }
};

TEST_F(SeveralInputsTest, FilesAreOneListInTheOrderGiven) {
    // A file's last line without a line end still ends with its file.
    const std::string a = File("a.txt", "nowhere.com\nsky.net");
    // A gzip member is decompressed as it is read, mixed in with plain files.
    const std::string b = File("b.gz", GzipMember("best-deal.info"));
    const std::string c = File("c.txt", "redapple.com\n");
    const std::string empty = File("empty.txt", "");
    // a's two names come first, then b's, then c's via "-"; the empty file adds nothing.
    const std::string expected =
        "TwoWord\tNoWhere.com\nOneWord\tSky.net\nTwoWordHyphen\tBest-Deal.info\nOther\tredapple."
        "com\n";
    for (const char* jobs : {"1", "2", "4"}) {
        SCOPED_TRACE(std::string("jobs ") + jobs);
        RunOptions fromStdin;
        // "-" reads standard input, fed here from c's file.
        fromStdin.Stdin = c;
        const RunResult run = RunProgram(Args({"--jobs", jobs, a, empty, b, "-"}), fromStdin);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Out, expected);
        // The arguments are the total, then One, Two, Three, TwoHyphen, ThreeHyphen and Other:
        // four names, with Sky.net, NoWhere.com, Best-Deal.info and redapple.com each in its own
        // category. In streaming mode they go to stderr.
        EXPECT_EQ(run.Err, Statistics(4, 1, 1, 0, 1, 0, 1));

        const std::filesystem::path out = m_temp / (std::string("lists-") + jobs);
        const RunResult lists =
            RunProgram(Args({"--jobs", jobs, "--output-dir", out.string(), c, b, a}));
        EXPECT_EQ(lists.ExitCode, 0) << lists.Err;
        // In directory mode the same statistics go to stdout instead.
        EXPECT_EQ(lists.Out, Statistics(4, 1, 1, 0, 1, 0, 1));
        EXPECT_EQ(ReadFile(out / "one-word.txt"), "Sky.net\n");
        EXPECT_EQ(ReadFile(out / "two-word.txt"), "NoWhere.com\n");
        EXPECT_EQ(ReadFile(out / "two-word-hyphen.txt"), "Best-Deal.info\n");
        EXPECT_EQ(ReadFile(out / "other.txt"), "redapple.com\n");
    }
}

TEST_F(SeveralInputsTest, VerboseGivesEachFileItsStatisticsFirst) {
    const std::string a = File("a.txt", "nowhere.com\nsky.net\n");
    const std::string empty = File("empty.txt", "");
    const std::string b = File("b.txt", "redapple.com\n");
    const RunResult run = RunProgram(Args({"--verbose", "--jobs", "2", a, empty, b}));
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // Each file gets its path, its own statistics and a blank line; the empty one gets zeros. The
    // totals close the output: 3 = 2 + 0 + 1.
    EXPECT_EQ(run.Err, a + ":\n" + Statistics(2, 1, 1, 0, 0, 0, 0) + "\n" + empty + ":\n" +
                           Statistics(0, 0, 0, 0, 0, 0, 0) + "\n" + b + ":\n" +
                           Statistics(1, 0, 0, 0, 0, 0, 1) + "\n" +
                           Statistics(3, 1, 1, 0, 0, 0, 1));
}

TEST_F(SeveralInputsTest, EachZoneHasItsOwnOrigin) {
    const std::string com =
        File("com.zone.gz", GzipMember("com.\t900\tin\tsoa\ta.gtld. n.gtld. 1 2 3 4 5\n"
                                       "nowhere.com.\t900\tin\tns\tns1.nowhere.com.\n"
                                       "sky.net.\t900\tin\tns\tns1.sky.net.\n"));
    const std::string net = File("net.zone",
                                 "$ORIGIN net.\n@\t900\tin\tsoa\ta.gtld. n.gtld. 1 2 3 4 5\n"
                                 "sky\t900\tin\tns\tns1.sky.net.\n"
                                 "a.b\t900\tin\tns\tns1.b.net.\n");
    const RunResult run = RunProgram(Args({"--zone", "--verbose", com, net}));
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // sky.net. is no delegation of com; sky is one of net; a.b.net is deeper.
    EXPECT_EQ(run.Out, "TwoWord\tNoWhere.com\nOneWord\tSky.net\n");
    // Zone mode adds two skip counters after each statistics block; they stay zero even though
    // sky.net. and a.b were left out of the lists.
    EXPECT_EQ(run.Err, com + ":\n" + Statistics(1, 0, 1, 0, 0, 0, 0) +
                           "Zone lines skipped: 0\nZone names skipped: 0\n\n" + net + ":\n" +
                           Statistics(1, 1, 0, 0, 0, 0, 0) +
                           "Zone lines skipped: 0\nZone names skipped: 0\n\n" +
                           Statistics(2, 1, 1, 0, 0, 0, 0) +
                           "Zone lines skipped: 0\nZone names skipped: 0\n");
}

TEST_F(SeveralInputsTest, AFileThatCannotBeReadFailsTheJobBeforeAnyOutput) {
    const std::string a = File("a.txt", "nowhere.com\n");
    const std::filesystem::path missing = m_temp / "missing.txt";
    const std::filesystem::path out = m_temp / "lists";
    for (const bool directory : {false, true}) {
        SCOPED_TRACE(directory ? "directory mode" : "streaming");
        // The first two files are readable, so the failure comes only from the third.
        std::vector<std::string> args = {a, a, missing.string()};
        if (directory) args.insert(args.begin(), {"--output-dir", out.string()});
        const RunResult run = RunProgram(Args(args));
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Out, "");
        // Only the missing file is named, with the system's message, and nothing reaches stdout.
        EXPECT_EQ(run.Err,
                  "corvantis-classify: " + missing.string() + ": No such file or directory\n");
        // In directory mode no list file may be created; in streaming mode the folder is never
        // made.
        EXPECT_FALSE(std::filesystem::exists(out / "one-word.txt"));
    }
}

}  // namespace
}  // namespace corvantis::test
