// Directory mode with lists larger than --memory: sorted spill files are
// written and merged into lists byte-identical to those sorted in memory,
// and they never outlive the invocation, whether it ends well, fails or is
// stopped.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <random>

#include "tests/cli/CliTestSupport.h"
#include "tests/support/WaitUntil.h"

namespace corvantis::test {
namespace {

// 200,000 long-named domains: about 40 MB of lines and index, so that 16M
// takes several runs.
const std::string& LongList() {
    // The lambda runs once per process, so every test here, and the standard input of the stop
    // test, uses the same 200,000 lines without building them again.
    static const std::string text = [] {
        const char* const words[] = {"best",  "deal", "gold",  "bar", "go",  "on",
                                     "blue",  "sky",  "great", "big", "car", "no",
                                     "where", "sale", "shop",  "box", "red"};
        // The seed is fixed and std::mt19937's sequence is set by the standard, so the list is
        // identical on every run and platform. The in-memory reference and each spilling run
        // therefore sort the same input.
        std::mt19937 random(11);
        std::string list;
        for (int i = 0; i < 200'000; ++i) {
            std::string name;
            // Each name has 15 to 54 words: 15 plus a remainder from 0 to 39. For example, a
            // remainder of 39 gives 54 words.
            const int count = 15 + static_cast<int>(random() % 40);
            for (int w = 0; w < count; ++w) {
                // The first word never gets a hyphen, and about one later word in seven does.
                // Names therefore mix plain and hyphenated forms.
                if (w > 0 && random() % 7 == 0) name += '-';
                name += words[random() % std::size(words)];
            }
            // About one name in five ends in a number from 0 to 999.
            if (random() % 5 == 0) name += std::to_string(random() % 1000);
            // Two lines in three end ".com\n" and the rest ".net\r\n", so CR LF endings also go
            // through spilling and merging.
            list += name + (random() % 3 ? ".com\n" : ".net\r\n");
        }
        return list;
    }();
    return text;
}

// These are the six files that directory mode writes, in the order Lists returns their contents.
constexpr const char* kListNames[] = {"one-word.txt",          "two-word.txt",
                                      "three-word.txt",        "two-word-hyphen.txt",
                                      "three-word-hyphen.txt", "other.txt"};

// Returns the six lists' contents in kListNames order, so the lists of two folders compare element
// by element.
std::vector<std::string> Lists(const std::filesystem::path& folder) {
    std::vector<std::string> lists;
    for (const char* name : kListNames) lists.push_back(ReadFile(folder / name));
    return lists;
}

// The same six names in byte order ('-' sorts before '.'), as SortedNames returns them. Any extra
// entry, such as a leftover spill folder or temporary file, makes a comparison with this fail.
const std::vector<std::string> kSixLists = {"one-word.txt",          "other.txt",
                                            "three-word-hyphen.txt", "three-word.txt",
                                            "two-word-hyphen.txt",   "two-word.txt"};

class LargeListsTest : public CliTest {
protected:
    // Every test starts with the long list in m_list. Tests that need other input overwrite it.
    void SetUp() override { WriteFile(m_list, LongList()); }
    // m_temp belongs to the base class, which is constructed before this member, so the path can
    // be built from it here.
    std::filesystem::path m_list = m_temp / "long.txt";
};

TEST_F(LargeListsTest, SpillFilesMergeIntoTheListsSortedInMemory) {
    // This run has no --memory, so it sorts in memory. Its standard output and lists are what
    // every spilling case must match byte for byte.
    const std::filesystem::path reference = m_temp / "in-memory";
    const RunResult inMemory =
        RunProgram(Args({"--output-dir", reference.string(), m_list.string()}));
    ASSERT_EQ(inMemory.ExitCode, 0) << inMemory.Err;
    const std::vector<std::string> expected = Lists(reference);

    // The three sizes are one budget spelled three ways: "16M", 16 × 1,048,576 = 16,777,216 bytes,
    // and lower-case "16m". The last case also moves the spill files out of the output folder.
    const struct {
        const char* what;
        std::vector<std::string> options;
    } cases[] = {
        {"16M, two jobs", {"--memory", "16M", "--jobs", "2"}},
        {"16M, one job", {"--memory=16777216", "--jobs", "1"}},
        {"spill files in another folder",
         {"--memory", "16m", "--temp-dir", m_temp.Path().string()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case writes into the same "spilled" folder, so each run also replaces the lists of
        // the case before it.
        const std::filesystem::path out = m_temp / "spilled";
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--output-dir", out.string(), m_list.string()});
        const RunResult run = RunProgram(Args(args));
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Out, inMemory.Out);
        // Compared with == rather than EXPECT_EQ, so a failure does not print some 40 MB of list
        // text.
        EXPECT_TRUE(Lists(out) == expected);
        // The runs' folder has gone with the run.
        EXPECT_EQ(SortedNames(out), kSixLists);
    }
    // Only the third case spills under m_temp. After all the runs, no ".corvantis-sort." folder
    // may be left there.
    for (const auto& name : SortedNames(m_temp.Path()))
        EXPECT_FALSE(name.starts_with(".corvantis-sort.")) << name;
}

TEST_F(LargeListsTest, AFailedOrStoppedRunLeavesTheEarlierListsAndNoSpillFiles) {
    const std::filesystem::path out = m_temp / "lists";
    // A successful run on the small fixture leaves lists that each failed or stopped run below
    // must leave untouched.
    ASSERT_EQ(RunProgram(Args({"--output-dir", out.string(), FixturePath("domains.txt").string()}))
                  .ExitCode,
              0);
    const std::vector<std::string> earlier = Lists(out);

    // A full disk (writes past 1 MB fail): while spilling, and while the
    // lists sorted in memory are written on several threads.
    RunOptions fullDisk;
    // The limit is 1 << 20 = 1,048,576 bytes, far below what the long list needs in either phase.
    fullDisk.FileSizeLimit = 1 << 20;
    const struct {
        const char* what;
        std::vector<std::string> options;
        // With the "/." prefix, the second case requires the failing write to be a hidden name in
        // out, not one of the six lists.
        std::string failedFile;  // how the file named in the message begins
    } fullDiskCases[] = {
        {"spilling", {"--memory", "16M"}, out.string() + "/.corvantis-sort."},
        {"writing the lists", {"--jobs", "4"}, out.string() + "/."},
    };
    for (const auto& c : fullDiskCases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--output-dir", out.string(), m_list.string()});
        // The second case has no --memory, so nothing spills and the write fails only when the
        // sorted lists are written.
        const RunResult failed = RunProgram(Args(args), fullDisk);
        EXPECT_EQ(failed.ExitCode, 1);
        EXPECT_TRUE(failed.Err.starts_with("corvantis-classify: " + c.failedFile)) << failed.Err;
        EXPECT_TRUE(failed.Err.ends_with(": File too large\n")) << failed.Err;
        EXPECT_EQ(Lists(out), earlier);
        EXPECT_EQ(SortedNames(out), kSixLists);
    }

    // Stopped while reading, with runs already spilled.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        RunOptions silentAfterList;
        // Standard input gives the long list and then stays open without end of file. The program
        // is therefore still reading when the signal arrives and cannot finish on its own.
        silentAfterList.StdinIs = StdinKind::NeverEnds;
        silentAfterList.StdinText = LongList();
        // No input file is named, so the program reads standard input.
        RunningProgram program(Args({"--memory", "16M", "--output-dir", out.string()}),
                               silentAfterList);
        // Becomes true only once some ".corvantis-sort." entry in out is non-empty. A freshly
        // made, empty spill folder does not count, so at least one run has been written before the
        // signal.
        const auto spilled = [&] {
            for (const auto& name : SortedNames(out)) {
                if (name.starts_with(".corvantis-sort."))
                    return !std::filesystem::is_empty(out / name);
            }
            return false;
        };
        ASSERT_TRUE(WaitUntil(spilled, std::chrono::seconds(30)));
        program.Signal(signal);
        const RunResult stopped = program.Wait();
        // The exit code is 128 plus the signal number, for example 130 for SIGINT (2).
        EXPECT_EQ(stopped.ExitCode, 128 + signal);
        EXPECT_EQ(Lists(out), earlier);
        EXPECT_EQ(SortedNames(out), kSixLists);
    }
}

// Each list's index used to reserve address space for the whole budget, so
// six lists took six times --memory and a run under ulimit -v failed with
// "Out of memory" alone.
TEST_F(LargeListsTest, SortsUnderAnAddressSpaceLimitOfTwiceTheBudget) {
    if (kAddressSanitizer) GTEST_SKIP() << "no address-space limit holds AddressSanitizer's shadow";
    // Every list has lines, so every list has an index.
    WriteFile(m_list, LongList() + ReadFile(FixturePath("domains.txt")));
    const std::filesystem::path reference = m_temp / "unlimited";
    // These options are shared by both runs; each run puts its own --output-dir in front of them.
    const std::vector<std::string> args = {"--memory", "256M", "--jobs", "2", m_list.string()};
    std::vector<std::string> unlimitedArgs = {"--output-dir", reference.string()};
    unlimitedArgs.insert(unlimitedArgs.end(), args.begin(), args.end());
    ASSERT_EQ(RunProgram(Args(unlimitedArgs)).ExitCode, 0);

    const std::filesystem::path out = m_temp / "limited";
    RunOptions limited;
    // The limit is 2 × (256 << 20) = 536,870,912 bytes plus the size of wordlist.txt. That is
    // twice the --memory budget, well below six times it.
    limited.AddressSpaceLimit =
        2 * (std::uint64_t{256} << 20) + std::filesystem::file_size(FixturePath("wordlist.txt"));
    std::vector<std::string> limitedArgs = {"--output-dir", out.string()};
    limitedArgs.insert(limitedArgs.end(), args.begin(), args.end());
    const RunResult run = RunProgram(Args(limitedArgs), limited);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // Under the limit, the run must produce the same lists as the unlimited run.
    EXPECT_EQ(Lists(out), Lists(reference));
}

TEST_F(LargeListsTest, RunningOutOfMemorySaysWhileDoingWhatAndNamesMemory) {
    if (kAddressSanitizer) GTEST_SKIP() << "no address-space limit holds AddressSanitizer's shadow";
    // 3 M lines, some 150 MB of lines and index: more than the limit leaves
    // once the program and the wordlists have loaded.
    std::string list;
    // The lines run from "bestdeal0.com" to "bestdeal2999999.com".
    for (int i = 0; i < 3'000'000; ++i) list += "bestdeal" + std::to_string(i) + ".com\n";
    WriteFile(m_list, list);
    RunOptions limited;
    // The limit is 200 << 20 = 209,715,200 bytes, below the 1G budget, so the program runs out of
    // memory before the budget is full.
    limited.AddressSpaceLimit = std::uint64_t{200} << 20;
    const std::filesystem::path out = m_temp / "lists";
    const RunResult run = RunProgram(
        Args({"--memory", "1G", "--jobs", "1", "--output-dir", out.string(), m_list.string()}),
        limited);
    EXPECT_EQ(run.ExitCode, 1);
    // The message names the phase and gives the budget in megabytes: 1G appears as 1024M.
    EXPECT_EQ(run.Err,
              "corvantis-classify: Out of memory while reading and classifying the domains "
              "(--memory 1024M): a smaller --memory needs less\n");
}

TEST_F(LargeListsTest, SpillFilesLeftByAKilledRunAreRemovedByTheNext) {
    const std::filesystem::path out = m_temp / "lists";
    const std::filesystem::path temp = m_temp / "temp";
    // Stale entries as a killed run might leave them: a spill folder holding a run, and a hidden
    // partial list in out. The temp folder gets an empty spill folder and an unrelated file that
    // must survive.
    std::filesystem::create_directories(out / ".corvantis-sort.AbC123");
    WriteFile(out / ".corvantis-sort.AbC123" / "run-0", "stale\n");
    WriteFile(out / ".two-word.txt.XyZ789", "stale\n");
    std::filesystem::create_directories(temp / ".corvantis-sort.dEf456");
    WriteFile(temp / "mine.txt", "kept\n");
    const RunResult run = RunProgram(Args({"--temp-dir", temp.string(), "--output-dir",
                                           out.string(), FixturePath("domains.txt").string()}));
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(SortedNames(out), kSixLists);
    EXPECT_EQ(SortedNames(temp), std::vector<std::string>{"mine.txt"});
}

TEST_F(LargeListsTest, MemoryAndTempDirOptionsAreChecked) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--memory", "8M", "--output-dir", "out"},
         "--memory needs a size of at least 16M (bytes, or with K, M or G), not '8M'"},
        {{"--memory", "1T", "--output-dir", "out"},
         "--memory needs a size of at least 16M (bytes, or with K, M or G), not '1T'"},
        {{"--memory", "", "--output-dir", "out"},
         "--memory needs a size of at least 16M (bytes, or with K, M or G), not ''"},
        {{"--memory", "64M"}, "--memory applies only with --output-dir"},
        {{"--temp-dir", "/tmp"}, "--temp-dir applies only with --output-dir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult run = RunProgram(Args(c.args));
        EXPECT_EQ(run.ExitCode, 2);
        // Only the start is checked, so text after the message's line, such as a usage hint, does
        // not matter.
        EXPECT_TRUE(run.Err.starts_with(std::string("corvantis-classify: ") + c.message + "\n"))
            << run.Err;
    }
    // Unlike an output folder, a missing --temp-dir is not created. It is a runtime failure, exit
    // 1, rather than a usage error, exit 2.
    const RunResult missing =
        RunProgram(Args({"--temp-dir", (m_temp / "nowhere").string(), "--output-dir",
                         (m_temp / "out").string(), m_list.string()}));
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_EQ(missing.Err, "corvantis-classify: " + (m_temp / "nowhere").string() +
                               ": No such file or directory\n");
}

}  // namespace
}  // namespace corvantis::test
