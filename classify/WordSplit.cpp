// Design note: how the search is shaped.
//
// The rules read as nested loops that look every piece up anew: the
// three-word step alone asks for word 1 once per (k, j) pair. Lookups have no
// side effects, so only the order of the candidates and the first success are
// binding; everything below keeps that order and avoids repeated work:
//
//   - No word is longer than the longest key of its dictionary, so each
//     maximum is lowered to that length first (in bytes, which are never
//     fewer than code points). A name part longer than the lowered maxima
//     together cannot be split at all and is not searched; so time
//     and scratch space stay bounded by the dictionaries' longest words,
//     not by the length of the line, whatever limits the user sets.
//   - Positions are code points. For an ASCII name part (the usual case) a
//     position is a byte index; only a name part with bytes >= 0x80 gets a
//     table of code-point byte offsets.
//   - The maximum lengths are folded into the loop bounds (k >= L - Max2 in
//     the two-word step, j >= L - k - Max3 in the three-word step), so no
//     candidate that a length test would reject is visited.
//   - Dictionary hashes are extended a code point at a time (StringHashStep):
//     prefix hashes for word 1 and the middle word's hash as j grows. A
//     suffix (word 2 of the two-word step, word 3 of the three-word step) is
//     hashed once per position, when first asked about.
//   - Answers that depend on one position only are remembered per domain:
//     "the first k code points are in Wordlist1" (shared by steps 3 and 4,
//     hoisted out of the j loop) and "the code points from p on are in the
//     dictionary of word 2 / word 3" (shared across all k). In step 4 the
//     remembered suffix answer is asked before the middle word's, since it
//     is usually already known and usually "no".
//   - With word indexes (WordIndex.h) the search takes another road, in
//     IndexedSplit.cpp: walks over the name find the pieces that are words,
//     and only their readings are put to the dictionaries.
//
// Per domain the work is a few table steps per code point plus, for a name
// that is no word, at most about one lookup per position; scratch space is
// per thread and reused, so a run allocates only when a longer name part than
// any before arrives, and gives back what an outsized one took.

#include "classify/WordSplit.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "base/Errors.h"
#include "base/TextCodec.h"
#include "classify/IndexedSplit.h"

namespace corvantis {
namespace {

// What is known of one piece of the name part: nothing yet, or the
// dictionary's answer.
enum class Known : std::int8_t { Unknown, Yes, No };

struct PositionState {
    std::uint32_t PrefixHash;  // hash of the first p code points, once computed
    std::uint32_t SuffixHash;  // hash of the code points from p on, once computed
    bool SuffixHashed;
    Known PrefixInWordlist1;
    Known SuffixInWord2Dictionary;
    Known SuffixInWord3Dictionary;
};

struct Scratch {
    std::vector<std::uint32_t> Offsets;  // byte offset of code point p; only for non-ASCII
    std::vector<PositionState> Positions;
};

Scratch& ThreadScratch() {
    thread_local Scratch scratch;
    return scratch;
}

// Scratch kept from one name part to the next: some 8,000 positions (128 KiB),
// far beyond any real domain's name; more is given back after use.
constexpr std::size_t kKeptPositions = 8192;

bool HasNonAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

// The dictionary's answer, remembered.
bool Is(Known& known, const TStringHashTrie& words, std::string_view piece, std::uint32_t hash) {
    if (known == Known::Unknown) known = words.ContainsHashed(piece, hash) ? Known::Yes : Known::No;
    return known == Known::Yes;
}

// The length limits of the three positions, each maximum no longer than
// the longest key of its position's dictionary.
struct Limits {
    std::int64_t MinWord1Length, MaxWord1Length;
    std::int64_t MinWord2Length, MaxWord2Length;
    std::int64_t MinWord3Length, MaxWord3Length;
};

std::int64_t Lowered(std::int32_t maximum, const TStringHashTrie& words) {
    return std::min<std::int64_t>(maximum, static_cast<std::int64_t>(words.MaxKeyLength()));
}

// The run-together search over one name part (steps 3 and 4), asking the
// dictionaries alone.
class RunTogetherSearch {
public:
    RunTogetherSearch(std::string_view name, bool ascii, std::int64_t length, const Limits& limits,
                      const TStringHashTrie& word1, const TStringHashTrie& word2,
                      const TStringHashTrie& word3)
        : m_name(name),
          m_ascii(ascii),
          m_limits(limits),
          m_word1(word1),
          m_word2(word2),
          m_word3(word3),
          m_scratch(ThreadScratch()),
          m_length(length) {
        if (!m_ascii) {
            std::vector<std::uint32_t>& offsets = m_scratch.Offsets;
            offsets.clear();
            offsets.push_back(0);
            for (std::size_t i = 1; i < name.size(); ++i) {
                if (!IsContinuationByte(name[i])) offsets.push_back(static_cast<std::uint32_t>(i));
            }
            offsets.push_back(static_cast<std::uint32_t>(name.size()));
        }
        const PositionState unknown{0, 0, false, Known::Unknown, Known::Unknown, Known::Unknown};
        m_scratch.Positions.assign(static_cast<std::size_t>(m_length) + 1, unknown);
        m_scratch.Positions[0].PrefixHash = kStringHashSeed;
    }
    RunTogetherSearch(const RunTogetherSearch&) = delete;
    RunTogetherSearch& operator=(const RunTogetherSearch&) = delete;
    ~RunTogetherSearch() {
        if (m_scratch.Positions.capacity() > kKeptPositions) {
            std::vector<PositionState>().swap(m_scratch.Positions);
            std::vector<std::uint32_t>().swap(m_scratch.Offsets);
        }
    }

