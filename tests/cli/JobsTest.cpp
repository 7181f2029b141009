// --jobs: spreading the work over threads changes nothing in the output.
// The lists are long enough to span many read blocks, so chunks finish out
// of order on two threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/cli/CliTestSupport.h"
#include "tests/support/GzipMember.h"
#include "tests/support/Utf16Text.h"

namespace corvantis::test {
namespace {

constexpr const char* kWords[] = {"no",   "now",  "here", "where", "be",  "beat",   "able", "great",
                                  "big",  "car",  "blue", "sky",   "red", "e-mail", "box",  "best",
                                  "deal", "gold", "bar",  "go",    "on",  "sale",   "4",    "shop"};
constexpr const char* kExtensions[] = {"com", "net", "org", "co.uk", "de", "COM"};
constexpr const char* kLineEnds[] = {"\n", "\r\n", "\r"};

// A list of `lines` lines from a fixed seed: one to four words run together
// or hyphenated, junk, mixed case, outer blanks, lines that are no domain,
// Windows-1252 bytes, and a few lines longer than a read block.
std::string GenerateList(int lines, unsigned seed) {
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::string text;
    for (int i = 0; i < lines; ++i) {
        std::string name;
        const int kind = pick(20);
        if (kind == 0) {
            name = "no domain here";
        } else if (kind == 1) {
            name = "j" + std::to_string(random()) + "x";
        } else if (kind == 2) {
            name = "caf\xe9" + std::string(kWords[pick(24)]);
        } else {
            const int words = 1 + pick(4);
            const bool hyphens = pick(3) == 0;
            for (int w = 0; w < words; ++w) {
                if (w > 0 && hyphens) name += '-';
                name += kWords[pick(24)];
            }
        }
        if (pick(4) == 0)
            name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        if (pick(10) == 0) name = "  " + name + "\t";
        text += name;
        if (kind != 0) text += std::string(".") + kExtensions[pick(6)];
        if (i % 50'000 == 7) text += std::string(300'000, 'z');  // longer than a read block
        text += kLineEnds[pick(3)];
    }
    return text;
}

class JobsTest : public ::testing::Test {
protected:
    RunResult Run(const char* jobs, std::vector<std::string> more) {
        std::vector<std::string> args = WordlistArgs(m_temp, FixturePath("wordlist.txt"));
        args.insert(args.end(), {"--jobs", jobs});
        args.insert(args.end(), more.begin(), more.end());
        return RunProgram(args);
    }
    TempFolder m_temp;
};

TEST_F(JobsTest, TwoJobsGiveTheSameStreamAndFilesAsOne) {
    const std::filesystem::path input = m_temp / "list.txt";
    WriteFile(input, GenerateList(200'000, 42));

    const RunResult one = Run("1", {input.string()});
    const RunResult two = Run("2", {input.string()});
    ASSERT_EQ(one.ExitCode, 0) << one.Err;
    ASSERT_EQ(two.ExitCode, 0) << two.Err;
    // One line a counted domain: no output text is written twice or lost
    // however the chunks' buffers are handed round.
    const auto lines = std::count(one.Out.begin(), one.Out.end(), '\n');
    EXPECT_GT(lines, 150'000);
    EXPECT_EQ(one.Err.substr(0, one.Err.find('\n')), "Total domains: " + std::to_string(lines));
    EXPECT_TRUE(one.Out == two.Out) << "streams differ";
    EXPECT_EQ(one.Err, two.Err);

    // Every format, with the words; each line's record is where its line was.
    for (const char* format : {"tsv", "csv", "jsonl"}) {
        SCOPED_TRACE(format);
        const std::vector<std::string> options{input.string(), "--format", format, "--words"};
        const RunResult formatted1 = Run("1", options);
        const RunResult formatted2 = Run("2", options);
        ASSERT_EQ(formatted1.ExitCode, 0) << formatted1.Err;
        ASSERT_EQ(formatted2.ExitCode, 0) << formatted2.Err;
        const auto formattedLines = std::count(formatted1.Out.begin(), formatted1.Out.end(), '\n');
        EXPECT_EQ(formattedLines, lines + (*format == 'c' ? 1 : 0));
        EXPECT_TRUE(formatted1.Out == formatted2.Out) << "streams differ";
        EXPECT_EQ(formatted1.Err, one.Err);
        // Windows-1252 lines, long lines: still valid UTF-8 and JSON.
        if (*format == 'j') {
            EXPECT_EQ(CountRecordsBack(m_temp, format, formatted1.Out), formattedLines);
        }
    }

    for (const char* sort : {"", "--no-sort"}) {
        SCOPED_TRACE(*sort ? sort : "sorted");
        const std::filesystem::path dir1 = m_temp / (std::string("one") + sort);
        const std::filesystem::path dir2 = m_temp / (std::string("two") + sort);
        std::vector<std::string> options{input.string()};
        // In input order the lists carry their words column too.
        if (*sort) options.insert(options.end(), {sort, "--words"});
        options.insert(options.end(), {"--output-dir", dir1.string()});
        const RunResult files1 = Run("1", options);
        options.back() = dir2.string();
        const RunResult files2 = Run("2", options);
        ASSERT_EQ(files1.ExitCode, 0) << files1.Err;
        ASSERT_EQ(files2.ExitCode, 0) << files2.Err;
        // The same counts as streaming, now on standard output.
        EXPECT_EQ(files1.Out, one.Err);
        EXPECT_EQ(files2.Out, one.Err);
        for (const char* name : {"one-word.txt", "two-word.txt", "three-word.txt",
                                 "two-word-hyphen.txt", "three-word-hyphen.txt", "other.txt"}) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(ReadFile(dir1 / name) == ReadFile(dir2 / name)) << "files differ";
        }
    }
}

TEST_F(JobsTest, AnErrorDeepInTheListStopsBothAtTheSameLine) {
    // Every domain but a single word reaches the three-word search and
    // overflows there; the list is one-word domains up to line 150,001.
    std::string list;
    for (int i = 0; i < 150'000; ++i) list += std::string(kWords[i % 24]) + ".com\n";
    list += "nowhere.com\n";
    for (int i = 0; i < 50'000; ++i) list += "sky.com\n";
    const std::filesystem::path input = m_temp / "list.txt";
    WriteFile(input, list);

    const std::vector<std::string> options{"--min-word2-length", "2000000000", "--min-word3-length",
                                           "2000000000", input.string()};
    const RunResult one = Run("1", options);
    const RunResult two = Run("2", options);
    EXPECT_EQ(one.ExitCode, 1);
    EXPECT_EQ(two.ExitCode, 1);
    EXPECT_EQ(one.Err, "corvantis-classify: Integer overflow\n");
    EXPECT_EQ(two.Err, one.Err);
    EXPECT_EQ(std::count(one.Out.begin(), one.Out.end(), '\n'), 150'000);
    EXPECT_TRUE(one.Out == two.Out) << "streams differ";
}

// A registry's zone longer than what the once-per-zone filter keeps while
// sorted is read by the workers; where it stops being one (names out of
// order, an origin that changes, an entry over several lines) it is read in
// order again. Either way the output is what one thread gives.
TEST_F(JobsTest, ALongZoneGivesWithWorkersWhatOneThreadGives) {
    const auto name = [](int i) {
        std::string text = kWords[i % 24];
        text += kWords[i / 24 % 24];
        return text + std::to_string(i);  // distinct, in no order as a whole
    };
    std::vector<std::string> names;
    for (int i = 0; i < 330'000; ++i) names.push_back(name(i));
    std::sort(names.begin(), names.end());
    std::string zone = "$ORIGIN com.\n$TTL 86400\n@ SOA a. b. 1 2 3 4 5\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& n = names[i];
        zone += n + " NS a.\n" + n + " NS b.\n";
        if (i % 7 == 0) zone += n + " DS 1 2 3 AB\n";
        if (i == 300'000) zone += names[5] + " NS c.\nzz ( NS\n d. )\n" + names[i - 1] + " NS e.\n";
        if (i == 310'000) zone += "$ORIGIN COM.\n";  // the same zone, written otherwise
    }
    zone += "@ SOA a. b. 1 2 3 4 5\n";
    const std::filesystem::path input = m_temp / "com.zone";
    WriteFile(input, zone);

    const RunResult one = Run("1", {"--zone", input.string()});
    const RunResult four = Run("4", {"--zone", input.string()});
    ASSERT_EQ(one.ExitCode, 0) << one.Err;
    ASSERT_EQ(four.ExitCode, 0) << four.Err;
    // zz, and two names of the forgotten sorted part counted again.
    EXPECT_EQ(std::count(one.Out.begin(), one.Out.end(), '\n'), 330'000 + 3);
    EXPECT_NE(one.Err.find("the owners go out of order"), std::string::npos) << one.Err;
    EXPECT_TRUE(one.Out == four.Out) << "streams differ";
    EXPECT_EQ(one.Err, four.Err);

    // The same zone in files that are not what they seem: gzipped, gzipped
    // and cut short, UTF-16. Workers or not, the same output, the same
    // messages and the same end.
    const std::string gzipped = GzipMember(zone);
    const struct {
        const char* name;
        std::string bytes;
        bool same;  // the same names as the plain zone
    } forms[] = {
        {"com.zone.gz", gzipped, true},
        {"cut.zone.gz", gzipped.substr(0, gzipped.size() / 2), false},
        {"utf16.zone", Utf16WithMark(std::string_view(zone)), true},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        const std::filesystem::path file = m_temp / form.name;
        WriteFile(file, form.bytes);
        const RunResult alone = Run("1", {"--zone", file.string()});
        const RunResult shared = Run("4", {"--zone", file.string()});
        EXPECT_EQ(alone.ExitCode, form.same ? 0 : 1) << alone.Err;
        EXPECT_EQ(shared.ExitCode, alone.ExitCode);
        EXPECT_TRUE(shared.Out == alone.Out) << "streams differ";
        EXPECT_EQ(shared.Err, alone.Err);
        if (form.same) EXPECT_TRUE(alone.Out == one.Out) << "not the plain zone's stream";
        if (!form.same) EXPECT_NE(alone.Err.find("Invalid compressed data"), std::string::npos);
    }
}

}  // namespace
}  // namespace corvantis::test
