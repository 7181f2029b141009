#pragma once
// One classification run over a domain-list text, as the window and the
// batch tool both perform it.

#include "ClassificationResult.h"
#include "ClassifierSettings.h"
#include "DomainLines.h"
#include "WordSplit.h"

#include <string_view>

namespace corvantis {

// Classifies one line of a list. False when the line is not counted (no
// domain, or the extension filter excludes it); otherwise fills match, whose
// views point into parts.Line.
bool ClassifyLine(std::string_view line, const ClassifierSettings& settings,
                  const Dictionaries& dictionaries, DomainLineParts& parts, DomainMatch& match);

// Every line of text in order through ClassifyLine and AddMatch, then
// SortLines when settings.SortOutput is set.
ClassificationResult RunClassification(std::string_view text, const ClassifierSettings& settings,
                                       const Dictionaries& dictionaries);

}  // namespace corvantis
