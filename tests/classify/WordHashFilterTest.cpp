/*
 * Checks that a WordHashFilter built from a TStringHashTrie never answers "no" to MayContain for
 * the StringHash of a stored key, ignores ASCII case as lookups do, and answers "maybe" for under
 * 5% of absent keys; an empty dictionary gives "no" to everything.
 */
#include "classify/WordHashFilter.h"

#include <gtest/gtest.h>

#include <string>

namespace corvantis {
namespace {

// Builds keys such as "w0" to "w19999"; keys with the prefix 'x' are never added, so they probe
// absent words.
std::string Key(char prefix, int number) {
    std::string key(1, prefix);
    key += std::to_string(number);
    return key;
}

TEST(WordHashFilterTest, NeverMissesAWordAndRejectsMostOthers) {
    TStringHashTrie dictionary;
    // Enough words for child nodes below the top node.
    for (int i = 0; i < 20000; ++i) dictionary.Add(Key('w', i), nullptr);
    dictionary.Add("MixedCase", nullptr);
    const WordHashFilter filter(dictionary);

    // A single miss here would drop real words, so the loop stops at the first one and reports its
    // number.
    for (int i = 0; i < 20000; ++i) {
        ASSERT_TRUE(filter.MayContain(StringHash(Key('w', i)))) << i;
    }
    // Lookups ignore ASCII case, and so does the hash.
    EXPECT_TRUE(filter.MayContain(StringHash("mixedcase")));

    int maybe = 0;
    for (int i = 0; i < 20000; ++i) maybe += filter.MayContain(StringHash(Key('x', i)));
    // 20000 / 20 is 1000, so fewer than 5% of the 20000 absent keys may pass the filter.
    EXPECT_LT(maybe, 20000 / 20) << "a filter that says maybe to everything saves nothing";
}

// Both the empty string and a one-letter key must be rejected when nothing was added.
TEST(WordHashFilterTest, EmptyDictionaryContainsNothing) {
    const TStringHashTrie dictionary;
    const WordHashFilter filter(dictionary);
    EXPECT_FALSE(filter.MayContain(StringHash("")));
    EXPECT_FALSE(filter.MayContain(StringHash("a")));
}

}  // namespace
}  // namespace corvantis
