// --format and --words end to end: one list through every format, read back
// by Python's csv and json modules, gives the same records; the statistics
// stay on standard error; directory mode's lists get the words column.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/CliTestSupport.h"

namespace corvantis::test {
namespace {

// Every category, outer blanks, a CR LF, a line that is no domain, and the
// characters that formats quote or escape: comma, double quote, backslash,
// space, tab, every other control character but NUL, CR and LF, DEL,
// Windows-1252 and UTF-8.
const std::string kList =
    "BestDeal.com\n"
    "best-deal.info\r\n"
    "e-mail.com\n"
    "4sale.com\n"
    "great-big-car.co.uk\n"
    "  shop.example.com\t\n"
    "no domain\n"
    "a,b.com\n"
    "say\"hi\".com\n"
    "back\\slash.com\n"
    "caf\xe9.com\n"
    "in side.com\n"
    "c\x01\x02\x03\x04\x05\x06\x07\x08\t\x0b\x0c\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18"
    "\x19\x1a\x1b\x1c\x1d\x1e\x1f\x7f.com\n"
    "bücher.de\n"
    "💩.la\n";

// One record as every format should give it: the category, the domain as printed (capitalised at
// the words found), and those words, empty for Other.
struct Expected {
    const char* category;
    std::string domain;
    std::vector<std::string> words;
};

// Records follow input order. "  shop.example.com\t" comes out trimmed, the CR of
// "best-deal.info\r\n" is dropped, and "no domain" has no record.
const Expected kRecords[] = {
    {"TwoWord", "BestDeal.com", {"Best", "Deal"}},
    {"TwoWordHyphen", "Best-Deal.info", {"Best", "Deal"}},
    {"OneWord", "E-mail.com", {"E-mail"}},
    {"TwoWord", "4Sale.com", {"4", "Sale"}},
    {"ThreeWordHyphen", "Great-Big-Car.co.uk", {"Great", "Big", "Car"}},
    {"OneWord", "Shop.example.com", {"Shop"}},
    {"Other", "a,b.com", {}},
    {"Other", "say\"hi\".com", {}},
    {"Other", "back\\slash.com", {}},
    {"Other", "café.com", {}},
    {"Other", "in side.com", {}},
    {"Other",
     "c\x01\x02\x03\x04\x05\x06\x07\x08\t\x0b\x0c\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18"
     "\x19\x1a\x1b\x1c\x1d\x1e\x1f\x7f.com",
     {}},
    {"Other", "bücher.de", {}},
    {"Other", "💩.la", {}},
};

// Fourteen records, as in kRecords, eight of them Other. The same text is expected on standard
// error for every format.
const std::string kStatistics = Statistics(14, 2, 2, 0, 1, 1, 8);

// Joins with single spaces and no leading space: {"Best", "Deal"} gives "Best Deal", and {} gives
// "".
std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

using Records = std::vector<std::vector<std::string>>;

// The header row first, then one row per record. With words, the words form one more column,
// joined by spaces.
Records ExpectedCsv(bool words) {
    Records rows{words ? std::vector<std::string>{"category", "domain", "words"}
                       : std::vector<std::string>{"category", "domain"}};
    for (const Expected& r : kRecords) {
        rows.push_back({r.category, r.domain});
        if (words) rows.back().push_back(Joined(r.words));
    }
    return rows;
}

// Each expected row starts with the field names joined by commas, then the values. Name and
// extension split at the first dot, so "Great-Big-Car.co.uk" gives "Great-Big-Car" and "co.uk".
// With words, each word follows as a column of its own.
Records ExpectedJsonl(bool words) {
    Records rows;
    for (const Expected& r : kRecords) {
        const std::size_t dot = r.domain.find('.');
        rows.push_back(
            {words ? "category,domain,name,extension,words" : "category,domain,name,extension",
             r.category, r.domain, r.domain.substr(0, dot), r.domain.substr(dot + 1)});
        if (words) rows.back().insert(rows.back().end(), r.words.begin(), r.words.end());
    }
    return rows;
}

class FormatsTest : public CliTest {
protected:
    // The default member initializer sets m_input before this body runs, so the list is written
    // under its final path.
    FormatsTest() { WriteFile(m_input, kList); }
    std::filesystem::path m_input = m_temp / "list.txt";
};

TEST_F(FormatsTest, EveryFormatReadsBackAsTheSameRecords) {
    for (const bool words : {true, false}) {
        SCOPED_TRACE(words ? "--words" : "no --words");
        // Runs one format, with or without --words. An empty name adds no --format and so tests
        // the default. Every run must succeed and leave only the statistics on standard error.
        const auto run = [&](const char* format) {
            std::vector<std::string> args = Args({m_input.string()});
            if (*format) args.insert(args.end(), {"--format", format});
            if (words) args.push_back("--words");
            const RunResult result = RunProgram(args);
            EXPECT_EQ(result.ExitCode, 0) << result.Err;
            EXPECT_EQ(result.Err, kStatistics) << format;
            return result.Out;
        };

        std::string tsv;
        for (const Expected& r : kRecords) {
            tsv += std::string(r.category) + '\t' + r.domain;
            if (words) tsv += '\t' + Joined(r.words);
            tsv += '\n';
        }
        // The default and "tsv" must both equal the same text.
        EXPECT_EQ(run(""), tsv);
        EXPECT_EQ(run("tsv"), tsv);

        const std::string csv = run("csv");
        EXPECT_EQ(ReadRecordsBack(m_temp, "csv", csv), ExpectedCsv(words));
        // RFC 4180 records: CR LF after each, the header's too.
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), std::size(kRecords) + 1);
        // The search starts at byte 1, so lf is never 0 and lf - 1 stays in range. Each LF must
        // follow a CR.
        for (std::size_t lf = 0; (lf = csv.find('\n', lf + 1)) != std::string::npos;)
            EXPECT_EQ(csv[lf - 1], '\r') << "at byte " << lf;

