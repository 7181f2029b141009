#include "classify/Run.h"

#include <array>
#include <future>

#include "base/Threads.h"
#include "classify/Idn.h"

namespace corvantis {
DictionaryIndex::DictionaryIndex(const Dictionaries& dictionaries,
                                 const ClassifierSettings& settings) {
    // Word 2 and word 3 ask Wordlist1 unless their check box is set.
    const TStringHashTrie& word1 = dictionaries.Wordlist1;
    const TStringHashTrie& word2 = settings.Word2FromWordlist2 ? dictionaries.Wordlist2 : word1;
    const TStringHashTrie& word3 = settings.Word3FromWordlist3 ? dictionaries.Wordlist3 : word1;
    const auto directions = [&](const TStringHashTrie& dictionary) {
        unsigned asked = 0;
        if (&dictionary == &word1) asked |= WordIndex::kForward;
        if (&dictionary == &word2 || &dictionary == &word3) asked |= WordIndex::kBackward;
        return asked;
    };
    // Each distinct dictionary's index on a thread of its own: they read
    // different keys and write different filters.
    std::array<std::future<void>, 2> others;
    if (&word2 != &word1)
        others[0] = StartOrDefer([&] { m_index2.emplace(word2, directions(word2)); });
    if (&word3 != &word1 && &word3 != &word2)
        others[1] = StartOrDefer([&] { m_index3.emplace(word3, directions(word3)); });
    m_index1.emplace(word1, directions(word1));
    for (std::future<void>& built : others) {
        if (built.valid()) built.get();
    }
}

Dictionaries DictionaryIndex::With(const Dictionaries& dictionaries) const {
    const auto indexOf = [&](const TStringHashTrie& dictionary) -> const WordIndex* {
        for (const std::optional<WordIndex>* index : {&m_index1, &m_index2, &m_index3}) {
            if (*index && &(*index)->Dictionary() == &dictionary) return &**index;
        }
        return nullptr;
    };
    return Dictionaries{dictionaries.Wordlist1,          dictionaries.Wordlist2,
                        dictionaries.Wordlist3,          indexOf(dictionaries.Wordlist1),
                        indexOf(dictionaries.Wordlist2), indexOf(dictionaries.Wordlist3)};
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
    std::optional<DictionaryIndex> index;
    if (text.size() >= kIndexMinTextSize) index.emplace(dictionaries, settings);
    const Dictionaries used = index ? index->With(dictionaries) : dictionaries;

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