    // Step 3: the shortest word 1 that leaves a word 2 wins.
    bool FindTwo(std::string_view& w1, std::string_view& w2) {
        const Limits& s = m_limits;
        // The 1 and L - 1 change nothing while the minima are at least 1;
        // they keep every position inside the name part regardless.
        const std::int64_t first =
            std::max<std::int64_t>({s.MinWord1Length, m_length - s.MaxWord2Length, 1});
        const std::int64_t last =
            std::min<std::int64_t>({s.MaxWord1Length, m_length - s.MinWord2Length, m_length - 1});
        constexpr auto memo2 = &PositionState::SuffixInWord2Dictionary;
        for (std::int64_t k = first; k <= last; ++k) {
            if (PrefixIs(k) && SuffixIs(m_word2, memo2, k)) {
                w1 = Piece(0, k);
                w2 = Piece(k, m_length);
                return true;
            }
        }
        return false;
    }

    // Step 4: k outer, j inner, both counting up.
    bool FindThree(std::string_view& w1, std::string_view& w2, std::string_view& w3) {
        const Limits& s = m_limits;
        const std::int64_t kEnd = m_length - s.MinWord2Length - s.MinWord3Length;

        // When word 2 and word 3 share a dictionary, their suffix answers are
        // the same too.
        const bool shared = &m_word3 == &m_word2;
        const auto memo3 = shared ? &PositionState::SuffixInWord2Dictionary
                                  : &PositionState::SuffixInWord3Dictionary;
        const std::int64_t kFirst = std::max<std::int64_t>(s.MinWord1Length, 1);
        const std::int64_t kLast = std::min<std::int64_t>({s.MaxWord1Length, kEnd, m_length - 2});
        for (std::int64_t k = kFirst; k <= kLast; ++k) {
            if (!PrefixIs(k)) continue;
            const std::int64_t rest = m_length - k;
            const std::int64_t jFirst =
                std::max<std::int64_t>({s.MinWord2Length, rest - s.MaxWord3Length, 1});
            const std::int64_t jLast =
                std::min<std::int64_t>({s.MaxWord2Length, rest - s.MinWord3Length, rest - 1});

            std::uint32_t middleHash = kStringHashSeed;
            std::int64_t hashedTo = k;
            for (std::int64_t j = jFirst; j <= jLast; ++j) {
                const std::int64_t end = k + j;
                if (!SuffixIs(m_word3, memo3, end)) continue;
                for (; hashedTo < end; ++hashedTo) {
                    middleHash = StringHashStep(middleHash, Piece(hashedTo, hashedTo + 1));
                }
                const std::string_view middle = Piece(k, end);
                if (m_word2.ContainsHashed(middle, middleHash)) {
                    w1 = Piece(0, k);
                    w2 = middle;
                    w3 = Piece(end, m_length);
                    return true;
                }
            }
        }
        return false;
    }

private:
    using Memo = Known PositionState::*;