        EXPECT_EQ(ReadRecordsBack(m_temp, "jsonl", run("jsonl")), ExpectedJsonl(words));
    }
}

// "no domain" yields no record. CSV then gives only its header, ended by CR LF, and JSONL gives
// nothing.
TEST_F(FormatsTest, AnEmptyListGivesTheCsvHeaderAlone) {
    const std::filesystem::path blank = m_temp / "blank.txt";
    WriteFile(blank, "no domain\n");
    const RunResult csv = RunProgram(Args({"--format", "csv", "--words", blank.string()}));
    EXPECT_EQ(csv.ExitCode, 0) << csv.Err;
    EXPECT_EQ(csv.Out, "category,domain,words\r\n");
    const RunResult jsonl = RunProgram(Args({"--format", "jsonl", blank.string()}));
    EXPECT_EQ(jsonl.Out, "");
}

// With --no-sort the lists keep input order. In directory mode the statistics are expected on
// standard output.
TEST_F(FormatsTest, DirectoryModeAddsTheWordsToTheFiveWordLists) {
    const std::filesystem::path out = m_temp / "lists";
    const RunResult run =
        RunProgram(Args({"--words", "--no-sort", "--output-dir", out.string(), m_input.string()}));
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, kStatistics);
    // three-word.txt is still written when it has no lines.
    EXPECT_EQ(ReadFile(out / "one-word.txt"), "E-mail.com\tE-mail\nShop.example.com\tShop\n");
    EXPECT_EQ(ReadFile(out / "two-word.txt"), "BestDeal.com\tBest Deal\n4Sale.com\t4 Sale\n");
    EXPECT_EQ(ReadFile(out / "three-word.txt"), "");
    EXPECT_EQ(ReadFile(out / "two-word-hyphen.txt"), "Best-Deal.info\tBest Deal\n");
    EXPECT_EQ(ReadFile(out / "three-word-hyphen.txt"), "Great-Big-Car.co.uk\tGreat Big Car\n");
    // Other has no words: its lines are as without --words.
    std::string other;
    for (const Expected& r : kRecords) {
        // Other's lines are the domains alone, in input order.
        if (std::string_view(r.category) == "Other") other += r.domain + '\n';
    }
    EXPECT_EQ(ReadFile(out / "other.txt"), other);
}

TEST_F(FormatsTest, SortedListsKeyOnTheDomainLineNotOnItsWords) {
    // Sorted by the whole line, the words column would decide between these
    // two ("Cafeb Ar" against "Caf\xC3\xA9 Bar") and turn their order round.
    const std::filesystem::path wordlist = m_temp / "words.txt";
    // With this wordlist, "cafébar" splits as "Café" and "Bar", and "cafebar" as "Cafeb" and "Ar".
    // Both become two-word domains.
    WriteFile(wordlist, "caf\xC3\xA9\nbar\ncafeb\nar\n");
    const std::filesystem::path input = m_temp / "cafes.txt";
    WriteFile(input,
              "caf\xC3\xA9"
              "bar.com\ncafebar.com\n");
    for (const bool words : {false, true}) {
        SCOPED_TRACE(words ? "--words" : "without --words");
        // Each pass writes to its own folder, so the second pass cannot meet the first's lists.
        const std::filesystem::path out = m_temp / (words ? "with" : "without");
        std::vector<std::string> args = {"--wordlist1", wordlist.string(), "--output-dir",
                                         out.string()};
        if (words) args.push_back("--words");
        args.push_back(input.string());
        ASSERT_EQ(RunProgram(args).ExitCode, 0);
        // CafebAr.com comes first in both passes; the words column must not change the order.
        EXPECT_EQ(ReadFile(out / "two-word.txt"), words ? "CafebAr.com\tCafeb Ar\nCaf\xC3\xA9"
                                                          "Bar.com\tCaf\xC3\xA9 Bar\n"
                                                        : "CafebAr.com\nCaf\xC3\xA9"
                                                          "Bar.com\n");
    }
}

}  // namespace
}  // namespace corvantis::test
