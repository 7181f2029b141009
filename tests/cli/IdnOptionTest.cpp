// --idn end to end: internationalised names of several scripts decoded
// before they are classified and shown, the filter compared after decoding,
// and a label that does not decode left as written.

#include <gtest/gtest.h>

#include "tests/cli/CliTestSupport.h"

namespace corvantis::test {
namespace {

// domains-idn.txt against wordlist-idn.txt: German, French (upper case),
// Cyrillic name and extension, two words with and without a hyphen, an
// extension alone in Punycode, an emoji, bad Punycode alone and beside a
// good label, and a name that is Unicode already.
constexpr std::string_view kDecoded =
    "OneWord\tBücher.de\tBücher\n"
    "OneWord\tCafé.fr\tCafé\n"
    "OneWord\tдомен.рф\tдомен\n"
    "TwoWord\tBücherDeal.com\tBücher Deal\n"
    "TwoWordHyphen\tBücher-Deal.com\tBücher Deal\n"
    "TwoWord\tBestDeal.рф\tBest Deal\n"
    "OneWord\tShop.рф\tShop\n"
    "Other\t💩.la\t\n"
    "Other\txn--zz.com\t\n"
    "Other\txn--bcher-kva.xn--zz\t\n"
    "OneWord\tBücher.de\tBücher\n";

constexpr std::string_view kAsWritten =
    "Other\txn--bcher-kva.de\t\n"
    "Other\txn--caf-dma.fr\t\n"
    "Other\txn--d1acufc.xn--p1ai\t\n"
    "Other\txn--bcherdeal-q9a.com\t\n"
    "Other\txn--bcher-deal-9db.com\t\n"
    "TwoWord\tBestDeal.xn--p1ai\tBest Deal\n"
    "OneWord\tShop.xn--p1ai\tShop\n"
    "Other\txn--ls8h.la\t\n"
    "Other\txn--zz.com\t\n"
    "Other\txn--bcher-kva.xn--zz\t\n"
    "OneWord\tBücher.de\tBücher\n";

class IdnOptionTest : public ::testing::Test {
protected:
    RunResult Run(std::vector<std::string> more) {
        std::vector<std::string> args = WordlistArgs(m_temp, FixturePath("wordlist-idn.txt"));
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(FixturePath("domains-idn.txt").string());
        return RunProgram(args);
    }
    TempFolder m_temp;
};

TEST_F(IdnOptionTest, DecodesBeforeClassifyingAndFiltering) {
    const struct {
        std::vector<std::string> options;
        std::string_view out;
        std::string err;
    } cases[] = {
        {{"--idn", "--words"}, kDecoded, Statistics(11, 5, 2, 0, 1, 0, 3)},
        {{"--words"}, kAsWritten, Statistics(11, 2, 1, 0, 0, 0, 8)},
        {{"--idn", "--words", "--extension", "рф"},
         "OneWord\tдомен.рф\tдомен\nTwoWord\tBestDeal.рф\tBest Deal\nOneWord\tShop.рф\tShop\n",
         Statistics(3, 2, 1, 0, 0, 0, 0)},
        // The filter is decoded too, so its ASCII form picks the same lines.
        {{"--idn", "--words", "--extension", ".XN--P1AI"},
         "OneWord\tдомен.рф\tдомен\nTwoWord\tBestDeal.рф\tBest Deal\nOneWord\tShop.рф\tShop\n",
         Statistics(3, 2, 1, 0, 0, 0, 0)},
        // Without --idn the Unicode filter matches none of the ASCII forms.
        {{"--extension", "рф"}, "", Statistics(0, 0, 0, 0, 0, 0, 0)},
        {{"--idn", "--format", "jsonl", "--words", "--extension", "рф", "--min-word1-length", "5"},
         R"({"category":"OneWord","domain":"домен.рф","name":"домен","extension":"рф",)"
         R"("words":["домен"]})"
         "\n"
         R"({"category":"Other","domain":"bestdeal.рф","name":"bestdeal","extension":"рф",)"
         R"("words":[]})"
         "\n"
         R"({"category":"OneWord","domain":"Shop.рф","name":"Shop","extension":"рф",)"
         R"("words":["Shop"]})"
         "\n",
         Statistics(3, 2, 0, 0, 0, 0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const RunResult run = Run(c.options);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Out, c.out);
        EXPECT_EQ(run.Err, c.err);
    }
}

TEST_F(IdnOptionTest, DirectoryModeListsTheUnicodeForms) {
    const std::filesystem::path out = m_temp / "lists";
    const RunResult run = Run({"--idn", "--no-sort", "--output-dir", out.string()});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(ReadFile(out / "one-word.txt"), "Bücher.de\nCafé.fr\nдомен.рф\nShop.рф\nBücher.de\n");
    EXPECT_EQ(ReadFile(out / "other.txt"), "💩.la\nxn--zz.com\nxn--bcher-kva.xn--zz\n");
}

}  // namespace
}  // namespace corvantis::test
