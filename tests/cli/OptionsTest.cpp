// Each option's effect on the decisions, seen in streaming output, and on
// the order of the lists.

#include <gtest/gtest.h>

#include "tests/cli/CliTestSupport.h"

namespace corvantis::test {
namespace {

// One run: options added after the three wordlists, the input file's text, and the exact streamed
// output expected.
struct OptionCase {
    const char* what;
    std::vector<std::string> options;
    const char* input;
    const char* expected;
};

// Not a CliTest: each run builds its own arguments through WordlistArgs, or spells out the
// wordlists in full.
class OptionsTest : public ::testing::Test {
protected:
    TempFolder m_temp;
};

TEST_F(OptionsTest, EachOptionSteersTheDecision) {
    // "nowhere" splits as No+Where by default. A minimum word 1 of 3, or a maximum word 2 of 4,
    // forces Now+Here. "$3" reads as 3 and -5 as 1. Word 2 "where" has only five letters, so a
    // minimum of 6 leaves no split and the domain is Other. As the extension cases show,
    // shop.example.com passes only when the whole "example.com" is given.
    const OptionCase cases[] = {
        {"defaults", {}, "nowhere.com\n", "TwoWord\tNoWhere.com\n"},
        {"min word 1 moves the split",
         {"--min-word1-length", "3"},
         "nowhere.com\n",
         "TwoWord\tNowHere.com\n"},
        {"the =VALUE form", {"--min-word1-length=3"}, "nowhere.com\n", "TwoWord\tNowHere.com\n"},
        {"hexadecimal limit",
         {"--min-word1-length", "$3"},
         "nowhere.com\n",
         "TwoWord\tNowHere.com\n"},
        {"a minimum below 1 reads as 1",
         {"--min-word1-length", "-5"},
         "nowhere.com\n",
         "TwoWord\tNoWhere.com\n"},
        {"max word 1", {"--max-word1-length", "1"}, "nowhere.com\n", "Other\tnowhere.com\n"},
        {"min word 2", {"--min-word2-length", "6"}, "nowhere.com\n", "Other\tnowhere.com\n"},
        {"max word 2 moves the split",
         {"--max-word2-length", "4"},
         "nowhere.com\n",
         "TwoWord\tNowHere.com\n"},
        {"min word 3",
         {"--min-word3-length", "4"},
         "greatbigcar.org\n",
         "Other\tgreatbigcar.org\n"},
        {"max word 3",
         {"--max-word3-length", "2"},
         "great-big-car.org\n",
         "Other\tgreat-big-car.org\n"},
        {"extension filter, dot and case normalised",
         {"--extension", ".COM"},
         "shop.example.com\nblue-sky.com\nbest-deal.info\nsky.co\n",
         "TwoWordHyphen\tBlue-Sky.com\n"},
        {"extension filter with further dots",
         {"--extension", "example.com"},
         "shop.example.com\nblue-sky.com\n",
         "OneWord\tShop.example.com\n"},
        {"word 2 from wordlist 1 by default", {}, "redapple.com\n", "Other\tredapple.com\n"},
        {"word 2 from wordlist 2",
         {"--word2-from-wordlist2"},
         "redapple.com\nnowhere.com\n",
         "TwoWord\tRedApple.com\nOther\tnowhere.com\n"},
        {"word 3 from wordlist 3",
         {"--word3-from-wordlist3"},
         "great-big-car.com\ngreat-big-box.com\n",
         "ThreeWordHyphen\tGreat-Big-Car.com\nOther\tgreat-big-box.com\n"},
    };
    const std::filesystem::path input = m_temp / "input.txt";
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(input, c.input);
        // All three wordlists are always passed, so the wordlist2 and wordlist3 cases depend only
        // on their options.
        std::vector<std::string> args =
            WordlistArgs(m_temp, FixturePath("wordlist.txt"), FixturePath("wordlist2.txt"),
                         FixturePath("wordlist3.txt"));
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(input.string());
        const RunResult run = RunProgram(args);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Out, c.expected);
    }
}

