// --jobs: spreading the work over threads changes nothing in the output.
// The lists are long enough to span many read blocks, so chunks finish out
// of order on two threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

// With several jobs the three wordlists load side by side, and their
// indexes are built side by side: each slot must still get its own file,
// and of two that fail, the first is the one reported, as when they load in
// turn.
TEST_F(JobsTest, WordlistsLoadedSideBySideKeepTheirSlotsAndTheFirstFailure) {
    const std::filesystem::path input = m_temp / "list.txt";
    WriteFile(input, GenerateList(20'000, 7));
    // Different words in each slot, so that a slot given another's file
    // changes the categories.
    const std::filesystem::path lists[] = {m_temp / "w1.txt", m_temp / "w2.txt", m_temp / "w3.txt"};
    for (int slot = 0; slot < 3; ++slot) {
        std::string words;
        for (std::size_t w = 0; w < std::size(kWords); ++w) {
            if (w % 3 != static_cast<std::size_t>(slot)) words += std::string(kWords[w]) + "\n";
        }
        WriteFile(lists[slot], words);
    }
    const auto run = [&](const char* jobs, const std::filesystem::path& first,
                         const std::filesystem::path& third) {
        return RunProgram({"--wordlist1", first.string(), "--wordlist2", lists[1].string(),
                           "--wordlist3", third.string(), "--word2-from-wordlist2",
                           "--word3-from-wordlist3", "--jobs", jobs, input.string()});
    };
    const RunResult one = run("1", lists[0], lists[2]);
    ASSERT_EQ(one.ExitCode, 0) << one.Err;
    const RunResult four = run("4", lists[0], lists[2]);
    ASSERT_EQ(four.ExitCode, 0) << four.Err;
    EXPECT_TRUE(one.Out == four.Out) << "streams differ";
    EXPECT_EQ(one.Err, four.Err);

    // Wordlist 1 fails late (a large gzip cut short), wordlist 3 at once.
    std::string large;
    for (int i = 0; i < 300'000; ++i) large += "word" + std::to_string(i) + "\n";
    const std::string packed = GzipMember(large);
    const std::filesystem::path cut = m_temp / "cut.txt.gz";
    WriteFile(cut, packed.substr(0, packed.size() * 9 / 10));
    const std::filesystem::path missing = m_temp / "missing.txt";
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const RunResult failed = run(jobs, cut, missing);
        EXPECT_EQ(failed.ExitCode, 1);
        EXPECT_EQ(failed.Err,
                  "corvantis-classify: " + cut.string() + ": Invalid compressed data\n");
    }
}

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
        if (form.same) {
            EXPECT_TRUE(alone.Out == one.Out) << "not the plain zone's stream";
        } else {
            EXPECT_NE(alone.Err.find("Invalid compressed data"), std::string::npos);
        }
    }
}

