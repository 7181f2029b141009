#pragma once
// The word-split rules with word indexes, and what both searches share
// (WordSplit.cpp holds the search that asks the dictionaries alone). Not for
// use outside classify/: callers go through ClassifyDomain.

#include <cstdint>
#include <limits>
#include <string_view>

#include "classify/ClassifierSettings.h"
#include "classify/WordIndex.h"
#include "classify/WordSplit.h"
#include "dictionary/HashTrie.h"

namespace corvantis {

inline constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

constexpr bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

constexpr bool Fits(std::int64_t length, std::int32_t minimum, std::int32_t maximum) {
    return length >= minimum && length <= maximum;
}

inline DomainMatch MakeMatch(DomainCategory category, std::string_view extension,
                             std::string_view line, std::string_view w1 = {},
                             std::string_view w2 = {}, std::string_view w3 = {},
                             int wordCount = 0) {
    DomainMatch match;
    match.Category = category;
    match.Words = {w1, w2, w3};
    match.WordCount = wordCount;
    match.Extension = extension;
    match.Line = line;
    return match;
}

// The pieces of a name of one or two hyphens, for step 2 of the rules;
// Count is 0 for any other number of hyphens.
struct HyphenPieces {
    int Count = 0;  // words: 2 or 3
    std::string_view W1, W2, W3;
};

inline HyphenPieces SplitAtHyphens(std::string_view namePart) {
    const std::size_t h1 = namePart.find('-');
    if (h1 == std::string_view::npos) return {};
    const std::size_t h2 = namePart.find('-', h1 + 1);
    if (h2 == std::string_view::npos)
        return {2, namePart.substr(0, h1), namePart.substr(h1 + 1), {}};
    if (namePart.find('-', h2 + 1) != std::string_view::npos) return {};
    return {3, namePart.substr(0, h1), namePart.substr(h1 + 1, h2 - h1 - 1),
            namePart.substr(h2 + 1)};
}

// Steps 3 to 5 of the rules once the hyphen steps found nothing: two words
// run together, else three, else "Other". Search is either search of the
// run-together words (FindTwo, FindThree).
template <typename Search>
DomainMatch RunTogetherMatch(Search& search, std::string_view extension, std::string_view line) {
    std::string_view w1;
    std::string_view w2;
    std::string_view w3;
    if (search.FindTwo(w1, w2))
        return MakeMatch(DomainCategory::TwoWord, extension, line, w1, w2, {}, 2);
    if (search.FindThree(w1, w2, w3))
        return MakeMatch(DomainCategory::ThreeWord, extension, line, w1, w2, w3, 3);
    return MakeMatch(DomainCategory::Other, extension, line);
}

// The dictionary of each word position with the filters that the search
// walks: word 1's keys forward, word 2's and word 3's backward, and word 2's
// forward when it has them (then the middle word of three is walked too,
// not looked up piece by piece).
struct IndexedWords {
    const TStringHashTrie& Word1;
    const PrefixFilter& Prefixes1;
    const TStringHashTrie& Word2;
    const PrefixFilter& Suffixes2;
    const PrefixFilter* Prefixes2;
    const TStringHashTrie& Word3;
    const PrefixFilter& Suffixes3;
};

// ClassifyDomain through the indexes. REQUIRES: as ClassifyDomain, and
// namePart does not open with a UTF-8 continuation byte.
DomainMatch ClassifyIndexed(std::string_view namePart, std::string_view extension,
                            std::string_view line, const ClassifierSettings& settings,
                            const IndexedWords& words);

}  // namespace corvantis
