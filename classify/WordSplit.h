#pragma once
// The word-split rules: whether a domain's name part reads as one word, as
// two or three words joined by hyphens, or as two or three words run
// together, and which words those are.
//
// Promise: ClassifyDomain gives the very decision of the rules read
// literally, candidate by candidate (tests/support/ReferenceRules.h), with
// or without word indexes; it changes nothing and may run on any number of
// threads at once over dictionaries that no thread is changing.
//
// Cost, per name part of L code points, with the dictionaries' longest
// words bounding every piece that is tried:
//   - without indexes: each piece's hash is extended a code point at a
//     time, and what is known of a prefix or suffix is remembered, so a name
//     that is no word costs about one dictionary lookup per position;
//   - with indexes (WordIndex.h, built by DictionaryIndex for long runs): one
//     walk from the front finds every prefix that may be a word 1, one walk
//     from the back every suffix that may be a word 2 or 3, each step one
//     probe of a filter that stays in cache, and the dictionaries are asked
//     only about readings whose pieces the walks found: a name that is no
//     word costs two short walks and rarely a lookup, a name that splits
//     one lookup per word found (these lookups, a few cache misses each, are
//     most of what a name costs).
// Scratch space is per thread and reused; a name part longer than any before
// allocates, one far longer than any real name gives its space back.
// Failure: Error("Integer overflow") from the three-word range end (see
// ClassifyDomain), std::bad_alloc when scratch space cannot grow; every
// other name part gets a decision, Other when nothing fits.

#include <array>
#include <string_view>

#include "classify/ClassifierSettings.h"
#include "classify/WordIndex.h"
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

// TwoWordHyphen and ThreeWordHyphen: the words stand joined by "-".
constexpr bool IsHyphenated(DomainCategory category) {
    return category == DomainCategory::TwoWordHyphen || category == DomainCategory::ThreeWordHyphen;
}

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
    // Optional indexes of the same three dictionaries (each one's
    // Dictionary() is the dictionary beside it). They change no result, only
    // how often a dictionary is asked. The search uses them when Wordlist1's
    // index reads forward and the dictionaries of word 2 and word 3 have
    // indexes that read backward; otherwise it asks the dictionaries alone.
    const WordIndex* Index1 = nullptr;
    const WordIndex* Index2 = nullptr;
    const WordIndex* Index3 = nullptr;
};

// REQUIRES: namePart is not empty; settings' minima are at least 1.
// Lengths count code points. Throws Error("Integer overflow") when the
// three-word search's range end length - MinWord2Length - MinWord3Length
// falls below -2147483648.
DomainMatch ClassifyDomain(std::string_view namePart, std::string_view extension,
                           std::string_view line, const ClassifierSettings& settings,
                           const Dictionaries& dictionaries);

}  // namespace corvantis