    std::size_t Offset(std::int64_t position) const {
        const auto p = static_cast<std::size_t>(position);
        return m_ascii ? p : m_scratch.Offsets[p];
    }

    std::string_view Piece(std::int64_t from, std::int64_t to) const {
        const std::size_t begin = Offset(from);
        return m_name.substr(begin, Offset(to) - begin);
    }

    PositionState& At(std::int64_t position) {
        return m_scratch.Positions[static_cast<std::size_t>(position)];
    }

    std::uint32_t PrefixHash(std::int64_t k) {
        for (; m_prefixHashedTo < k; ++m_prefixHashedTo) {
            At(m_prefixHashedTo + 1).PrefixHash = StringHashStep(
                At(m_prefixHashedTo).PrefixHash, Piece(m_prefixHashedTo, m_prefixHashedTo + 1));
        }
        return At(k).PrefixHash;
    }

    std::uint32_t SuffixHash(std::int64_t from) {
        PositionState& state = At(from);
        if (!state.SuffixHashed) {
            state.SuffixHash = StringHash(Piece(from, m_length));
            state.SuffixHashed = true;
        }
        return state.SuffixHash;
    }

    bool PrefixIs(std::int64_t k) {
        return Is(At(k).PrefixInWordlist1, m_word1, Piece(0, k), PrefixHash(k));
    }
    bool SuffixIs(const TStringHashTrie& words, Memo memo, std::int64_t from) {
        return Is(At(from).*memo, words, Piece(from, m_length), SuffixHash(from));
    }

