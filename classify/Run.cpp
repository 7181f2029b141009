#include "Run.h"

namespace corvantis {

bool ClassifyLine(std::string_view line, const ClassifierSettings& settings,
                  const Dictionaries& dictionaries, DomainLineParts& parts, DomainMatch& match) {
    if (!SplitDomainLine(line, parts)) return false;
    const std::string_view extension = parts.Extension();
    if (!PassesExtensionFilter(settings, extension)) return false;
    match = ClassifyDomain(parts.NamePart(), extension, parts.Line, settings, dictionaries);
    return true;
}

ClassificationResult RunClassification(std::string_view text, const ClassifierSettings& settings,
                                       const Dictionaries& dictionaries) {
    ClassificationResult result;
    // Reused for every line, so a line allocates only when it is longer than
    // any before it.
    DomainLineParts parts;
    DomainMatch match;
    ForEachDomainListLine(text, [&](std::string_view line) {
        if (ClassifyLine(line, settings, dictionaries, parts, match)) result.AddMatch(match);
    });
    if (settings.SortOutput) result.SortLines();
    return result;
}

}  // namespace corvantis
