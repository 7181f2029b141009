#pragma once
// The word-split rules: whether a domain's name part reads as one word, two
// or three words joined by hyphens, or two or three words run together.

#include <array>
#include <cstdint>
#include <string_view>

#include "classify/ClassifierSettings.h"
#include "classify/WordHashFilter.h"
#include "dictionary/HashTrie.h"

namespace corvantis {

enum class DomainCategory : int {
    OneWord,
    TwoWord,
    ThreeWord,
    TwoWordHyphen,
    ThreeWordHyphen,
    Other,
};
inline constexpr int kDomainCategoryCount = 6;

// The decision for one domain. Words, Extension and Line view into the
// caller's normalised line, which must outlive the match.
struct DomainMatch {
    DomainCategory Category = DomainCategory::Other;
    std::array<std::string_view, 3> Words{};
    int WordCount = 0;
    std::string_view Extension;
    std::string_view Line;
};

// "OneWord", "TwoWord", "ThreeWord", "TwoWordHyphen", "ThreeWordHyphen",
// "Other": the category as the batch tool names it.
std::string_view CategoryName(DomainCategory category);

struct Dictionaries {
    const TStringHashTrie& Wordlist1;
    const TStringHashTrie& Wordlist2;
    const TStringHashTrie& Wordlist3;
    // Optional filters of the same three dictionaries; a null one is not
    // asked. They change no result, only how often a dictionary is asked
    // (see WordHashFilter.h and RunClassification).
    const WordHashFilter* Filter1 = nullptr;
    const WordHashFilter* Filter2 = nullptr;
    const WordHashFilter* Filter3 = nullptr;
};

// Non-overlapping occurrences of pattern in text, case significant; 0 when
// either is empty.
std::int32_t CountOccurrences(std::string_view text, std::string_view pattern);

// REQUIRES: namePart is not empty. Lengths count code points. Throws
// Error("Integer overflow") when the three-word search's range end
// length - MinWord2Length - MinWord3Length falls below -2147483648.
DomainMatch ClassifyDomain(std::string_view namePart, std::string_view extension,
                           std::string_view line, const ClassifierSettings& settings,
                           const Dictionaries& dictionaries);

}  // namespace corvantis
