// The lists of directory mode come out the same, byte for byte, whether they
// fit the memory budget or are spilled as sorted spill files and merged (in one
// pass or in several), on any number of threads.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/FileText.h"
#include "classify/Sorting.h"
#include "output/ListFiles.h"
#include "output/PhaseProgress.h"
#include "output/SortedLists.h"
#include "tests/support/Random.h"
#include "tests/support/TempFolder.h"

namespace corvantis {
namespace {

namespace fs = std::filesystem;

using Folder = test::TempFolder;

// Lines as the workers make them: mixed case, hyphens and apostrophes that
// tie keys, repeats, non-ASCII, a words column after the mark, one very
// long line.
std::vector<std::string> Lines(int count) {
    test::Random random(7);
    const char* const pieces[] = {
        "Best", "deal", "go", "-", "On", "'s", "gold", "bar", "\xC3\xA9t\xC3\xA9", "4", "a"};
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        std::string line;
        const std::uint32_t n = 1 + random.Below(5);
        for (std::uint32_t p = 0; p < n; ++p) line += pieces[random.Below(std::size(pieces))];
        line += random.Below(2) ? ".com" : ".net";
        if (random.Below(4) == 0) {
            line += kWordsColumnMark;
            line += "Best Deal";
        }
        lines.push_back(line);
        if (random.Below(10) == 0) lines.push_back(line);  // a repeat
    }
    lines.push_back(std::string(100'000, 'z') + ".com");
    return lines;
}

// Lowers the soft open-file limit to `more` above the files open now, for
// as long as it lives.
class OpenFileLimit {
public:
    explicit OpenFileLimit(rlim_t more) {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlim_t open = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++open;
        rlimit lower = m_saved;
        lower.rlim_cur = open + more;
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lower), 0);
    }
    OpenFileLimit(const OpenFileLimit&) = delete;
    OpenFileLimit& operator=(const OpenFileLimit&) = delete;
    ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }

private:
    rlimit m_saved{};
};

struct Outcome {
    std::vector<std::string> files;
    std::size_t runs = 0;
};

// openFiles: when not 0, the merge may open only that many files more than
// are open when it starts.
Outcome SortAll(const std::vector<std::string>& lines, std::uint64_t budget, int threads,
                rlim_t openFiles = 0) {
    Folder folder;
    NoPhaseProgress progress;
    SortKeyMaker keys;
    ListFilesWriter writer(folder.Path());
    Outcome outcome;
    {
        SortedLists lists(SortedListsSettings{budget, folder.Path(), threads, true}, progress);
        // Chunks of a few hundred lines, spread over the six lists.
        std::array<SortRecords, kDomainCategoryCount> chunk;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Other never has a words column, so its order can be checked
            // against SortLines below.
            const int category = i % 3 == 0 ? 5 : static_cast<int>(i % 5);
            AppendSortRecord(
                chunk[category], keys,
                category == 5 ? lines[i].substr(0, lines[i].find(kWordsColumnMark)) : lines[i]);
            if (i % 300 == 299 || i + 1 == lines.size()) {
                for (int c = 0; c < kDomainCategoryCount; ++c) {
                    lists.Add(static_cast<DomainCategory>(c), chunk[c]);
                    chunk[c].clear();
                }
            }
        }
        std::optional<OpenFileLimit> limit;
        if (openFiles != 0) limit.emplace(openFiles);
        lists.WriteTo(writer);
        outcome.runs = lists.SpillFilesWritten();
    }
    writer.Commit();
    for (int c = 0; c < kDomainCategoryCount; ++c)
        outcome.files.push_back(
            ReadWholeFile(folder.Path() / ListFileName(static_cast<DomainCategory>(c))));
    // Nothing but the six lists is left: the runs' folder has gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 6);
    return outcome;
}

