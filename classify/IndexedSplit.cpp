// Design note: the split search with word indexes.
//
// Every reading of the rules is built from three kinds of piece: a prefix
// (word 1), a suffix (word 2 of two, word 3 of three, the last word of a
// hyphenated name) and, for three words, a middle. One walk over word 1's
// forward filter lists every prefix that may be a word, one walk over the
// backward filter of word 2's (and, when it differs, word 3's) dictionary
// every suffix; both stop at the first byte after which no key goes on, so
// their length is bounded by the longest word, not by the name. A candidate
// is then a prefix and a suffix that meet (two words) or a prefix, a suffix
// and a middle between them that may be a word 2; the middle is walked in
// word 2's forward filter from the prefix's end when there is one, and
// looked up otherwise. Prefixes ascend and each middle walk ascends, so
// candidates come in the order of the rules (k, then j, counting up), and
// the first one that the dictionaries confirm word by word is the rules'
// first success: the walks report every piece that is a key (and now and
// then one that is not, which the dictionary turns down), so no success of
// the rules is passed over.
//
// Positions are byte offsets; a piece counts only when it starts and ends
// where a code point starts (a byte that is no UTF-8 continuation, or the
// end), and its length is the count of such bytes, as the plain search
// counts them. The name's bytes are ASCII-lower-cased on the walk, as the
// dictionary ignores ASCII case.

#include "classify/IndexedSplit.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/Ascii.h"
#include "base/Errors.h"

namespace corvantis {
namespace {

// A place where a word piece starts or ends: its byte offset in the name,
// and the code points from the walk's start to it.
struct Hit {
    std::size_t Byte;
    std::int64_t CodePoints;
};

struct Hits {
    std::vector<Hit> Prefixes1;  // ascending
    std::vector<Hit> Suffixes2;  // descending by byte; CodePoints from the end
    std::vector<Hit> Suffixes3;
    std::vector<Hit> Middles;  // ascending; CodePoints from the prefix's end
};

Hits& ThreadHits() {
    thread_local Hits hits;
    return hits;
}

// Hits kept from one name to the next; a dictionary of far longer words
// gives back what it took.
constexpr std::size_t kKeptHits = 4096;

void Trim(std::vector<Hit>& hits) {
    if (hits.capacity() > kKeptHits) std::vector<Hit>().swap(hits);
}

unsigned char Folded(char c) { return static_cast<unsigned char>(AsciiToLower(c)); }

bool EndsCodePoint(std::string_view name, std::size_t at) {
    return at == name.size() || !IsContinuationByte(name[at]);
}

// The walks note a hit at every step and keep it only when a key may end
// there, without a branch on that answer: it is as good as random, and a
// mispredicted branch would make each step wait for the filter's load
// before the next step's load could start.

// Every piece [from, end) with end <= limit that may be a key of filter,
// end ascending; CodePoints counts the piece's.
void WalkForward(const PrefixFilter& filter, std::string_view name, std::size_t from,
                 std::size_t limit, std::vector<Hit>& hits) {
    hits.resize(limit - from);  // room for a hit at every step
    std::size_t count = 0;
    PrefixFilter::State state = PrefixFilter::kRoot;
    std::int64_t codePoints = 0;
    for (std::size_t i = from; i < limit; ++i) {
        const char c = name[i];
        if (!filter.Next(state, Folded(c))) break;
        codePoints += IsContinuationByte(c) ? 0 : 1;
        hits[count] = {i + 1, codePoints};
        count += static_cast<std::size_t>(filter.IsWord(state)) &
                 static_cast<std::size_t>(EndsCodePoint(name, i + 1));
    }
    hits.resize(count);
}

// Every suffix [start, end of name) with start >= 1 that may be a key of the
// backward filter, start descending; CodePoints counts the suffix's.
void WalkBackward(const PrefixFilter& filter, std::string_view name, std::vector<Hit>& hits) {
    hits.resize(name.size());
    std::size_t count = 0;
    PrefixFilter::State state = PrefixFilter::kRoot;
    std::int64_t codePoints = 0;
    for (std::size_t i = name.size(); i > 1;) {
        const char c = name[--i];
        if (!filter.Next(state, Folded(c))) break;
        const bool starts = !IsContinuationByte(c);
        codePoints += starts ? 1 : 0;
        hits[count] = {i, codePoints};
        count += static_cast<std::size_t>(starts & filter.IsWord(state));
    }
    hits.resize(count);
}

bool Holds(const std::vector<Hit>& hits, std::size_t byte) {
    return std::any_of(hits.begin(), hits.end(), [byte](const Hit& h) { return h.Byte == byte; });
}

std::int64_t CodePointCount(std::string_view text) {
    std::int64_t count = 0;
    for (const char c : text) count += IsContinuationByte(c) ? 0 : 1;
    return count;
}

class IndexedSearch {
public:
    IndexedSearch(std::string_view name, const ClassifierSettings& settings,
                  const IndexedWords& words)
        : m_name(name), m_settings(settings), m_words(words), m_hits(ThreadHits()) {
        WalkForward(words.Prefixes1, name, 0, name.size(), m_hits.Prefixes1);
    }
    IndexedSearch(const IndexedSearch&) = delete;
    IndexedSearch& operator=(const IndexedSearch&) = delete;
    ~IndexedSearch() {
        Trim(m_hits.Prefixes1);
        Trim(m_hits.Suffixes2);
        Trim(m_hits.Suffixes3);
        Trim(m_hits.Middles);
    }

