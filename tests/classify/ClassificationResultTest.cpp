/*
 * Tests how a DomainMatch becomes text. CapitalizeFirst is applied to each word, and
 * FormatResultLine joins the words with the extension the way each category's page shows them.
 * ClassificationResult counts and keeps the lines added per category in the order they were added,
 * and builds from them each page's CRLF-terminated text and the statistics label strings.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "classify/ClassificationResult.h"

namespace corvantis {
namespace {

// Stores the words in order from index 0 and sets WordCount to how many were given. Line is only
// used here by the Other rows, whose text is taken from it.
DomainMatch Match(DomainCategory category, std::initializer_list<std::string_view> words,
                  std::string_view extension, std::string_view line = {}) {
    DomainMatch match;
    match.Category = category;
    int i = 0;
    for (const std::string_view word : words) match.Words[i++] = word;
    match.WordCount = i;
    match.Extension = extension;
    match.Line = line;
    return match;
}

TEST(CapitalizeFirstTest, UpperCasesOnlyAnAsciiFirstLetter) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Only a first byte from 'a' to 'z' changes. The rest of the text is left alone, so "bEST"
    // becomes "BEST", while digits, '-', the ASCII neighbours '`' and '{', and a UTF-8 lead byte
    // stay unchanged.
    const Case cases[] = {
        {"", ""},           {"best", "Best"},
        {"z", "Z"},         {"Best", "Best"},
        {"4sale", "4sale"}, {"-x", "-x"},
        {"bEST", "BEST"},   {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"`a", "`a"},       {"{a", "{a"},  // the neighbours of a-z stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CapitalizeFirst(c.text), c.expected);
    }
}

TEST(FormatResultLineTest, WritesEachCategoryAsItsPageShowsIt) {
    struct Case {
        DomainMatch match;
        const char* expected;
    };
    // Each word gets its first letter capitalized. Words are joined directly, or with '-' for the
    // hyphen categories, and then "." and the extension follow unchanged. A hyphen inside a word,
    // as in "e-mail", is kept. Other prints Line verbatim with no capitals.
    const Case cases[] = {
        {Match(DomainCategory::OneWord, {"deal"}, "com"), "Deal.com"},
        {Match(DomainCategory::TwoWord, {"best", "deal"}, "com"), "BestDeal.com"},
        {Match(DomainCategory::TwoWord, {"best", "deal"}, "co.uk"), "BestDeal.co.uk"},
        {Match(DomainCategory::TwoWord, {"4", "sale"}, "com"), "4Sale.com"},
        {Match(DomainCategory::ThreeWord, {"great", "big", "car"}, "net"), "GreatBigCar.net"},
        {Match(DomainCategory::TwoWordHyphen, {"best", "deal"}, "com"), "Best-Deal.com"},
        {Match(DomainCategory::ThreeWordHyphen, {"great", "big", "car"}, "io"), "Great-Big-Car.io"},
        {Match(DomainCategory::TwoWord, {"e-mail", "box"}, "org"), "E-mailBox.org"},
        {Match(DomainCategory::Other, {}, "com", "foo_bar.com"), "foo_bar.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatResultLine(c.match), c.expected);
    }
}

TEST(FormatResultLineTest, AppendKeepsWhatWasThere) {
    // AppendResultLine writes after the existing "x" rather than replacing it.
    std::string out = "x";
    AppendResultLine(out, Match(DomainCategory::TwoWordHyphen, {"a", "b"}, "com"));
    EXPECT_EQ(out, "xA-B.com");
}

TEST(ClassificationResultTest, CountsAndListsEveryMatchInOrder) {
    // Matches and a plain line added with AddLine all count toward Total, which gives 6 here.
    // Other lines keep insertion order ("zzz.com" before "aaa.com") and are not sorted.
    ClassificationResult result;
    result.AddMatch(Match(DomainCategory::TwoWord, {"best", "deal"}, "com"));
    result.AddMatch(Match(DomainCategory::Other, {}, "com", "zzz.com"));
    // The same domain again: listed and counted twice.
    result.AddMatch(Match(DomainCategory::TwoWord, {"best", "deal"}, "com"));
    result.AddMatch(Match(DomainCategory::OneWord, {"deal"}, "net"));
    result.AddMatch(Match(DomainCategory::Other, {}, "com", "aaa.com"));
    result.AddLine(DomainCategory::ThreeWordHyphen, "A-B-C.com");

    EXPECT_EQ(result.Total(), 6);
    EXPECT_EQ(result.Count(DomainCategory::OneWord), 1);
    EXPECT_EQ(result.Count(DomainCategory::TwoWord), 2);
    EXPECT_EQ(result.Count(DomainCategory::ThreeWord), 0);
    EXPECT_EQ(result.Count(DomainCategory::TwoWordHyphen), 0);
    EXPECT_EQ(result.Count(DomainCategory::ThreeWordHyphen), 1);
    EXPECT_EQ(result.OtherCount(), 2);
    EXPECT_EQ(result.Count(DomainCategory::Other), 2);
    EXPECT_EQ(result.Lines(DomainCategory::Other),
              (std::vector<std::string>{"zzz.com", "aaa.com"}));

    // Every line, the last included, ends in "\r\n", and a category with no lines gives an empty
    // page.
    EXPECT_EQ(result.PageText(DomainCategory::TwoWord), "BestDeal.com\r\nBestDeal.com\r\n");
    EXPECT_EQ(result.PageText(DomainCategory::Other), "zzz.com\r\naaa.com\r\n");
    EXPECT_EQ(result.PageText(DomainCategory::ThreeWord), "");

    // The "\\w" in the source is a literal backslash followed by 'w' in the label text. The seven
    // labels follow the category order, after the total.
    const std::array<std::string, kStatisticsLabelCount> expected = {
        "Total domains: 6", "1 word: 1",       "2 word: 2", "3 word: 0",
        "2 word \\w h: 0",  "3 word \\w h: 1", "Other: 2",
    };
    EXPECT_EQ(StatisticsLabelTexts(result), expected);
}

TEST(ClassificationResultTest, LabelsBeforeAnyRunShowZero) {
    const std::array<std::string, kStatisticsLabelCount> expected = {
        "Total domains: 0", "1 word: 0",       "2 word: 0", "3 word: 0",
        "2 word \\w h: 0",  "3 word \\w h: 0", "Other: 0",
    };
    // Before any result exists, the labels use the same texts with every count at 0.
    EXPECT_EQ(InitialStatisticsLabelTexts(), expected);
}

}  // namespace
}  // namespace corvantis
