// The word index's filters against the dictionary they are built from: a
// walk reports every prefix (forward) or suffix (backward) of a text that is
// a key, whatever bytes the keys and texts hold, and only rarely one that is
// not.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Ascii.h"
#include "classify/WordIndex.h"
#include "tests/support/Random.h"

namespace corvantis {
namespace {

using test::Random;

// The lengths of the prefixes of text that the filter reports as keys (the
// empty one included), shortest first.
std::vector<std::size_t> WalkedLengths(const PrefixFilter& filter, std::string_view text) {
    std::vector<std::size_t> lengths;
    PrefixFilter::State state = PrefixFilter::kRoot;
    if (filter.IsWord(state)) lengths.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!filter.Next(state, static_cast<unsigned char>(AsciiToLower(text[i])))) break;
        if (filter.IsWord(state)) lengths.push_back(i + 1);
    }
    return lengths;
}

// Every length of wanted among got; the lengths reported beyond are
// counted into extra.
void ExpectReported(const std::vector<std::size_t>& got, const std::vector<std::size_t>& wanted,
                    int& extra) {
    for (const std::size_t length : wanted) {
        EXPECT_NE(std::find(got.begin(), got.end(), length), got.end()) << "length " << length;
    }
    extra += static_cast<int>(got.size()) - static_cast<int>(wanted.size());
}

std::vector<std::size_t> KeyLengths(const TStringHashTrie& dictionary, std::string_view text) {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= text.size(); ++n) {
        if (dictionary.Contains(text.substr(0, n))) lengths.push_back(n);
    }
    return lengths;
}

std::string Reversed(std::string_view text) { return std::string(text.rbegin(), text.rend()); }

// Both filters of the dictionary against its lookups over every prefix and
// every suffix of text; returns how many lengths the walks reported beyond.
int ExpectWalksAgree(const TStringHashTrie& dictionary, const WordIndex& index,
                     const std::string& text) {
    SCOPED_TRACE("text of " + std::to_string(text.size()) + " bytes");
    EXPECT_NE(index.Forward(), nullptr);
    EXPECT_NE(index.Backward(), nullptr);
    if (index.Forward() == nullptr || index.Backward() == nullptr) return 0;
    int extra = 0;
    ExpectReported(WalkedLengths(*index.Forward(), text), KeyLengths(dictionary, text), extra);
    std::vector<std::size_t> suffixes;
    for (std::size_t n = 0; n <= text.size(); ++n) {
        if (dictionary.Contains(std::string_view(text).substr(text.size() - n))) {
            suffixes.push_back(n);
        }
    }
    ExpectReported(WalkedLengths(*index.Backward(), Reversed(text)), suffixes, extra);
    return extra;
}

TEST(WordIndexTest, EmptyDictionaryHoldsNothing) {
    const TStringHashTrie dictionary;
    const WordIndex index(dictionary, WordIndex::kForward | WordIndex::kBackward);
    for (const PrefixFilter* filter : {index.Forward(), index.Backward()}) {
        ASSERT_NE(filter, nullptr);
        EXPECT_FALSE(filter->IsWord(PrefixFilter::kRoot));
        for (int byte = 0; byte < 256; ++byte) {
            PrefixFilter::State state = PrefixFilter::kRoot;
            EXPECT_FALSE(filter->Next(state, static_cast<unsigned char>(byte))) << byte;
        }
    }
}

TEST(WordIndexTest, BuildsOnlyTheDirectionsAskedFor) {
    TStringHashTrie dictionary;
    dictionary.Add("word", nullptr);
    EXPECT_EQ(WordIndex(dictionary, WordIndex::kForward).Backward(), nullptr);
    EXPECT_EQ(WordIndex(dictionary, WordIndex::kBackward).Forward(), nullptr);
    const WordIndex both(dictionary, WordIndex::kForward | WordIndex::kBackward);
    EXPECT_EQ(&both.Dictionary(), &dictionary);
    EXPECT_GT(both.MemoryBytes(), 0u);
}