    std::string_view m_name;
    bool m_ascii;
    const Limits m_limits;
    const TStringHashTrie& m_word1;
    const TStringHashTrie& m_word2;
    const TStringHashTrie& m_word3;
    Scratch& m_scratch;
    const std::int64_t m_length;
    std::int64_t m_prefixHashedTo = 0;
};

// Step 2 of the rules: a name of one or two hyphens whose pieces are words of
// their positions within their limits; nothing when it is not.
template <typename Length>
std::optional<DomainMatch> HyphenatedMatch(std::string_view namePart, std::string_view extension,
                                           std::string_view line,
                                           const ClassifierSettings& settings, Length length,
                                           const TStringHashTrie& word1,
                                           const TStringHashTrie& word2,
                                           const TStringHashTrie& word3) {
    const HyphenPieces p = SplitAtHyphens(namePart);
    if (p.Count == 0) return std::nullopt;
    const bool three = p.Count == 3;
    const bool fit =
        Fits(length(p.W1), settings.MinWord1Length, settings.MaxWord1Length) &&
        Fits(length(p.W2), settings.MinWord2Length, settings.MaxWord2Length) &&
        (!three || Fits(length(p.W3), settings.MinWord3Length, settings.MaxWord3Length));
    if (fit && word1.Contains(p.W1) && word2.Contains(p.W2) && (!three || word3.Contains(p.W3))) {
        return MakeMatch(three ? DomainCategory::ThreeWordHyphen : DomainCategory::TwoWordHyphen,
                         extension, line, p.W1, p.W2, p.W3, p.Count);
    }
    return std::nullopt;
}

}  // namespace

std::string_view CategoryName(DomainCategory category) {
    switch (category) {
        case DomainCategory::OneWord:
            return "OneWord";
        case DomainCategory::TwoWord:
            return "TwoWord";
        case DomainCategory::ThreeWord:
            return "ThreeWord";
        case DomainCategory::TwoWordHyphen:
            return "TwoWordHyphen";
        case DomainCategory::ThreeWordHyphen:
            return "ThreeWordHyphen";
        case DomainCategory::Other:
            return "Other";
    }
    return "Other";
}

DomainMatch ClassifyDomain(std::string_view namePart, std::string_view extension,
                           std::string_view line, const ClassifierSettings& settings,
                           const Dictionaries& dictionaries) {
    assert(!namePart.empty() && "ClassifyDomain needs a non-empty name part");
    assert(settings.MinWord1Length >= 1 && settings.MinWord2Length >= 1 &&
           settings.MinWord3Length >= 1 && "minima are raised to 1 when the settings are read");

    const Dictionaries& d = dictionaries;
    const TStringHashTrie& word1 = d.Wordlist1;
    const TStringHashTrie& word2 = settings.Word2FromWordlist2 ? d.Wordlist2 : d.Wordlist1;
    const TStringHashTrie& word3 = settings.Word3FromWordlist3 ? d.Wordlist3 : d.Wordlist1;

    const WordIndex* index1 = d.Index1;
    const WordIndex* index2 = settings.Word2FromWordlist2 ? d.Index2 : d.Index1;
    const WordIndex* index3 = settings.Word3FromWordlist3 ? d.Index3 : d.Index1;
    // A name that opens with a continuation byte (never valid UTF-8) counts
    // its code points from the second byte on; only the plain search follows
    // that.
    if (index1 && index1->Forward() && index2 && index2->Backward() && index3 &&
        index3->Backward() && !IsContinuationByte(namePart.front())) {
        assert(&index1->Dictionary() == &word1 && &index2->Dictionary() == &word2 &&
               &index3->Dictionary() == &word3 && "an index belongs to its dictionary");
        const IndexedWords words{
            word1, *index1->Forward(), word2, *index2->Backward(), index2->Forward(),
            word3, *index3->Backward()};
        return ClassifyIndexed(namePart, extension, line, settings, words);
    }

    // 1. One word, with no length limit.
    if (word1.Contains(namePart)) {
        return MakeMatch(DomainCategory::OneWord, extension, line, namePart, {}, {}, 1);
    }

    const bool ascii = !HasNonAscii(namePart);
    const auto length = [ascii](std::string_view piece) {
        return static_cast<std::int64_t>(ascii ? piece.size() : Utf8CodePointCount(piece));
    };

    // 2. Words joined by one or two hyphens.
    if (std::optional<DomainMatch> match =
            HyphenatedMatch(namePart, extension, line, settings, length, word1, word2, word3))
        return std::move(*match);

    // 3. and 4. Run together, hyphens included.
    const Limits limits{settings.MinWord1Length, Lowered(settings.MaxWord1Length, word1),
                        settings.MinWord2Length, Lowered(settings.MaxWord2Length, word2),
                        settings.MinWord3Length, Lowered(settings.MaxWord3Length, word3)};
    const std::int64_t L = length(namePart);
    // The three-word step's range end must fit 32 bits however soon the
    // search ends.
    if (L - settings.MinWord2Length - settings.MinWord3Length < kInt32Min) {
        // Step 3 is tried first; it can succeed only with maxima that let a
        // word of some 2^31 characters through, which no dictionary holds.
        ThrowIntegerOverflow();
    }
    // Two words need L <= max1 + max2, three L <= max1 + max2 + max3.
    if (L <= limits.MaxWord1Length + limits.MaxWord2Length +
                 std::max<std::int64_t>(limits.MaxWord3Length, 0)) {
        RunTogetherSearch search(namePart, ascii, L, limits, word1, word2, word3);
        return RunTogetherMatch(search, extension, line);
    }

    // 5. Nothing fits.
    return MakeMatch(DomainCategory::Other, extension, line);
}

}  // namespace corvantis