TEST(SortedLists, SpilledAndMergedListsEqualTheListsSortedInMemory) {
    // Enough lines that Other (a third of them) takes the parallel paths.
    const std::vector<std::string> lines = Lines(120'000);
    const Outcome inMemory = SortAll(lines, std::uint64_t{1} << 30, 1);
    ASSERT_EQ(inMemory.runs, 0u);

    // What the order must be: the composite keys, then the lines' bytes.
    std::vector<std::string> other;
    for (std::size_t i = 0; i < lines.size(); i += 3)
        other.push_back(lines[i].substr(0, lines[i].find(kWordsColumnMark)));
    SortLines(other);
    std::string expected;
    for (const std::string& line : other) expected += line + "\n";
    EXPECT_EQ(inMemory.files[5], expected);
    // A words column follows a tab.
    EXPECT_NE(inMemory.files[1].find(".com\tBest Deal\n"), std::string::npos);

    const struct {
        const char* what;
        std::uint64_t budget;
        int threads;
        rlim_t openFiles;
    } cases[] = {
        {"in memory, three threads", std::uint64_t{1} << 30, 3, 0},
        {"a few spill files", std::uint64_t{2} << 20, 2, 0},
        {"many spill files, merged in several passes", 96 << 10, 2, 0},
        {"many spill files, one thread", 96 << 10, 1, 0},
        // The budget would merge all of a list's spill files in one pass,
        // but they are more than the process may open: "Too many open
        // files" once, so now more passes.
        {"more spill files than the open-file limit allows", 256 << 10, 1, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = SortAll(lines, c.budget, c.threads, c.openFiles);
        if (c.budget < (std::uint64_t{1} << 30)) {
            EXPECT_GT(outcome.runs, 6u);
        }
        EXPECT_EQ(outcome.files, inMemory.files);
    }
}

// In memory, the six lists are written in parts on all threads at once,
// each part at the offset where the one before it ends. Lists of every
// size, from none to most of the lines, come out as a plain sort of their
// lines would have them, on any number of threads.
TEST(SortedLists, ListsWrittenInPartsEqualAPlainSort) {
    const std::vector<std::string> all = Lines(150'000);
    // Shares of the lines by list: none, one line, a few, then large ones.
    std::array<std::vector<std::string>, kDomainCategoryCount> byList;
    byList[1].push_back(all[0].substr(0, all[0].find(kWordsColumnMark)));
    for (std::size_t i = 1; i < all.size(); ++i) {
        const std::string line = all[i].substr(0, all[i].find(kWordsColumnMark));
        const std::size_t r = i % 100;
        byList[r == 0 ? 2 : r < 20 ? 3 : r < 50 ? 4 : 5].push_back(line);
    }
    std::array<std::string, kDomainCategoryCount> expected;
    for (int c = 0; c < kDomainCategoryCount; ++c) {
        std::vector<std::string> sorted = byList[c];
        SortLines(sorted);
        for (const std::string& line : sorted) expected[c] += line + "\n";
    }
    for (const int threads : {1, 2, 8, 13}) {
        SCOPED_TRACE(threads);
        Folder folder;
        NoPhaseProgress progress;
        SortKeyMaker keys;
        ListFilesWriter writer(folder.Path());
        {
            SortedLists lists(
                SortedListsSettings{std::uint64_t{1} << 30, folder.Path(), threads, false},
                progress);
            for (int c = 0; c < kDomainCategoryCount; ++c) {
                // In chunks, as the workers hand them over.
                SortRecords chunk;
                for (std::size_t i = 0; i < byList[c].size(); ++i) {
                    AppendSortRecord(chunk, keys, byList[c][i]);
                    if (i % 1000 == 999 || i + 1 == byList[c].size()) {
                        lists.Add(static_cast<DomainCategory>(c), chunk);
                        chunk.clear();
                    }
                }
            }
            lists.WriteTo(writer);
            EXPECT_EQ(lists.SpillFilesWritten(), 0u);
        }
        writer.Commit();
        for (int c = 0; c < kDomainCategoryCount; ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(ReadWholeFile(folder.Path() / ListFileName(static_cast<DomainCategory>(c))),
                      expected[c]);
        }
    }
}

// Under a budget of huge pages and on several threads, the arena touches
// pages ahead of the lines and their index on a thread of its own, the
// next block too once the lines have filled two. Lines enough for several
// blocks come out as they do on one thread, where nothing is touched ahead.
TEST(SortedLists, ListsTouchedAheadEqualTheListsFilledAlone) {
    std::vector<std::string> lines;
    for (std::uint64_t i = 0; i < 1'200'000; ++i)
        lines.push_back("name" + std::to_string(i * 7919 % 1'200'000) + ".com");
    const Outcome alone = SortAll(lines, std::uint64_t{1} << 30, 1);
    const Outcome touched = SortAll(lines, std::uint64_t{1} << 30, 4);
    EXPECT_EQ(touched.runs, 0u);
    EXPECT_EQ(touched.files, alone.files);
}

// Each spill used to take a few tens of kilobytes under a budget of 16 MiB,
// the page rounding of six lists counted as if filled: thousands of spill
// files, and "Too many open files" in the merge.
TEST(SortedLists, ASpillFillsTheBudget) {
    constexpr std::uint64_t kBudget = std::uint64_t{16} << 20;
    std::vector<std::string> lines;
    for (std::uint64_t i = 0; i < 800000; ++i)
        lines.push_back("name" + std::to_string(i * 7919 % 800000) + ".com");
    std::uint64_t held = 0;  // what the records take in memory: line, size, index entry
    for (const std::string& line : lines) held += line.size() + 1 + 24;
    const Outcome outcome = SortAll(lines, kBudget, 2);
    // Every spill writes one file a list; spills that fill at least half the
    // budget make no more than this many.
    const std::uint64_t spills = held / (kBudget / 2) + 1;
    EXPECT_GT(outcome.runs, 6u);
    EXPECT_LE(outcome.runs, 6 * spills);
}

}  // namespace
}  // namespace corvantis
