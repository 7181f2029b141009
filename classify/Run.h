#pragma once
// One classification run over a domain-list text, as the window and the
// batch tool both perform it.

#include <cstdint>
#include <optional>
#include <string_view>

#include "classify/ClassificationResult.h"
#include "classify/ClassifierSettings.h"
#include "classify/DomainLines.h"
#include "classify/WordSplit.h"

namespace corvantis {

// From about this size of list text (some 15,000 lines) building the
// indexes of a large wordlist costs less than the dictionary lookups they
// save.
inline constexpr std::uint64_t kIndexMinTextSize = 256 * 1024;

// Word indexes (WordIndex.h) of the dictionaries that a run with these
// settings asks, built once: Wordlist1 read forward, the dictionaries of
// word 2 and word 3 read backward (and forward, for free, when that is
// Wordlist1). With() gives the dictionaries with the indexes attached, valid
// while this object lives. Worth it for long lists only: building reads
// every key of those dictionaries once (some 25 ms for 100k words, about as
// long as classifying 25,000 lines), and takes some 5 bits a byte of key
// text and direction (WordIndex.h).
class DictionaryIndex {
public:
    DictionaryIndex(const Dictionaries& dictionaries, const ClassifierSettings& settings);
    Dictionaries With(const Dictionaries& dictionaries) const;

private:
    std::optional<WordIndex> m_index1;
    std::optional<WordIndex> m_index2;
    std::optional<WordIndex> m_index3;
};

// Classifies one line of a list. False when the line is not counted (no
// domain, or the extension filter excludes it); otherwise fills match, whose
// views point into parts.Line. With settings.DecodeIdn the normalised line's
// "xn--" labels are decoded first (Idn.h), so the filter, the split and
// match all see the Unicode form; a line that fails to decode goes on as it
// was. Throws Error when ICU cannot open its decoding.
bool ClassifyLine(std::string_view line, const ClassifierSettings& settings,
                  const Dictionaries& dictionaries, DomainLineParts& parts, DomainMatch& match);

// Every line of text in order through ClassifyLine and AddMatch, then
// SortLines when settings.SortOutput is set. A long text is classified with
// a DictionaryIndex.
ClassificationResult RunClassification(std::string_view text, const ClassifierSettings& settings,
                                       const Dictionaries& dictionaries);

}  // namespace corvantis
