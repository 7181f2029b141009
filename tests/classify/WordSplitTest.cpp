/*
 * Checks how ClassifyDomain splits a name part into one, two or three dictionary words under the
 * limits and flags of ClassifierSettings. Each table row goes through the fixture's Classify,
 * which also runs the search through a DictionaryIndex built for the same settings and expects the
 * same decision. Describe turns a match into one string, so the category and the split compare at
 * once. Other tests cover bytes that are not UTF-8, overflow of the three-word range, matches that
 * point into the caller's text, and CountOccurrences.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "classify/CountOccurrences.h"
#include "classify/Run.h"
#include "classify/WordSplit.h"
#include "tests/classify/TestDictionaries.h"

namespace corvantis {
namespace {

using test::MakeDictionary;

// For example, a two-word match of "no" and "where" becomes "TwoWord no + where"; with no words it
// is the category name alone, such as "Other".
std::string Describe(const DomainMatch& match) {
    std::string text(CategoryName(match.Category));
    for (int i = 0; i < match.WordCount; ++i) {
        text += i == 0 ? " " : " + ";
        text += match.Words[i];
    }
    return text;
}

// Each test gets fresh dictionaries, and every call to Classify compares the plain search with the
// indexed one.
class WordSplitTest : public ::testing::Test {
protected:
    // The worked examples' list, plus a 12-letter word and a word with a
    // two-byte character so that lengths in code points show.
    std::unique_ptr<TStringHashTrie> m_wordlist1 = MakeDictionary(
        {"no", "now", "here", "where", "be", "beat", "able", "great", "gr", "eat", "big", "car",
         "blue", "sky", "red", "e-mail", "box", "accomplished", "caf\xC3\xA9"});
    // Holds only "apple", so with Word2FromWordlist2 set the second word can only be "apple".
    std::unique_ptr<TStringHashTrie> m_wordlist2 = MakeDictionary({"apple"});
    // Empty, so setting Word3FromWordlist3 rules out every three-word reading.
    std::unique_ptr<TStringHashTrie> m_wordlist3 = MakeDictionary({});
    // Built from the lists above, so it must stay declared after them: members are initialised in
    // declaration order.
    Dictionaries m_dictionaries{*m_wordlist1, *m_wordlist2, *m_wordlist3};

    // The decision of the plain search; the search through word indexes
    // must give the same.
    std::string Classify(std::string_view name, const ClassifierSettings& settings) {
        // The name serves as both the name part and the line, with the extension "com".
        const std::string plain =
            Describe(ClassifyDomain(name, "com", name, settings, m_dictionaries));
        // Built on each call because the index depends on the settings of the row.
        const DictionaryIndex index(m_dictionaries, settings);
        EXPECT_EQ(Describe(ClassifyDomain(name, "com", name, settings, index.With(m_dictionaries))),
                  plain)
            << "with word indexes";
        return plain;
    }
};

// Each row gives the name part, the settings and the expected Describe string.
TEST_F(WordSplitTest, DecidesTheWorkedExamplesAndEdgeCases) {
    // Settings are the defaults (limits 1 to 30, both check boxes unset)
    // but for the fields a row names.
    struct Case {
        const char* name;
        const char* namePart;
        ClassifierSettings settings;
        const char* expected;
    };
    const Case cases[] = {
        {"shortest first word wins", "nowhere", {}, "TwoWord no + where"},
        {"minimum moves the start", "nowhere", {.MinWord1Length = 3}, "TwoWord now + here"},
        {"two words before three", "beatable", {}, "TwoWord beat + able"},
        {"three words", "greatbigcar", {}, "ThreeWord great + big + car"},
        {"two-word reading beats a three-word one", "greatbox", {}, "TwoWord great + box"},
        {"three words, shortest first word", "nowherecar", {}, "ThreeWord no + where + car"},
        {"hyphen", "blue-sky", {}, "TwoWordHyphen blue + sky"},
        {"hyphen word too short", "blue-sky", {.MinWord1Length = 5}, "Other"},
        {"two hyphens", "great-big-car", {}, "ThreeWordHyphen great + big + car"},
        {"word 3 from an empty Wordlist3", "great-big-car", {.Word3FromWordlist3 = true}, "Other"},
        {"hyphenated dictionary word", "e-mail", {}, "OneWord e-mail"},
        {"failed hyphen test, then run together", "e-mailbox", {}, "TwoWord e-mail + box"},
        {"word 2 only in Wordlist2, flag unset", "redapple", {}, "Other"},
        {"word 2 from Wordlist2", "redapple", {.Word2FromWordlist2 = true}, "TwoWord red + apple"},
        {"Wordlist2 replaces Wordlist1 for word 2",
         "nowhere",
         {.Word2FromWordlist2 = true},
         "Other"},
        {"one word has no limits",
         "accomplished",
         {.MaxWord1Length = 5, .MaxWord2Length = 5, .MaxWord3Length = 5},
         "OneWord accomplished"},
        {"one word whatever the maxima",
         "e-mail",
         {.MaxWord1Length = 0, .MaxWord2Length = 0, .MaxWord3Length = 0},
         "OneWord e-mail"},
        {"three hyphens get no hyphen test", "no-be-big-car", {}, "Other"},
        {"leading hyphen", "-blue", {}, "Other"},
        {"trailing hyphen", "blue-", {}, "Other"},
        {"empty middle word", "blue--sky", {}, "Other"},
        {"name exactly min1 + min2 long",
         "nowhere",
         {.MinWord1Length = 2, .MinWord2Length = 5},
         "TwoWord no + where"},
        {"name shorter than min1 + min2",
         "nowhere",
         {.MinWord1Length = 3, .MinWord2Length = 5},
         "Other"},
        {"name exactly the three minima long",
         "greatbigcar",
         {.MinWord1Length = 5, .MinWord2Length = 3, .MinWord3Length = 3},
         "ThreeWord great + big + car"},
        {"name shorter than the three minima",
         "greatbigcar",
         {.MinWord1Length = 5, .MinWord2Length = 3, .MinWord3Length = 4},
         "Other"},
        {"max 2 below min 2", "nowhere", {.MinWord2Length = 5, .MaxWord2Length = 3}, "Other"},
        {"max 1 of zero", "blue-sky", {.MaxWord1Length = 0}, "Other"},
        {"max 3 of zero still allows two words",
         "nowhere",
         {.MaxWord3Length = 0},
         "TwoWord no + where"},
        {"max 3 of zero rules out three words", "greatbigcar", {.MaxWord3Length = 0}, "Other"},
        // Maxima beyond the dictionary's longest word ("accomplished", 12)
        // are lowered to it; a negative one must not lower the others.
        {"negative max 3, name exactly max 1 + max 2 long",
         "greatcar",
         {.MaxWord1Length = 5, .MaxWord2Length = 3, .MaxWord3Length = -1},
         "TwoWord great + car"},
        {"maxima far beyond any word",
         "accomplishedaccomplishedcar",
         {.MaxWord1Length = 2147483647, .MaxWord2Length = 2147483647, .MaxWord3Length = 2147483647},
         "ThreeWord accomplished + accomplished + car"},
        {"longer than three of the longest words",
         "accomplishedaccomplishedaccomplishedx",
         {.MaxWord1Length = 2147483647, .MaxWord2Length = 2147483647, .MaxWord3Length = 2147483647},
         "Other"},
        {"negative max 3 rules out three hyphenated words",
         "great-big-car",
         {.MaxWord3Length = -5},
         "Other"},
        {"max 2 bounds the second word", "nowhere", {.MaxWord2Length = 4}, "TwoWord now + here"},
        {"huge minimum 2 leaves only one word",
         "blue-sky",
         {.MinWord2Length = 2000000000},
         "Other"},
        {"huge minimum 2, one word", "e-mail", {.MinWord2Length = 2000000000}, "OneWord e-mail"},
        {"length counts code points",
         "caf\xC3\xA9"
         "box",
         {.MaxWord1Length = 4},
         "TwoWord caf\xC3\xA9 + box"},
        {"a code point is one character",
         "caf\xC3\xA9"
         "box",
         {.MaxWord1Length = 3},
         "Other"},
        {"hyphen lengths count code points",
         "caf\xC3\xA9-box",
         {.MaxWord1Length = 4},
         "TwoWordHyphen caf\xC3\xA9 + box"},
        {"three words around a code point",
         "carcaf\xC3\xA9"
         "box",
         {.MinWord2Length = 4, .MaxWord2Length = 4},
         "ThreeWord car + caf\xC3\xA9 + box"},
        {"blank in the name", "blue sky", {}, "Other"},
    };
    // The trace names the row, so a failure shows which worked example broke.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Classify(c.namePart, c.settings), c.expected);
    }
}

// Readers hand the core valid UTF-8 only, but the core takes any bytes: a
// piece is cut only where a character starts, and both searches must agree
// on what that means for bytes that are no UTF-8. The walk from the back
// once passed over a last hyphenated word that opens with a continuation
// byte, which the plain search looks up like any other.
TEST(WordSplitBytesTest, BytesThatAreNoUtf8DecideAlikeWithAndWithoutIndexes) {
    // Octal escapes: \251 is the continuation byte 0xA9, \303 the lead byte
    // 0xC3 ("\303\251" is e acute).
    const auto wordlist = MakeDictionary({"a", "b", "\251", "\251b", "ab\303", "\303", "-"});
    // One list serves as all three dictionaries, so any key may take any word position.
    const Dictionaries plain{*wordlist, *wordlist, *wordlist};
    const ClassifierSettings settings;
    // Built once, because every row uses the same default settings.
    const DictionaryIndex index(plain, settings);
    struct Case {
        const char* name;
        const char* expected;
    };
    // "aa-" is three words because "-" is itself a key and neither "a-" nor "aa" is; "ab\303\251b"
    // is Other because a split after "ab\303" would cut inside the two-byte character.
    const Case cases[] = {
        {"a-\251b", "TwoWordHyphen a + \251b"},
        {"b-a-\251b", "ThreeWordHyphen b + a + \251b"},
        {"ab\303\251b", "Other"},  // "ab\303" ends inside a character
        {"a\303\251", "Other"},
        {"a\251", "Other"},
        {"\303\251ab", "Other"},
        {"aa-", "ThreeWord a + a + -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The copy gives the name and line one stable storage for both calls.
        const std::string name = c.name;
        EXPECT_EQ(Describe(ClassifyDomain(name, "com", name, settings, plain)), c.expected);
        EXPECT_EQ(Describe(ClassifyDomain(name, "com", name, settings, index.With(plain))),
                  c.expected);
    }
}

// substr(0, 7) of "nowhere.co.uk" is "nowhere", which splits as "no" at offset 0 and "where" at
// offset 2.
TEST_F(WordSplitTest, MatchCarriesTheLineAndExtension) {
    const std::string line = "nowhere.co.uk";
    const DomainMatch match = ClassifyDomain(std::string_view(line).substr(0, 7), "co.uk", line,
                                             ClassifierSettings{}, m_dictionaries);
    EXPECT_EQ(match.Extension, "co.uk");
    EXPECT_EQ(match.Line, line);
    // The words are pieces of the caller's text, not copies.
    EXPECT_EQ(match.Words[0].data(), line.data());
    EXPECT_EQ(match.Words[1].data(), line.data() + 2);
}

// The three-word range ends at the name length minus both minima: for "nowhere", 7 - 2000000000 -
// 2000000000 is -3999999993, below the int32 minimum, so an Error is thrown; "e-mail" is a
// one-word hit and returns first.
TEST_F(WordSplitTest, ThreeWordRangeBelowInt32MinimumOverflows) {
    ClassifierSettings settings;
    settings.MinWord2Length = 2000000000;
    settings.MinWord3Length = 2000000000;
    // Decided before the three-word search: no error.
    EXPECT_EQ(Classify("e-mail", settings), "OneWord e-mail");
    try {
        Classify("nowhere", settings);
        FAIL() << "expected Integer overflow";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Integer overflow");
    }
}

// With MinWord3Length 3 the end is 1 - 2147483647 - 3, which is -2147483649, one below the
// minimum, so the second call throws.
TEST_F(WordSplitTest, ThreeWordRangeEndExactlyAtInt32MinimumIsFine) {
    // 1 - 2147483647 - 2 == -2147483648, the last value that fits.
    ClassifierSettings settings;
    settings.MinWord2Length = 2147483647;
    settings.MinWord3Length = 2;
    EXPECT_EQ(Classify("x", settings), "Other");
    settings.MinWord3Length = 3;
    EXPECT_THROW(Classify("x", settings), Error);
}

// Matches do not overlap: "aaaa" holds "aa" twice and "aaa" once. An empty pattern counts 0, and
// "AbAB" holds no "ab" because case counts.
TEST(CountOccurrencesTest, CountsNonOverlappingCaseSensitiveMatches) {
    struct Case {
        const char* text;
        const char* pattern;
        std::int32_t count;
    };
    const Case cases[] = {
        {"", "-", 0},       {"a-b", "", 0},    {"ab", "-", 0},   {"a-b-c", "-", 2},
        {"--", "-", 2},     {"aaaa", "aa", 2}, {"aaa", "aa", 1}, {"AbAB", "ab", 0},
        {"xAbab", "ab", 1}, {"ab", "abc", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        EXPECT_EQ(CountOccurrences(c.text, c.pattern), c.count);
    }
}

}  // namespace
}  // namespace corvantis
