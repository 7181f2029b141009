// The two output modes over the same fixture list: streaming to standard
// output, and the six list files of directory mode.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/cli/CliTestSupport.h"
#include "tests/support/WaitUntil.h"

namespace corvantis::test {
namespace {

// domains.txt with wordlist.txt: every category, skipped lines, a repeated
// domain, outer blanks and upper case.
constexpr std::string_view kStreamed =
    "TwoWord\tNoWhere.com\n"
    "TwoWord\tBeatAble.net\n"
    "ThreeWord\tGreatBigCar.org\n"
    "TwoWordHyphen\tBlue-Sky.com\n"
    "ThreeWordHyphen\tGreat-Big-Car.co.uk\n"
    "OneWord\tE-mail.com\n"
    "TwoWord\tE-mailBox.com\n"
    "Other\tredapple.com\n"
    "Other\texample.com\n"
    "OneWord\tShop.example.com\n"
    "TwoWord\tBestDeal.com\n"
    "TwoWordHyphen\tBest-Deal.info\n"
    "TwoWord\t4Sale.com\n"
    "OneWord\tSky.net\n"
    "TwoWordHyphen\tGo-On.com\n"
    "TwoWordHyphen\tGold-Bar.com\n"
    "Other\tno-where-now-here.com\n"
    "TwoWord\tNoWhere.com\n";

// The arguments are 18 domains in all, then the per-list counts in kListFiles order: 3 + 6 + 1 + 4
// + 1 + 3 = 18, matching the lines of kStreamed.
const std::string kFixtureStatistics = Statistics(18, 3, 6, 1, 4, 1, 3);

// Expected contents of one list: sorted is the default, and inputOrder is for --no-sort.
struct ListFile {
    const char* name;
    const char* sorted;
    const char* inputOrder;
};

// NoWhere.com appears twice in two-word.txt, so a repeated domain stays repeated in both orders.
const ListFile kListFiles[] = {
    {"one-word.txt", "E-mail.com\nShop.example.com\nSky.net\n",
     "E-mail.com\nShop.example.com\nSky.net\n"},
    {"two-word.txt",
     "4Sale.com\nBeatAble.net\nBestDeal.com\nE-mailBox.com\nNoWhere.com\nNoWhere.com\n",
     "NoWhere.com\nBeatAble.net\nE-mailBox.com\nBestDeal.com\n4Sale.com\nNoWhere.com\n"},
    {"three-word.txt", "GreatBigCar.org\n", "GreatBigCar.org\n"},
    // Hyphens decide last: "Gold-Bar" before "Go-On".
    {"two-word-hyphen.txt", "Best-Deal.info\nBlue-Sky.com\nGold-Bar.com\nGo-On.com\n",
     "Blue-Sky.com\nBest-Deal.info\nGo-On.com\nGold-Bar.com\n"},
    {"three-word-hyphen.txt", "Great-Big-Car.co.uk\n", "Great-Big-Car.co.uk\n"},
    {"other.txt", "example.com\nno-where-now-here.com\nredapple.com\n",
     "redapple.com\nexample.com\nno-where-now-here.com\n"},
};

class ModesTest : public CliTest {};

TEST_F(ModesTest, StreamsOneLinePerDomainInInputOrderAndStatisticsToStderr) {
    const RunResult run = RunProgram(Args({FixturePath("domains.txt").string()}));
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, kStreamed);
    // In streaming mode the statistics go to standard error. Directory mode sends them to standard
    // output instead.
    EXPECT_EQ(run.Err, kFixtureStatistics);
}

TEST_F(ModesTest, ReadsStandardInputWhenTheFileIsAbsentOrADash) {
    // Covers both an empty argument list and the "-" argument.
    for (const std::vector<std::string>& rest : {std::vector<std::string>{}, {"-"}}) {
        SCOPED_TRACE(rest.empty() ? "no DOMAIN_FILE" : "-");
        RunOptions options;
        options.Stdin = FixturePath("domains.txt");
        const RunResult run = RunProgram(Args(rest), options);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Out, kStreamed);
        EXPECT_EQ(run.Err, kFixtureStatistics);
    }
}

TEST_F(ModesTest, EmptyInputGivesZeroCounts) {
    const std::filesystem::path blank = m_temp / "blank.txt";
    // The file holds only blanks, tabs and empty lines, so no line gives a record.
    WriteFile(blank, "  \n\t\n\n");
    const RunResult run = RunProgram(Args({blank.string()}));
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, Statistics(0, 0, 0, 0, 0, 0, 0));
}

TEST_F(ModesTest, DirectoryModeWritesSixListsSortedOrInInputOrder) {
    for (const bool sort : {true, false}) {
        SCOPED_TRACE(sort ? "sorted" : "--no-sort");
        // A folder that does not exist yet, two levels deep, is created.
        const std::filesystem::path out = m_temp / (sort ? "sorted" : "unsorted") / "lists";
        std::vector<std::string> args = Args({"--output-dir", out.string()});
        if (!sort) args.push_back("--no-sort");
        args.push_back(FixturePath("domains.txt").string());

        const RunResult run = RunProgram(args);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Out, kFixtureStatistics);
        EXPECT_EQ(run.Err, "");
        for (const ListFile& file : kListFiles) {
            SCOPED_TRACE(file.name);
            EXPECT_EQ(ReadFile(out / file.name), sort ? file.sorted : file.inputOrder);
        }
        // Nothing else: no temporary file is left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out),
                                std::filesystem::directory_iterator()),
                  6);
    }
}

TEST_F(ModesTest, ASecondRunIntoAFolderWaitsForTheFirst) {
    const std::filesystem::path out = m_temp / "lists";
    std::filesystem::create_directory(out);
    // This test stands in for the first run: it holds the folder's lock.
    const int held = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    RunningProgram second(Args({"--output-dir", out.string(), FixturePath("domains.txt").string()}),
                          {});
    const std::string waiting = "corvantis-classify: " + out.string() +
                                ": waiting for another run into this folder to finish\n";
    // Waits up to five seconds for the waiting message. The next two checks then confirm the
    // message and that no list was written while the lock was held.
    WaitUntil([&] { return !second.ErrSoFar().empty(); }, std::chrono::seconds(5));
    EXPECT_EQ(second.ErrSoFar(), waiting);
    EXPECT_FALSE(std::filesystem::exists(out / "one-word.txt"));
    ::close(held);
    const RunResult run = second.Wait();
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Err, waiting);
    EXPECT_EQ(run.Out, kFixtureStatistics);
}

TEST_F(ModesTest, DirectoryModeReplacesTheListsOfAnEarlierRun) {
    const std::filesystem::path out = m_temp / "lists";
    ASSERT_EQ(RunProgram(Args({"--output-dir", out.string(), FixturePath("domains.txt").string()}))
                  .ExitCode,
              0);
    const std::filesystem::path one = m_temp / "one.txt";
    WriteFile(one, "sky.com\n");
    // The second input has a single domain. Lists that receive nothing are still rewritten, as
    // empty files.
    const RunResult run = RunProgram(Args({"--output-dir", out.string(), one.string()}));
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(ReadFile(out / "one-word.txt"), "Sky.com\n");
    EXPECT_EQ(ReadFile(out / "two-word.txt"), "");
    EXPECT_EQ(ReadFile(out / "other.txt"), "");
    // The lists get the permissions of any new file (0666 less the umask),
    // not the temporary file's 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const struct stat info = [&] {
        struct stat result {};
        ::stat((out / "one-word.txt").c_str(), &result);
        return result;
    }();
    // For example, a umask of 022 gives 0644.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

}  // namespace
}  // namespace corvantis::test
