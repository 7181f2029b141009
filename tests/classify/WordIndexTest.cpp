// The word index's tries against the dictionary they are built from: every
// prefix (forward) or suffix (backward) of a text that is a key, and no
// other, whatever bytes the keys and texts hold.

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

// The lengths of the prefixes of text that the trie holds as keys (the
// empty one included), shortest first.
std::vector<std::size_t> WalkedLengths(const WordTrie& trie, std::string_view text) {
    std::vector<std::size_t> lengths;
    WordTrie::State state = WordTrie::kRoot;
    if (trie.IsWord(state)) lengths.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!trie.Next(state, static_cast<unsigned char>(AsciiToLower(text[i])))) break;
        if (trie.IsWord(state)) lengths.push_back(i + 1);
    }
    return lengths;
}

std::vector<std::size_t> KeyLengths(const TStringHashTrie& dictionary, std::string_view text) {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= text.size(); ++n) {
        if (dictionary.Contains(text.substr(0, n))) lengths.push_back(n);
    }
    return lengths;
}

std::string Reversed(std::string_view text) { return std::string(text.rbegin(), text.rend()); }

// Both tries of the dictionary against its lookups over every prefix and
// every suffix of text.
void ExpectWalksAgree(const TStringHashTrie& dictionary, const WordIndex& index,
                      const std::string& text) {
    SCOPED_TRACE("text of " + std::to_string(text.size()) + " bytes");
    ASSERT_NE(index.Forward(), nullptr);
    ASSERT_NE(index.Backward(), nullptr);
    EXPECT_EQ(WalkedLengths(*index.Forward(), text), KeyLengths(dictionary, text));
    std::vector<std::size_t> suffixes;
    for (std::size_t n = 0; n <= text.size(); ++n) {
        if (dictionary.Contains(std::string_view(text).substr(text.size() - n))) {
            suffixes.push_back(n);
        }
    }
    EXPECT_EQ(WalkedLengths(*index.Backward(), Reversed(text)), suffixes);
}

TEST(WordIndexTest, EmptyDictionaryHoldsNothing) {
    const TStringHashTrie dictionary;
    const WordIndex index(dictionary, WordIndex::kForward | WordIndex::kBackward);
    for (const WordTrie* trie : {index.Forward(), index.Backward()}) {
        ASSERT_NE(trie, nullptr);
        EXPECT_FALSE(trie->IsWord(WordTrie::kRoot));
        for (int byte = 0; byte < 256; ++byte) {
            WordTrie::State state = WordTrie::kRoot;
            EXPECT_FALSE(trie->Next(state, static_cast<unsigned char>(byte))) << byte;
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
    for (int round = 0; round < 30; ++round) {
        TStringHashTrie dictionary;
        const int wordCount = random.Between(0, 3000);
        for (int i = 0; i < wordCount; ++i) dictionary.Add(randomText(8), nullptr);
        const WordIndex index(dictionary, WordIndex::kForward | WordIndex::kBackward);
        for (int i = 0; i < 200; ++i) ExpectWalksAgree(dictionary, index, randomText(12));
    }
}

TEST(WordIndexTest, NodesWithEveryByteAsChild) {
    // The root and one inner node with all 256 children: their cells must
    // all fit in the array.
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