TEST_F(OptionsTest, EachWordlistOptionFillsItsOwnSlot) {
    // wordlist2.txt holds "apple" only, wordlist3.txt "car" only.
    const std::filesystem::path input = m_temp / "input.txt";
    WriteFile(input, "apple.com\nredapple.com\nredskycar.com\nredapplecar.com\n");
    const RunResult run =
        RunProgram({"--wordlist1", FixturePath("wordlist.txt").string(), "--wordlist2",
                    FixturePath("wordlist2.txt").string(), "--wordlist3",
                    FixturePath("wordlist3.txt").string(), "--word2-from-wordlist2",
                    "--word3-from-wordlist3", input.string()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // "sky" stands in wordlist 1 only, so as word 2 it does not count.
    EXPECT_EQ(run.Out,
              "Other\tapple.com\nTwoWord\tRedApple.com\nOther\tredskycar.com\n"
              "ThreeWord\tRedAppleCar.com\n");

    const RunResult swapped =
        RunProgram({"--wordlist1", FixturePath("wordlist2.txt").string(), "--wordlist2",
                    FixturePath("wordlist.txt").string(), "--wordlist3",
                    FixturePath("wordlist.txt").string(), input.string()});
    EXPECT_EQ(swapped.ExitCode, 0) << swapped.Err;
    // Here wordlist 1 holds only "apple", so Apple.com becomes OneWord. Without
    // --word2-from-wordlist2, word 2 also comes from that list, so every compound is Other.
    EXPECT_EQ(swapped.Out,
              "OneWord\tApple.com\nOther\tredapple.com\nOther\tredskycar.com\n"
              "Other\tredapplecar.com\n");
}

TEST_F(OptionsTest, CollationSortsTheListsAsItsLocaleWhateverTheEnvironment) {
    // Danish sorts "aa" after "z"; Turkish the capital I (of XIb) as the
    // dotless i, before the dotted one (of XiaY).
    const std::filesystem::path words = m_temp / "words.txt";
    WriteFile(words, "aardvark\nzebra\nx\nib\nxia\ny\n");
    const std::filesystem::path list = m_temp / "list.txt";
    WriteFile(list, "zebra.com\naardvark.com\nxib.com\nxiay.com\n");
    const std::string neutralOne = "Aardvark.com\nZebra.com\n";
    const std::string danishOne = "Zebra.com\nAardvark.com\n";
    const std::string neutralTwo = "XiaY.com\nXIb.com\n";
    const std::string turkishTwo = "XIb.com\nXiaY.com\n";
    const struct {
        const char* lang;
        std::vector<std::string> collation;
        std::string oneWord;
        std::string twoWord;
    } cases[] = {
        {"da_DK.UTF-8", {}, danishOne, neutralTwo},
        {"da_DK.UTF-8", {"--collation", "root"}, neutralOne, neutralTwo},
        {"C.UTF-8", {"--collation=tr_TR"}, neutralOne, turkishTwo},
        {"tr_TR.UTF-8", {}, neutralOne, turkishTwo},
        {"tr_TR.UTF-8", {"--collation", "da_DK"}, danishOne, neutralTwo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + testing::PrintToString(c.collation));
        const std::filesystem::path out = m_temp / "lists";
        std::vector<std::string> args = WordlistArgs(m_temp, words);
        args.insert(args.end(), c.collation.begin(), c.collation.end());
        args.insert(args.end(), {"--output-dir", out.string(), list.string()});
        RunOptions options;
        // LC_ALL and LC_COLLATE are emptied so that LANG alone sets the environment's collation. A
        // --collation option overrides it in either direction.
        options.Environment = {{"LC_ALL", ""}, {"LC_COLLATE", ""}, {"LANG", c.lang}};
        const RunResult run = RunProgram(args, options);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(ReadFile(out / "one-word.txt"), c.oneWord);
        EXPECT_EQ(ReadFile(out / "two-word.txt"), c.twoWord);
    }

    // "C" and the empty string are rejected like an unknown name, as a usage error (exit 2) with a
    // pointer to --help.
    for (const char* unknown : {"xx", "C", ""}) {
        SCOPED_TRACE(unknown);
        const RunResult run = RunProgram({"--collation", unknown, list.string()});
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_EQ(run.Err, std::string("corvantis-classify: --collation needs a locale that ICU "
                                       "knows, such as root, en_US or da_DK, not '") +
                               unknown +
                               "'\nTry 'corvantis-classify --help' for more information.\n");
    }
}

TEST_F(OptionsTest, HelpAndVersion) {
    for (const char* asked : {"--help", "-h"}) {
        SCOPED_TRACE(asked);
        const RunResult help = RunProgram({asked});
        EXPECT_EQ(help.ExitCode, 0);
        EXPECT_TRUE(help.Out.starts_with("Usage: corvantis-classify [OPTIONS] [FILE...]\n"))
            << help.Out;
        for (const char* option :
             {"--wordlist1", "--max-word3-length", "--extension", "--word3-from-wordlist3",
              "--no-sort", "--output-dir", "--jobs", "-h, --help", "-V, --version"}) {
            EXPECT_NE(help.Out.find(option), std::string::npos) << option;
        }
        EXPECT_EQ(help.Err, "");
    }
    for (const char* asked : {"--version", "-V"}) {
        SCOPED_TRACE(asked);
        const RunResult version = RunProgram({asked});
        EXPECT_EQ(version.ExitCode, 0);
        EXPECT_EQ(version.Out, "corvantis-classify 1.1\n");
    }
}

}  // namespace
}  // namespace corvantis::test