// Many small zones in one command, as registries' zones come, with a few
// larger ones between them that span several chunks: the workers get many
// small chunks at once, and each file's records, messages and statistics
// stay where one thread puts them. A file that fails partway (gzip cut
// short) is reported after everything read before it; an empty file, a
// binary one and a zone whose names go out of order are read as one thread
// reads them.
TEST_F(JobsTest, ManySmallZonesGiveWithWorkersWhatOneThreadGives) {
    std::mt19937 random(17);
    const auto zoneOf = [&](int names, int first) {
        std::string zone = "$ORIGIN com.\n$TTL 86400\n@ SOA a. b. 1 2 3 4 5\n";
        for (int i = 0; i < names; ++i) {
            // Sorted within the zone: the number grows, zero-padded.
            char number[16];
            std::snprintf(number, sizeof number, "%08d", first + i);
            const std::string n = std::string(kWords[(first + i) % 24]) + "x" + number;
            zone += n + " NS a.\n" + n + " NS b.\n";
            if (i % 9 == 0) zone += n + " DS 1 2 3 AB\n";
        }
        return zone;
    };
    std::vector<std::string> zones;
    for (int file = 0, first = 0; file < 120; ++file) {
        // Mostly a few names; every 25th zone spans chunks (a chunk is 256 KiB).
        const int names = file % 25 == 3 ? 20'000 : static_cast<int>(random() % 40);
        zones.push_back(zoneOf(names, first));
        first += names;
    }
    const auto write = [&](const std::string& dir, int outOfOrder) {
        std::vector<std::string> paths;
        std::filesystem::create_directories(m_temp / dir);
        for (std::size_t i = 0; i < zones.size(); ++i) {
            const std::filesystem::path path = m_temp / dir / (std::to_string(i) + ".zone.gz");
            std::string zone = zones[i];
            if (static_cast<int>(i) == outOfOrder) zone += "aaa NS a.\nzzz NS a.\naab NS a.\n";
            WriteFile(path, i % 2 == 0 ? GzipMember(zone) : zone);
            paths.push_back(path.string());
        }
        return paths;
    };
    const std::vector<std::string> plain = write("plain", 28);
    std::vector<std::string> odd = write("odd", -1);
    const std::string cut = GzipMember(zones[28]);
    WriteFile(m_temp / "empty.zone", "");
    // Bytes that are no text after a name, then a NUL, which ends the file.
    constexpr char kBinary[] = "$ORIGIN com.\nab NS a.\n\x01\x02\xff\xfe\x80 NS a.\n\0zz NS a.\n";
    WriteFile(m_temp / "binary.zone", std::string(kBinary, sizeof kBinary - 1));
    WriteFile(m_temp / "cut.zone.gz", cut.substr(0, cut.size() / 2));
    odd[41] = (m_temp / "binary.zone").string();
    std::vector<std::string> cutShort = odd;
    cutShort[60] = (m_temp / "cut.zone.gz").string();
    // An empty zone has no origin: the job fails there.
    std::vector<std::string> empty = odd;
    empty[50] = (m_temp / "empty.zone").string();

    const struct {
        const char* name;
        const std::vector<std::string>& files;
        std::vector<std::string> options;
        const char* failure;  // what the job fails with; null: none
        long records;         // on standard output at least: what was read before a failure
    } cases[] = {
        {"small zones, one out of order", plain, {}, nullptr, 60'000},
        {"with statistics a file", plain, {"--verbose"}, nullptr, 60'000},
        {"a binary file among them", odd, {"--verbose"}, nullptr, 60'000},
        {"a zone cut short in the middle",
         cutShort,
         {},
         "cut.zone.gz: Invalid compressed data",
         20'000},
        // A job that fails commits no lists.
        {"a zone cut short, in lists",
         cutShort,
         {"--no-sort", "--output-dir", "lists"},
         "cut.zone.gz: Invalid compressed data",
         0},
        {"an empty zone in the middle",
         empty,
         {"--verbose"},
         "empty.zone: Zone has no origin",
         20'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.options;
        for (std::string& arg : args) {
            if (arg == "lists") arg = (m_temp / "lists").string();
        }
        args.push_back("--zone");
        args.insert(args.end(), c.files.begin(), c.files.end());
        const RunResult one = Run("1", args);
        EXPECT_EQ(one.ExitCode, c.failure ? 1 : 0) << one.Err.substr(one.Err.size() - 500);
        EXPECT_GE(std::count(one.Out.begin(), one.Out.end(), '\n'), c.records);
        if (c.failure) {
            EXPECT_NE(one.Err.find(c.failure), std::string::npos) << one.Err;
        }
        for (const char* jobs : {"2", "8"}) {
            SCOPED_TRACE(jobs);
            const RunResult many = Run(jobs, args);
            EXPECT_EQ(many.ExitCode, one.ExitCode);
            EXPECT_TRUE(many.Out == one.Out) << "streams differ";
            EXPECT_EQ(many.Err, one.Err);
        }
    }
}

}  // namespace
}  // namespace corvantis::test
