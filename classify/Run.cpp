#include "classify/Run.h"

#include "classify/Idn.h"

namespace corvantis {
namespace {

// From about this size (some 15,000 lines) building the filters costs less
// than the dictionary lookups that they save.
constexpr std::size_t kFilterMinTextSize = 256 * 1024;

}  // namespace

DictionaryFilters::DictionaryFilters(const Dictionaries& dictionaries,
                                     const ClassifierSettings& settings) {
    m_filter1.emplace(dictionaries.Wordlist1);
    // Word 2 and word 3 ask Wordlist1 unless their check box is set.
    if (settings.Word2FromWordlist2 && &dictionaries.Wordlist2 != &dictionaries.Wordlist1) {
        m_filter2.emplace(dictionaries.Wordlist2);
    }
    if (settings.Word3FromWordlist3 && &dictionaries.Wordlist3 != &dictionaries.Wordlist1) {
        m_filter3.emplace(dictionaries.Wordlist3);
    }
}

Dictionaries DictionaryFilters::With(const Dictionaries& dictionaries) const {
    const WordHashFilter* filter1 = m_filter1 ? &*m_filter1 : nullptr;
    const auto filterOf = [&](const TStringHashTrie& dictionary,
                              const std::optional<WordHashFilter>& own) -> const WordHashFilter* {
        if (own) return &*own;
        return &dictionary == &dictionaries.Wordlist1 ? filter1 : nullptr;
    };
    return Dictionaries{dictionaries.Wordlist1,
                        dictionaries.Wordlist2,
                        dictionaries.Wordlist3,
                        filter1,
                        filterOf(dictionaries.Wordlist2, m_filter2),
                        filterOf(dictionaries.Wordlist3, m_filter3)};
}

bool ClassifyLine(std::string_view line, const ClassifierSettings& settings,
                  const Dictionaries& dictionaries, DomainLineParts& parts, DomainMatch& match) {
    if (!SplitDomainLine(line, parts)) return false;
    // A decoded label holds no ".", so the first dot still parts the same
    // labels; only its index moves.
    if (settings.DecodeIdn && DecodeAceLabels(parts.Line, parts.Decoded)) {
        parts.Line.swap(parts.Decoded);
        parts.Dot = parts.Line.find('.');
    }
    const std::string_view extension = parts.Extension();
    if (!PassesExtensionFilter(settings, extension)) return false;
    match = ClassifyDomain(parts.NamePart(), extension, parts.Line, settings, dictionaries);
    return true;
}

ClassificationResult RunClassification(std::string_view text, const ClassifierSettings& settings,
                                       const Dictionaries& dictionaries) {
    std::optional<DictionaryFilters> filters;
    if (text.size() >= kFilterMinTextSize) filters.emplace(dictionaries, settings);
    const Dictionaries used = filters ? filters->With(dictionaries) : dictionaries;

    ClassificationResult result;
    // Reused for every line, so a line allocates only when it is longer than
    // any before it.
    DomainLineParts parts;
    DomainMatch match;
    ForEachDomainListLine(text, [&](std::string_view line) {
        if (ClassifyLine(line, settings, used, parts, match)) result.AddMatch(match);
    });
    if (settings.SortOutput) result.SortLines();
    return result;
}

}  // namespace corvantis
