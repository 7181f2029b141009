#pragma once
// What a name most probably reads as: the reading of a domain's name part
// as words, lower case, one space between them ("rayberninnovation" ->
// "ray bern innovation", "BestDeal" -> "best deal"). A guess from word
// frequencies, not a rule: the categories of the word-split rules do not
// depend on it.
//
// The name is cut where it must be first: a hyphen or any other ASCII byte
// that is no letter or digit separates and is left out, and a run of
// digits is a token of its own ("365days" -> "365 days"). Each run of
// letters (bytes above 127 count as letters, and a token never ends inside
// a UTF-8 sequence) is then read as the tokens whose costs add up least:
// a known word costs what the model gives it, a word of the user's
// wordlists that the model lacks costs the model's UserWord, and every token
// is priced by the character model too (a word takes the lower price; so
// "ogixonu" stays whole rather than being cut into junk words); short
// tokens and every token cost a little more. Among readings of equal cost the one whose last token
// starts first wins, then the same for the rest, so a name always reads the same way, on any
// thread.
//
// Cost: for a run of n bytes, about 5n lookups of the character model, one
// walk of the word filter from each position (rarely past a few bytes), a
// table lookup for each word the filter finds, and at most n * min(n, 64)
// additions (fewer: a token whose price alone passes the cheapest reading
// found is not priced further); a microsecond or two for a long name. No token that no list holds
// is longer than 64 bytes, so a run of any length costs time in proportion to it. Scratch space is
// per thread and reused. Thread safety: AppendReading is const; any number of threads may call it
// at once while the model and the dictionaries do not change.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/HashTrie.h"
#include "reading/ReadingModel.h"
#include "reading/WordCosts.h"

namespace corvantis {

class NameReader {
public:
    // The words of the dictionaries (null ones are passed over) that the
    // model lacks join its vocabulary, for as long as this object lives.
    // REQUIRES: model outlives this object. Throws std::bad_alloc.
    NameReader(const ReadingModel& model, std::span<const TStringHashTrie* const> dictionaries);

    // Appends the reading of namePart; nothing when it holds no letter or
    // digit.
    void AppendReading(std::string_view namePart, std::string& out) const;

    // The words the dictionaries added.
    std::size_t UserWordCount() const { return m_userWordCount; }

    // What the reader knows of a start of up to three ASCII letters.
    struct Head {
        std::uint16_t Cost = 0;  // of the word these letters are, when IsWord
        bool IsWord = false;
        bool GoesOn = false;  // some word is longer
    };

private:
    void ReadRun(std::string_view run, std::string& out, bool& first) const;
    template <bool kAscii>
    void ReadRunOf(std::string_view run, std::string& out, bool& first) const;

    const ReadingModel& m_model;
    // The model's filter with the user's words marked in it too, so that a
    // walk asks one filter; the user's words that the model lacks in a
    // table of their own.
    std::vector<std::uint64_t> m_filter;
    // For the first three bytes of a walk over ASCII letters, exactly
    // whether a word ends there, at what cost, and whether one goes on:
    // most walks end within three bytes, and most words found are that
    // short, so they never ask the filter or the table.
    std::vector<Head> m_heads;
    WordCostsBuilder::Built m_userBuilt;
    WordCosts m_known;
    WordCosts m_user;
    std::size_t m_userWordCount = 0;
};

}  // namespace corvantis
