// --reading: the reading in every output form and mode, the categories,
// counts and lists otherwise exactly as without it, the same output for any
// number of jobs, and a missing or damaged model refused with its message.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "tests/cli/CliTestSupport.h"

namespace corvantis::test {
namespace {

// The six lists written in directory mode, in the order that `Statistics` takes its category
// counts; the tests compare each one between runs.
constexpr const char* kListNames[] = {"one-word.txt",          "two-word.txt",
                                      "three-word.txt",        "two-word-hyphen.txt",
                                      "three-word-hyphen.txt", "other.txt"};

// Each line without its last tab-separated column.
std::string WithoutLastColumn(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        // At the last line `find` gives npos, and `substr` then takes the rest of the text; each
        // line is expected to end with a newline, as every output compared here does.
        const std::size_t end = text.find('\n', start);
        const std::string_view line = std::string_view(text).substr(start, end - start);
        // A line with no tab keeps all of it, since `rfind` gives npos;
        // "TwoWord\tBestDeal.com\tbest deal" becomes "TwoWord\tBestDeal.com".
        out += line.substr(0, line.rfind('\t'));
        out += '\n';
        start = end + 1;
    }
    return out;
}

class ReadingTest : public CliTest {
protected:
    ReadingTest() {
        // The names mix cases, hyphens, a leading digit and one with no words found, and the last
        // line has leading spaces and a trailing tab; the expected outputs show them trimmed and
        // re-cased.
        WriteFile(m_input,
                  "BestDeal.com\nrayberninnovation.com\n365days.net\nbest-deal.org\n"
                  "e-mail.com\nogixonu.com\n  Great-Big-Car.co.uk\t\n");
    }
    // The member initializer runs before the constructor body, so the file can be written there;
    // `m_temp` belongs to the base and is set up before it.
    const std::filesystem::path m_input = m_temp / "list.txt";
};

TEST_F(ReadingTest, EveryStreamingFormGetsTheReadingLast) {
    const RunResult tsv = RunProgram(Args({"--reading", m_input.string()}));
    ASSERT_EQ(tsv.ExitCode, 0) << tsv.Err;
    // The reading is lower-case words joined by spaces, always the last column; a name that is not
    // split, such as "ogixonu", is read as itself, and "365days" as "365 days".
    EXPECT_EQ(tsv.Out,
              "TwoWord\tBestDeal.com\tbest deal\n"
              "Other\trayberninnovation.com\tray bern innovation\n"
              "Other\t365days.net\t365 days\n"
              "TwoWordHyphen\tBest-Deal.org\tbest deal\n"
              "OneWord\tE-mail.com\te mail\n"
              "Other\togixonu.com\togixonu\n"
              "ThreeWordHyphen\tGreat-Big-Car.co.uk\tgreat big car\n");
    // The categories and counts are those of the run without it.
    const RunResult plain = RunProgram(Args({m_input.string()}));
    // Removing the reading column must leave the plain run's output byte for byte, and the
    // statistics on stderr must be unchanged too.
    EXPECT_EQ(WithoutLastColumn(tsv.Out), plain.Out);
    EXPECT_EQ(tsv.Err, plain.Err);

    const RunResult words = RunProgram(Args({"--reading", "--words", m_input.string()}));
    // With `--words` the re-cased words come before the reading: "Best Deal", then "best deal".
    EXPECT_EQ(words.Out.substr(0, words.Out.find('\n')),
              "TwoWord\tBestDeal.com\tBest Deal\tbest deal");

    const RunResult csv =
        RunProgram(Args({"--format", "csv", "--words", "--reading", m_input.string()}));
    ASSERT_EQ(csv.ExitCode, 0) << csv.Err;
    const auto csvRecords = ReadRecordsBack(m_temp, "csv", csv.Out);
    // A header record plus the seven names.
    ASSERT_EQ(csvRecords.size(), 8u);
    EXPECT_EQ(csvRecords[0], (std::vector<std::string>{"category", "domain", "words", "reading"}));
    EXPECT_EQ(csvRecords[1],
              (std::vector<std::string>{"TwoWord", "BestDeal.com", "Best Deal", "best deal"}));
    // An Other name has an empty words field but still gets its reading.
    EXPECT_EQ(csvRecords[2], (std::vector<std::string>{"Other", "rayberninnovation.com", "",
                                                       "ray bern innovation"}));

    const RunResult jsonl = RunProgram(Args({"--format", "jsonl", "--reading", m_input.string()}));
    ASSERT_EQ(jsonl.ExitCode, 0) << jsonl.Err;
    const auto jsonRecords = ReadRecordsBack(m_temp, "jsonl", jsonl.Out);
    // JSON lines have no header record, so there are seven records, one per name.
    ASSERT_EQ(jsonRecords.size(), 7u);
    // The first element holds the record's keys in order: the name and extension are separate
    // fields, and the reading comes last.
    EXPECT_EQ(jsonRecords[2],
              (std::vector<std::string>{"category,domain,name,extension,reading", "Other",
                                        "365days.net", "365days", "net", "365 days"}));
}

TEST_F(ReadingTest, EachOfTheSixListsGetsTheReadingAndKeepsItsOrder) {
    // The empty string stands for the default sorted mode; `*sort` is false only for it.
    for (const char* sort : {"", "--no-sort"}) {
        SCOPED_TRACE(*sort ? sort : "sorted");
        for (const bool words : {false, true}) {
            SCOPED_TRACE(words ? "with words" : "without words");
            // Each of the four combinations writes to its own folders, for example
            // "with--no-sortw", so no run sees another's lists.
            const std::filesystem::path with =
                m_temp / (std::string("with") + sort + (words ? "w" : ""));
            const std::filesystem::path without =
                m_temp / (std::string("without") + sort + (words ? "w" : ""));
            std::vector<std::string> options{m_input.string()};
            if (*sort) options.push_back(sort);
            if (words) options.push_back("--words");
            std::vector<std::string> reading = options;
            // The reading run and the plain run share the input, sort and words options and differ
            // only in `--reading` and the output folder.
            reading.insert(reading.end(), {"--reading", "--output-dir", with.string()});
            options.insert(options.end(), {"--output-dir", without.string()});
            const RunResult a = RunProgram(Args(reading));
            const RunResult b = RunProgram(Args(options));
            ASSERT_EQ(a.ExitCode, 0) << a.Err;
            ASSERT_EQ(b.ExitCode, 0) << b.Err;
            // In directory mode stdout carries the counts, which `--reading` must not change.
            EXPECT_EQ(a.Out, b.Out) << "the counts";
            for (const char* name : kListNames) {
                SCOPED_TRACE(name);
                const std::string lines = ReadFile(with / name);
                EXPECT_EQ(WithoutLastColumn(lines), ReadFile(without / name));
            }
            // With `--no-sort` other.txt keeps the input order (ray…, 365…, ogixonu); sorted, it
            // is alphabetical, with 365days first.
            EXPECT_EQ(ReadFile(with / "other.txt"),
                      *sort ? "rayberninnovation.com\tray bern innovation\n365days.net\t365 days\n"
                              "ogixonu.com\togixonu\n"
                            : "365days.net\t365 days\nogixonu.com\togixonu\n"
                              "rayberninnovation.com\tray bern innovation\n");
            EXPECT_EQ(ReadFile(with / "two-word.txt"),
                      words ? "BestDeal.com\tBest Deal\tbest deal\n" : "BestDeal.com\tbest deal\n");
        }
    }
}

// Names of many kinds from a fixed seed, read on one thread and on many:
// the same bytes, in every mode.
TEST_F(ReadingTest, ManyJobsGiveWhatOneJobGives) {
    // A fixed seed makes the 60,000 names the same on every run.
    std::mt19937 random(5);
    const char* pieces[] = {"best", "deal",   "shop", "ray",    "bern",  "zq",
                            "x",    "online", "365",  "-",      "4",     "the",
                            "ü",    "kin",    "ogix", "bücher", "e-mail"};
    std::string list;
    for (int i = 0; i < 60'000; ++i) {
        std::string name;
        // Each name has between one and six pieces.
        const int count = 1 + static_cast<int>(random() % 6);
        // The pieces include hyphens, digits and non-ASCII UTF-8 bytes, so the names fall into
        // several categories.
        for (int k = 0; k < count; ++k) name += pieces[random() % std::size(pieces)];
        list += name + ".com\n";
    }
    const std::filesystem::path input = m_temp / "many.txt";
    WriteFile(input, list);
    for (const char* format : {"tsv", "jsonl"}) {
        SCOPED_TRACE(format);
        const RunResult one = RunProgram(
            Args({"--jobs", "1", "--format", format, "--words", "--reading", input.string()}));
        const RunResult many = RunProgram(
            Args({"--jobs", "7", "--format", format, "--words", "--reading", input.string()}));
        ASSERT_EQ(one.ExitCode, 0) << one.Err;
        ASSERT_EQ(many.ExitCode, 0) << many.Err;
        // One line per name and no header, in either format.
        EXPECT_EQ(std::count(one.Out.begin(), one.Out.end(), '\n'), 60'000);
        // `EXPECT_TRUE` on `==` keeps a failure from printing both 60,000-line outputs, which
        // `EXPECT_EQ` would do.
        EXPECT_TRUE(one.Out == many.Out) << "streams differ";
    }
    const RunResult one = RunProgram(Args(
        {"--jobs", "1", "--reading", "--output-dir", (m_temp / "one").string(), input.string()}));
    // The seven-job run also gets a 16M memory limit, and its six lists must still match the
    // one-job run's byte for byte.
    const RunResult many =
        RunProgram(Args({"--jobs", "7", "--reading", "--memory", "16M", "--output-dir",
                         (m_temp / "many").string(), input.string()}));
    ASSERT_EQ(one.ExitCode, 0) << one.Err;
    ASSERT_EQ(many.ExitCode, 0) << many.Err;
    for (const char* name : kListNames) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(ReadFile(m_temp / "one" / name) == ReadFile(m_temp / "many" / name))
            << "lists differ";
    }
}

TEST_F(ReadingTest, AMissingOrDamagedModelIsRefusedWithItsName) {
    const TempFolder folder;
    // The program is copied into a fresh folder because it looks for reading.model beside itself,
    // as the expected message shows; there the model can be removed or replaced without touching
    // the real one.
    const std::filesystem::path program = folder / "corvantis-classify";
    std::filesystem::copy_file(ProgramCopy(), program);
    const std::filesystem::path model = folder / "reading.model";
    const std::string good = ReadFile(ProgramCopy().parent_path() / "reading.model");
    std::string flipped = good;
    // Flipping the lowest bit of one byte keeps the size right, so only the checksum can catch it.
    flipped[flipped.size() / 3] ^= 1;
    const struct {
        const char* what;
        std::optional<std::string> bytes;
        std::string message;
    } cases[] = {
        {"missing", std::nullopt, "No such file or directory"},
        {"empty", "", "is not a reading model"},
        {"cut short", good.substr(0, good.size() / 2),
         "is damaged (its size is not what its header says)"},
        {"a byte changed", flipped, "is damaged (its checksum does not match)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the model first leaves the missing case with no file at all.
        std::filesystem::remove(model);
        // `nullopt` leaves the file absent, while an empty string writes an empty file.
        if (c.bytes) WriteFile(model, *c.bytes);
        RunOptions options;
        options.Program = program;
        const RunResult run = RunProgram(Args({"--reading", m_input.string()}), options);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Out, "");
        // A refused model gives exit code 1, nothing on stdout, and a single stderr line: program
        // name, model path, message.
        EXPECT_EQ(run.Err, "corvantis-classify: " + model.string() + ": " + c.message + "\n");
        // Without --reading the model is never read.
        const RunResult plain = RunProgram(Args({m_input.string()}), options);
        EXPECT_EQ(plain.ExitCode, 0) << plain.Err;
    }
}

}  // namespace
}  // namespace corvantis::test