TEST(WordIndexTest, HoldsTheKeysOfTheDictionary) {
    TStringHashTrie dictionary;
    // The empty word, ASCII case that lookups ignore, every byte value
    // (NUL and 0xFF among them), keys that are prefixes of one another and
    // one far longer than the rest.
    const std::vector<std::string> words = {"",
                                            "Best",
                                            "BEST",
                                            "bestdeal",
                                            "deal",
                                            "e-mail",
                                            "caf\xC3\xA9",
                                            std::string("a\0b", 3),
                                            "\xFF\xFE",
                                            std::string(3000, 'x') + "y"};
    for (const std::string& word : words) dictionary.Add(word, nullptr);
    const WordIndex index(dictionary, WordIndex::kForward | WordIndex::kBackward);

    const std::vector<std::string> texts = {"",
                                            "bestdealdeal",
                                            "BestDeal",
                                            "dealbest",
                                            "e-mailbox",
                                            "caf\xC3\xA9",
                                            "caf\xC3",
                                            std::string("a\0bc", 4),
                                            "\xFF\xFE\xFF",
                                            std::string(3000, 'x') + "yz",
                                            "zzz"};
    for (const std::string& text : texts) ExpectWalksAgree(dictionary, index, text);
}

TEST(WordIndexTest, FewFalseReportsOnALargeDictionary) {
    // 50,000 words of 3 to 10 letters; texts of other random letters: a
    // filter that reports much more than its keys saves the search nothing.
    Random random(7);
    const auto randomWord = [&random](int minimum, int maximum) {
        std::string word;
        const int length = random.Between(minimum, maximum);
        for (int i = 0; i < length; ++i) word += static_cast<char>('a' + random.Below(26));
        return word;
    };
    TStringHashTrie dictionary;
    for (int i = 0; i < 50000; ++i) dictionary.Add(randomWord(3, 10), nullptr);
    const WordIndex index(dictionary, WordIndex::kForward | WordIndex::kBackward);
    int extra = 0;
    int steps = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::string text = randomWord(8, 16);
        steps += 2 * static_cast<int>(text.size());
        extra += ExpectWalksAgree(dictionary, index, text);
    }
    EXPECT_LT(extra, steps / 50) << "of " << steps << " steps";
}

TEST(WordIndexTest, AgreesWithLookupsOnRandomDictionaries) {
    Random random(20261217);
    // A few byte values, so that keys share long prefixes and suffixes and
    // nodes have many children; upper case folds onto lower.
    const char alphabet[] = {'a', 'b', 'c', 'A', 'B', '-', '\0', '\x80', '\xC3', '\xFF'};
    const auto randomText = [&](int maxLength) {
        std::string text;
        const int length = random.Between(0, maxLength);
        for (int i = 0; i < length; ++i) text += alphabet[random.Below(sizeof alphabet)];
        return text;
    };
    int extra = 0;
    int steps = 0;
    for (int round = 0; round < 30; ++round) {
        TStringHashTrie dictionary;
        const int wordCount = random.Between(0, 3000);
        for (int i = 0; i < wordCount; ++i) dictionary.Add(randomText(8), nullptr);
        const WordIndex index(dictionary, WordIndex::kForward | WordIndex::kBackward);
        for (int i = 0; i < 200; ++i) {
            const std::string text = randomText(12);
            steps += 2 * static_cast<int>(text.size());
            extra += ExpectWalksAgree(dictionary, index, text);
        }
    }
    EXPECT_LT(extra, steps / 50) << "of " << steps << " steps";
}

TEST(WordIndexTest, NodesWithEveryByteAsChild) {
    // Every byte value after the start and after one byte.
    TStringHashTrie dictionary;
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        dictionary.Add(std::string(1, c), nullptr);
        dictionary.Add(std::string("q") + c, nullptr);
    }
    const WordIndex index(dictionary, WordIndex::kForward | WordIndex::kBackward);
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        ExpectWalksAgree(dictionary, index, std::string("q") + c + c);
    }
}

}  // namespace
}  // namespace corvantis