    bool IsOneWord() const {
        const std::vector<Hit>& prefixes = m_hits.Prefixes1;
        return !prefixes.empty() && prefixes.back().Byte == m_name.size() &&
               m_words.Word1.Contains(m_name);
    }

    // After IsOneWord: the suffix walks and the name's length.
    void FindSuffixes() {
        m_length = CodePointCount(m_name);
        WalkBackward(m_words.Suffixes2, m_name, m_hits.Suffixes2);
        m_shared = &m_words.Suffixes3 == &m_words.Suffixes2;
        if (!m_shared) WalkBackward(m_words.Suffixes3, m_name, m_hits.Suffixes3);
    }
    std::int64_t Length() const { return m_length; }

    // The pieces of a name cut at one or two hyphens (step 2), confirmed.
    bool AreHyphenWords(std::string_view w1, std::string_view w2, std::string_view w3,
                        int count) const {
        const ClassifierSettings& s = m_settings;
        if (!Fits(CodePointCount(w1), s.MinWord1Length, s.MaxWord1Length) ||
            !Fits(CodePointCount(w2), s.MinWord2Length, s.MaxWord2Length) ||
            (count == 3 && !Fits(CodePointCount(w3), s.MinWord3Length, s.MaxWord3Length))) {
            return false;
        }
        const std::size_t lastStart = m_name.size() - (count == 3 ? w3 : w2).size();
        if (!Holds(m_hits.Prefixes1, w1.size())) return false;
        // A last word that opens with a continuation byte (no UTF-8) is
        // never a walk's hit; the dictionary alone answers for it.
        if (!IsContinuationByte(m_name[lastStart]) &&
            !Holds(count == 3 ? Suffixes3() : m_hits.Suffixes2, lastStart)) {
            return false;
        }
        const TStringHashTrie::Probe words[] = {
            {&m_words.Word1, w1}, {&m_words.Word2, w2}, {&m_words.Word3, w3}};
        return TStringHashTrie::ContainAll(words, static_cast<std::size_t>(count));
    }

    // Step 3: a prefix and a suffix that meet, the shortest prefix first.
    bool FindTwo(std::string_view& w1, std::string_view& w2) const {
        const ClassifierSettings& s = m_settings;
        const std::int64_t first =
            std::max<std::int64_t>(s.MinWord1Length, m_length - s.MaxWord2Length);
        const std::int64_t last =
            std::min<std::int64_t>(s.MaxWord1Length, m_length - s.MinWord2Length);
        // Suffixes descend by start; walked from the back they ascend.
        auto suffix = m_hits.Suffixes2.rbegin();
        const auto suffixEnd = m_hits.Suffixes2.rend();
        for (const Hit& prefix : m_hits.Prefixes1) {
            if (prefix.CodePoints > last) break;
            if (prefix.CodePoints < first) continue;
            while (suffix != suffixEnd && suffix->Byte < prefix.Byte) ++suffix;
            if (suffix == suffixEnd) break;
            if (suffix->Byte != prefix.Byte) continue;
            const std::string_view a = m_name.substr(0, prefix.Byte);
            const std::string_view b = m_name.substr(prefix.Byte);
            const TStringHashTrie::Probe words[] = {{&m_words.Word1, a}, {&m_words.Word2, b}};
            if (TStringHashTrie::ContainAll(words, 2)) {
                w1 = a;
                w2 = b;
                return true;
            }
        }
        return false;
    }

