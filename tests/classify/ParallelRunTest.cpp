/*
 * Checks that the threaded run fed by a ChunkSource gives the same counts and per-category texts
 * as the one-thread RunClassification, for several job counts and chunk sizes, sorted and
 * unsorted. It also checks that an Error thrown by the source ends the run. StringChunks serves a
 * string in chunks that end after a line feed, and MixedList builds the same list from a fixed
 * seed on every call. The last test checks SortLineText, which sorts an LF-separated text in
 * place, against SortLines on the same lines.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "base/Errors.h"
#include "classify/ParallelRun.h"
#include "classify/Run.h"
#include "classify/Sorting.h"
#include "tests/classify/TestDictionaries.h"
#include "tests/support/Random.h"

namespace corvantis {
namespace {

// A text in chunks of whole lines of about chunkSize bytes; throws at
// chunk failAt when asked to.
class StringChunks final : public ChunkSource {
public:
    // With the default failAt of -1 the counter, which starts at 0 and only rises, never matches,
    // so such a source never throws.
    StringChunks(std::string text, std::size_t chunkSize, int failAt = -1)
        : m_text(std::move(text)), m_chunkSize(chunkSize), m_failAt(failAt) {}
    bool NextChunk(std::string& chunk) override {
        // The counter rises on every call, including calls after the text is used up, so failAt
        // counts calls and not chunks: with failAt 5 the sixth call throws.
        if (m_chunks++ == m_failAt) throw Error("Read failed");
        if (m_next >= m_text.size()) return false;
        std::size_t end = std::min(m_text.size(), m_next + m_chunkSize);
        // The search starts at the last byte of the nominal chunk, so a line feed on that very
        // byte still ends the chunk and chunks hold only whole lines. With chunkSize 1 and
        // "ab\ncd\n", end is 1, the search from 0 finds the LF at 2, and the chunk is "ab\n".
        const std::size_t lineEnd = m_text.find('\n', end - 1);
        // With no line feed left, the chunk takes the rest of the text.
        end = lineEnd == std::string::npos ? m_text.size() : lineEnd + 1;
        chunk.assign(m_text, m_next, end - m_next);
        m_next = end;
        return true;
    }
    // The offset of the next unread byte, equal to the total size of all chunks returned so far.
    std::uint64_t BytesRead() const override { return m_next; }

private:
    std::string m_text;
    std::size_t m_chunkSize;
    std::size_t m_next = 0;
    int m_failAt;
    int m_chunks = 0;
};

// Names of every category, blanks, upper case, lines that are no domain.
std::string MixedList(int lines) {
    static const char* const kWords[] = {"blue", "sky", "great", "big", "car", "box", "red", "be"};
    test::Random random(11);
    std::string text;
    for (int i = 0; i < lines; ++i) {
        // One to three words, one line in three hyphenated, one in ten with a leading blank, one
        // in five ending in "zq", one in seven with its last letter replaced by an upper-case X.
        const int words = 1 + static_cast<int>(random.Below(3));
        const bool hyphens = random.Below(3) == 0;
        std::string name = random.Below(10) == 0 ? " " : "";
        for (int w = 0; w < words; ++w) {
            if (w > 0 && hyphens) name += '-';
            name += kWords[random.Below(8)];
        }
        if (random.Below(5) == 0) name += "zq";
        if (random.Below(7) == 0) name[name.size() - 1] = 'X';
        const std::uint32_t end = random.Below(12);
        // One line in twelve has no extension and so no dot, which makes it no domain; one in
        // twelve ends in ".co.uk" and the rest in ".com".
        text += name + (end == 0 ? "" : end == 1 ? ".co.uk" : ".com") + "\n";
    }
    return text;
}

// Joins one category's lines with an LF after each, the form that ParallelRunResult::Texts is
// compared against.
std::string LfText(const ClassificationResult& result, DomainCategory category) {
    std::string text;
    for (const std::string& line : result.Lines(category)) text += line + "\n";
    return text;
}

TEST(ParallelRunTest, SameAsTheOneThreadRunWhateverTheThreadsAndChunks) {
    const auto wordlist = test::MakeExampleWordlist();
    const Dictionaries dictionaries{*wordlist, *wordlist, *wordlist};
    const std::string list = MixedList(5000);
    for (const bool sort : {false, true}) {
        ClassifierSettings settings;
        settings.SortOutput = sort;
        const ClassificationResult expected = RunClassification(list, settings, dictionaries);
        struct Case {
            int jobs;
            std::size_t chunkSize;
            std::uint64_t textBytes;  // small: no filters; large: filters
        };
        // One job reading the whole list as a single chunk, two jobs on one-line chunks (size 1),
        // and three or four jobs on mid-sized chunks with the large text size.
        for (const Case c : {Case{1, 1 << 20, 100}, Case{2, 1, 100}, Case{4, 700, 1 << 20},
                             Case{3, 4096, 1 << 20}}) {
            SCOPED_TRACE(testing::Message() << "sort " << sort << ", jobs " << c.jobs
                                            << ", chunks of " << c.chunkSize);
            StringChunks source(list, c.chunkSize);
            const ParallelRunResult result =
                RunClassificationInParallel(source, c.textBytes, settings, dictionaries, c.jobs);
            EXPECT_EQ(result.Counts.Total(), expected.Total());
            for (int i = 0; i < kDomainCategoryCount; ++i) {
                const auto category = static_cast<DomainCategory>(i);
                EXPECT_EQ(result.Counts.Count(category), expected.Count(category));
                // Texts is indexed by the category's number, the same number the loop casts to
                // DomainCategory.
                EXPECT_EQ(result.Texts[i], LfText(expected, category)) << "category " << i;
            }
        }
    }
}

// A category's text of several megabytes is gathered in blocks and joined:
// no byte lost or repeated where one block ends and the next begins.
TEST(ParallelRunTest, ACategoryOfManyBlocksComesOutWhole) {
    const auto wordlist = test::MakeExampleWordlist();
    const Dictionaries dictionaries{*wordlist, *wordlist, *wordlist};
    std::string list;
    // The 64-bit product keeps the numbers distinct: at i = 399,999 it is 3,167,992,081, past the
    // largest 32-bit int.
    for (int i = 0; i < 400'000; ++i) list += "zq" + std::to_string(i * 7919LL) + ".com\n";
    list += "bluesky.com\n";
    for (const bool sort : {false, true}) {
        ClassifierSettings settings;
        settings.SortOutput = sort;
        const ClassificationResult expected = RunClassification(list, settings, dictionaries);
        // Chunks of about 64 KiB, so the list of several megabytes is read in many chunks.
        StringChunks source(list, 64 << 10);
        const ParallelRunResult result =
            RunClassificationInParallel(source, list.size(), settings, dictionaries, 2);
        const auto other = static_cast<std::size_t>(DomainCategory::Other);
        // Guards that the Other text is over 4 MiB, large enough to need several blocks; otherwise
        // the join between blocks would go unchecked.
        ASSERT_GT(result.Texts[other].size(), std::size_t{4} << 20);
        EXPECT_EQ(result.Texts[other], LfText(expected, DomainCategory::Other)) << "sort " << sort;
        EXPECT_EQ(result.Counts.Total(), expected.Total());
    }
}

TEST(ParallelRunTest, AFailedReadEndsTheRun) {
    const auto wordlist = test::MakeExampleWordlist();
    for (const int jobs : {1, 3}) {
        // Chunks of about 100 bytes and failAt 5: the sixth read throws long before the 2000-line
        // list is used up, for one job and for three.
        StringChunks source(MixedList(2000), 100, 5);
        EXPECT_THROW(RunClassificationInParallel(source, 0, ClassifierSettings{},
                                                 {*wordlist, *wordlist, *wordlist}, jobs),
                     Error);
    }
}

// Lines as the window's results hold them: mixed case, hyphens and
// apostrophes that tie keys, UTF-8 (é, a no-break space, U+2028), invalid
// bytes, long shared stems past a key's sixteen-byte head, repeats and
// empty lines.
std::vector<std::string> RandomResultLines(int count, std::uint64_t seed) {
    test::Random random(seed);
    const char* const stems[] = {"", "best", "BestDealOnlineShopping", "aaaaaaaaaaaaaaaaaaaaaaaa"};
    const char* const pieces[] = {
        "a",    "B",  "-",  "'", "4", "z", "\xC3\xA9", "\xC2\xA0", "\xE2\x80\xA8",
        "\xFF", "go", "Go", "."};
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        // One line in forty is empty, and once a line exists one in eight repeats an earlier line;
        // all other lines are a stem, one to six pieces, and ".com" or ".net".
        if (random.Below(40) == 0) {
            lines.emplace_back();
            continue;
        }
        if (!lines.empty() && random.Below(8) == 0) {
            lines.push_back(lines[random.Below(static_cast<std::uint32_t>(lines.size()))]);
            continue;
        }
        std::string line = stems[random.Below(std::size(stems))];
        for (std::uint32_t p = 1 + random.Below(6); p > 0; --p)
            line += pieces[random.Below(std::size(pieces))];
        lines.push_back(line + (random.Below(2) ? ".com" : ".net"));
    }
    return lines;
}

// The text sort keeps only key heads and makes keys again for ties; it must
// give SortLines' order for any lines, on one thread or several.
TEST(SortLineTextTest, SortsAsSortLines) {
    const struct {
        const char* what;
        std::vector<std::string> lines;
        bool lastLineEnded;
        int threads;
    } cases[] = {
        {"a few, the last without LF",
         {"Go-On.com", "Gold-Bar.com", "4Sale.com", "blue.com", "Blue.com", "a.com", "", "Zed.com"},
         false,
         2},
        {"one empty line", {""}, true, 1},
        {"random, one thread", RandomResultLines(5'000, 1), true, 1},
        // Past the sizes at which keys and the sort go onto threads.
        {"random, many, three threads", RandomResultLines(120'000, 2), true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The expected text is SortLines' order with an LF after every line, including the last.
        std::vector<std::string> sorted = c.lines;
        SortLines(sorted);
        std::string expected;
        for (const std::string& line : sorted) expected += line + "\n";
        std::string text;
        for (const std::string& line : c.lines) text += line + "\n";
        // The first case drops the final LF, while the expected text still ends in one, so
        // SortLineText must end the last line with an LF too.
        if (!c.lastLineEnded) text.pop_back();
        SortLineText(text, c.threads);
        EXPECT_EQ(text, expected);
    }
    // An empty text stays empty: no line feed is added when there is no line.
    std::string empty;
    SortLineText(empty, 2);
    EXPECT_EQ(empty, "");
}

}  // namespace
}  // namespace corvantis
