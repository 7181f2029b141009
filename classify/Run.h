#pragma once
// One classification run over a domain-list text, as the window and the
// batch tool both perform it.

#include "classify/ClassificationResult.h"
#include "classify/ClassifierSettings.h"
#include "classify/DomainLines.h"
#include "classify/WordSplit.h"

#include <optional>
#include <string_view>

namespace corvantis {

// Filters (WordHashFilter.h) for the dictionaries that a run with these
// settings asks, built once; With() gives the dictionaries with the filters
// attached, valid while this object lives. Worth it for long lists only:
// building costs about as much as classifying 20,000 lines.
class DictionaryFilters {
public:
    DictionaryFilters(const Dictionaries& dictionaries, const ClassifierSettings& settings);
    Dictionaries With(const Dictionaries& dictionaries) const;

private:
    std::optional<WordHashFilter> m_filter1;
    std::optional<WordHashFilter> m_filter2;
    std::optional<WordHashFilter> m_filter3;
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
// DictionaryFilters.
ClassificationResult RunClassification(std::string_view text, const ClassifierSettings& settings,
                                       const Dictionaries& dictionaries);

}  // namespace corvantis
