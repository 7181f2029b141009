/*
 * Classifies domains.txt from the test data folder with the words of wordlist.txt and checks each
 * category's page text, the counts and the statistics labels, sorted and unsorted, with and
 * without an extension filter. Only the first of the three dictionary slots holds words unless a
 * test passes its own. It also checks that a whole run matches ClassifyLine applied line by line,
 * and that an Integer overflow Error ends a run.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "base/Errors.h"
#include "base/FileText.h"
#include "base/TextCodec.h"
#include "classify/Run.h"
#include "dictionary/Wordlist.h"
#include "tests/classify/TestDictionaries.h"

namespace corvantis {
namespace {

// CORVANTIS_TEST_DATA_DIR must be defined when this file is compiled; the data of these tests lies
// in its classify subfolder.
const std::filesystem::path kDataDir = std::filesystem::path(CORVANTIS_TEST_DATA_DIR) / "classify";

// domains.txt mixes CR, LF and CR LF, holds lines that are no domain, a
// duplicate, outer blanks and upper case, and a NUL before its last line.
class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_wordlist1 = ReadWordlistFile(kDataDir / "wordlist.txt").Dictionary;
        // The file's bytes are decoded to text once here, and every test classifies that same
        // text.
        m_domains = DecodeDomainListText(ReadWholeFile(kDataDir / "domains.txt"));
    }

    ClassificationResult Run(const ClassifierSettings& settings) const {
        return RunClassification(m_domains, settings, {*m_wordlist1, m_empty, m_empty});
    }

    std::unique_ptr<TStringHashTrie> m_wordlist1;
    TStringHashTrie m_empty;
    std::string m_domains;
};

TEST_F(RunTest, ClassifiesEveryCountedLineInInputOrder) {
    ClassifierSettings settings;
    // SortOutput is turned off to keep input order; default settings sort each page, as the next
    // test shows.
    settings.SortOutput = false;
    const ClassificationResult result = Run(settings);

    // Page texts keep each line's original case, end every line with CR LF, and list a duplicate
    // once for each time it occurs.
    EXPECT_EQ(result.PageText(DomainCategory::OneWord), "E-mail.com\r\n");
    EXPECT_EQ(result.PageText(DomainCategory::TwoWord),
              "NoWhere.com\r\nE-mailBox.com\r\nNoWhere.com\r\nBeatAble.io\r\n");
    EXPECT_EQ(result.PageText(DomainCategory::ThreeWord), "GreatBigCar.co.uk\r\n");
    EXPECT_EQ(result.PageText(DomainCategory::TwoWordHyphen), "Blue-Sky.net\r\n");
    EXPECT_EQ(result.PageText(DomainCategory::ThreeWordHyphen), "Great-Big-Car.org\r\n");
    EXPECT_EQ(result.PageText(DomainCategory::Other),
              "foo_bar.com\r\nshop.example.com\r\nzebra.com\r\n");

    // The total of 11 is the sum of the six categories, 1 + 4 + 1 + 1 + 1 + 3; lines that are no
    // domain count nowhere.
    const std::array<std::string, kStatisticsLabelCount> labels = {
        "Total domains: 11", "1 word: 1",       "2 word: 4", "3 word: 1",
        "2 word \\w h: 1",   "3 word \\w h: 1", "Other: 3",
    };
    EXPECT_EQ(StatisticsLabelTexts(result), labels);
}

TEST_F(RunTest, SortsEachPageWhenAsked) {
    const ClassificationResult result = Run(ClassifierSettings{});
    // Sorted, the duplicate NoWhere.com lines sit together after BeatAble.io and E-mailBox.com.
    EXPECT_EQ(result.PageText(DomainCategory::TwoWord),
              "BeatAble.io\r\nE-mailBox.com\r\nNoWhere.com\r\nNoWhere.com\r\n");
    EXPECT_EQ(result.PageText(DomainCategory::Other),
              "foo_bar.com\r\nshop.example.com\r\nzebra.com\r\n");
    EXPECT_EQ(result.Total(), 11);
}

TEST_F(RunTest, ExtensionFilterDropsLinesFromEveryCount) {
    ClassifierSettings settings;
    settings.SortOutput = false;
    settings.ExtensionFilter = NormaliseExtensionFilter(".COM");
    const ClassificationResult result = Run(settings);
    // shop.example.com has the extension "example.com" and is not counted.
    EXPECT_EQ(result.Total(), 6);
    EXPECT_EQ(result.PageText(DomainCategory::TwoWord),
              "NoWhere.com\r\nE-mailBox.com\r\nNoWhere.com\r\n");
    EXPECT_EQ(result.PageText(DomainCategory::Other), "foo_bar.com\r\nzebra.com\r\n");
    EXPECT_EQ(result.Count(DomainCategory::OneWord), 1);
}

TEST_F(RunTest, EmptyOrBlankListCountsNothing) {
    // A list of only blank lines and line ends counts nothing, so the labels equal the initial
    // ones and every page is empty.
    for (const char* text : {"", "\r\n  \n\t\n"}) {
        SCOPED_TRACE(text);
        const ClassificationResult result =
            RunClassification(text, ClassifierSettings{}, {*m_wordlist1, m_empty, m_empty});
        EXPECT_EQ(StatisticsLabelTexts(result), InitialStatisticsLabelTexts());
        for (int c = 0; c < kDomainCategoryCount; ++c) {
            EXPECT_EQ(result.PageText(static_cast<DomainCategory>(c)), "");
        }
    }
}

// A long list is classified with filters in front of the dictionaries.
TEST_F(RunTest, LongListGivesTheSameResultAsLineByLine) {
    std::string text;
    // A five-line block, mixing LF and CR LF ends, repeats until the text passes 512 KiB; the q
    // lines are numbered so none of them repeats.
    for (int i = 0; text.size() < 512 * 1024; ++i) {
        text += "nowhere.com\ngreatbigcar.net\r\nblue-sky.org\nredapple.io\nq" + std::to_string(i) +
                ".com\n";
    }
    const auto wordlist2 = test::MakeDictionary({"apple", "where"});
    // The second slot holds wordlist2 and the first and third hold wordlist.txt's words, so
    // switching Word2FromWordlist2 changes which words two-word names may use.
    const Dictionaries dictionaries{*m_wordlist1, *wordlist2, *m_wordlist1};
    for (const bool word2FromWordlist2 : {false, true}) {
        SCOPED_TRACE(word2FromWordlist2);
        ClassifierSettings settings;
        settings.SortOutput = false;
        settings.Word2FromWordlist2 = word2FromWordlist2;
        settings.Word3FromWordlist3 = true;

        ClassificationResult expected;
        DomainLineParts parts;
        DomainMatch match;
        // The expected result is built line by line with ClassifyLine and AddMatch, the path
        // without the filters the whole run puts in front of the dictionaries.
        ForEachDomainListLine(text, [&](std::string_view line) {
            if (ClassifyLine(line, settings, dictionaries, parts, match)) expected.AddMatch(match);
        });
        const ClassificationResult actual = RunClassification(text, settings, dictionaries);
        for (int c = 0; c < kDomainCategoryCount; ++c) {
            const auto category = static_cast<DomainCategory>(c);
            EXPECT_EQ(actual.Lines(category), expected.Lines(category)) << "category " << c;
        }
        EXPECT_EQ(actual.Total(), expected.Total());
    }
}

TEST_F(RunTest, OverflowStopsTheRunAtTheFirstThreeWordSearch) {
    ClassifierSettings settings;
    // Both minimum lengths are two billion, near the top of a signed 32-bit int.
    settings.MinWord2Length = 2000000000;
    settings.MinWord3Length = 2000000000;
    // e-mail.com is decided as one word; nowhere.com reaches the three-word search.
    try {
        RunClassification("e-mail.com\nnowhere.com\n", settings, {*m_wordlist1, m_empty, m_empty});
        FAIL() << "expected Integer overflow";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Integer overflow");
    }
    // A list with only the one-word line ends without error, so the overflow comes from the second
    // line's search and not from the settings alone.
    EXPECT_NO_THROW(RunClassification("e-mail.com\n", settings, {*m_wordlist1, m_empty, m_empty}));
}

}  // namespace
}  // namespace corvantis