    // Step 4: k outer (prefixes ascending), j inner (middles ascending).
    bool FindThree(std::string_view& w1, std::string_view& w2, std::string_view& w3) const {
        if (Suffixes3().empty()) return false;  // no word 3 ends the name
        const ClassifierSettings& s = m_settings;
        const std::int64_t kFirst = s.MinWord1Length;
        const std::int64_t kLast = std::min<std::int64_t>(
            s.MaxWord1Length, m_length - s.MinWord2Length - s.MinWord3Length);
        for (const Hit& prefix : m_hits.Prefixes1) {
            const std::int64_t k = prefix.CodePoints;
            if (k > kLast) break;
            if (k < kFirst) continue;
            const std::int64_t rest = m_length - k;
            const std::int64_t jFirst =
                std::max<std::int64_t>(s.MinWord2Length, rest - s.MaxWord3Length);
            const std::int64_t jLast =
                std::min<std::int64_t>(s.MaxWord2Length, rest - s.MinWord3Length);
            if (jFirst > jLast) continue;
            if (FindMiddle(prefix, jFirst, jLast, w2)) {
                w1 = m_name.substr(0, prefix.Byte);
                w3 = m_name.substr(prefix.Byte + w2.size());
                return true;
            }
        }
        return false;
    }

private:
    const std::vector<Hit>& Suffixes3() const {
        return m_shared ? m_hits.Suffixes2 : m_hits.Suffixes3;
    }

    // Whether word 1 = the prefix, a middle of jFirst..jLast code points and
    // word 3 = the rest are confirmed words, the shortest middle first.
    bool FindMiddle(const Hit& prefix, std::int64_t jFirst, std::int64_t jLast,
                    std::string_view& middle) const {
        const std::vector<Hit>& suffixes = Suffixes3();
        const auto confirm = [&](std::size_t end) {
            const std::string_view piece = m_name.substr(prefix.Byte, end - prefix.Byte);
            const TStringHashTrie::Probe words[] = {
                {&m_words.Word2, piece},
                {&m_words.Word3, m_name.substr(end)},
                {&m_words.Word1, m_name.substr(0, prefix.Byte)}};
            if (!TStringHashTrie::ContainAll(words, 3)) return false;
            middle = piece;
            return true;
        };
        // Suffixes descend by start: the first one is the last place a
        // middle can end.
        const std::size_t lastEnd = suffixes.front().Byte;
        if (lastEnd <= prefix.Byte) return false;
        if (m_words.Prefixes2 != nullptr) {
            WalkForward(*m_words.Prefixes2, m_name, prefix.Byte, lastEnd, m_hits.Middles);
            for (const Hit& end : m_hits.Middles) {
                if (end.CodePoints > jLast) break;
                if (end.CodePoints >= jFirst && Holds(suffixes, end.Byte) && confirm(end.Byte))
                    return true;
            }
            return false;
        }
        // Suffixes descend by start; from the back they ascend, as j does.
        for (auto suffix = suffixes.rbegin(); suffix != suffixes.rend(); ++suffix) {
            if (suffix->Byte <= prefix.Byte) continue;
            const std::int64_t j = m_length - prefix.CodePoints - suffix->CodePoints;
            if (j > jLast) break;
            if (j < jFirst) continue;
            if (confirm(suffix->Byte)) return true;
        }
        return false;
    }

    std::string_view m_name;
    const ClassifierSettings& m_settings;
    const IndexedWords& m_words;
    Hits& m_hits;
    std::int64_t m_length = 0;
    bool m_shared = false;
};

}  // namespace

DomainMatch ClassifyIndexed(std::string_view namePart, std::string_view extension,
                            std::string_view line, const ClassifierSettings& settings,
                            const IndexedWords& words) {
    IndexedSearch search(namePart, settings, words);

    // 1. One word, with no length limit.
    if (search.IsOneWord()) {
        return MakeMatch(DomainCategory::OneWord, extension, line, namePart, {}, {}, 1);
    }
    search.FindSuffixes();

    // 2. Words joined by one or two hyphens.
    const HyphenPieces pieces = SplitAtHyphens(namePart);
    if (pieces.Count != 0 && search.AreHyphenWords(pieces.W1, pieces.W2, pieces.W3, pieces.Count)) {
        return MakeMatch(
            pieces.Count == 2 ? DomainCategory::TwoWordHyphen : DomainCategory::ThreeWordHyphen,
            extension, line, pieces.W1, pieces.W2, pieces.W3, pieces.Count);
    }

    // 3. and 4. Run together, hyphens included.
    if (search.Length() - settings.MinWord2Length - settings.MinWord3Length < kInt32Min) {
        ThrowIntegerOverflow();  // as the plain search: the range end leaves 32 bits
    }
    return RunTogetherMatch(search, extension, line);
}

}  // namespace corvantis
