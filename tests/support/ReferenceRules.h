#pragma once
// The classification rules read literally, for differential tests, fuzz
// targets and benchmark baselines: every candidate in order, every condition
// in order, a fresh substring for every lookup, plain standard containers.
// Slow on purpose; nothing here is shared with the code it checks.
//
// A word set is anything callable as `bool(const std::string& word)`: true
// when the word is in that wordlist.
//
// REQUIRES: valid UTF-8 names and lines, as every reader of the program
// makes them (TextCodec.h); lengths count the bytes that start a character,
// so a stray continuation byte would be passed over here.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Errors.h"
#include "classify/ClassifierSettings.h"
#include "classify/WordSplit.h"

namespace corvantis::reference {

struct Outcome {
    DomainCategory category = DomainCategory::Other;
    std::vector<std::string> words;
    bool operator==(const Outcome&) const = default;
};

inline std::vector<std::size_t> CodePointStarts(const std::string& text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    starts.push_back(text.size());
    return starts;
}

inline std::int64_t CodePointCount(const std::string& text) {
    return static_cast<std::int64_t>(CodePointStarts(text).size()) - 1;
}

// The decision for a non-empty name part. Throws Error("Integer overflow")
// where the three-word range end leaves signed 32 bits.
template <typename In1, typename In2, typename In3>
Outcome Decide(const std::string& name, const ClassifierSettings& s, const In1& wordlist1,
               const In2& wordlist2, const In3& wordlist3) {
    const auto in1 = [&](const std::string& w) { return wordlist1(w); };
    const auto in2 = [&](const std::string& w) {
        return s.Word2FromWordlist2 ? wordlist2(w) : wordlist1(w);
    };
    const auto in3 = [&](const std::string& w) {
        return s.Word3FromWordlist3 ? wordlist3(w) : wordlist1(w);
    };
    const auto fits = [](const std::string& w, std::int32_t minimum, std::int32_t maximum) {
        return CodePointCount(w) >= minimum && CodePointCount(w) <= maximum;
    };

    if (in1(name)) return {DomainCategory::OneWord, {name}};

    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = name.find('-', from)) != std::string::npos; from = at + 1) {
        parts.push_back(name.substr(from, at - from));
    }
    parts.push_back(name.substr(from));
    if (parts.size() == 2 && fits(parts[0], s.MinWord1Length, s.MaxWord1Length) &&
        fits(parts[1], s.MinWord2Length, s.MaxWord2Length) && in1(parts[0]) && in2(parts[1])) {
        return {DomainCategory::TwoWordHyphen, parts};
    }
    if (parts.size() == 3 && fits(parts[0], s.MinWord1Length, s.MaxWord1Length) &&
        fits(parts[1], s.MinWord2Length, s.MaxWord2Length) &&
        fits(parts[2], s.MinWord3Length, s.MaxWord3Length) && in1(parts[0]) && in2(parts[1]) &&
        in3(parts[2])) {
        return {DomainCategory::ThreeWordHyphen, parts};
    }

    const std::vector<std::size_t> at = CodePointStarts(name);
    const auto piece = [&](std::int64_t begin, std::int64_t end) {
        const std::size_t first = at[static_cast<std::size_t>(begin)];
        return name.substr(first, at[static_cast<std::size_t>(end)] - first);
    };
    const std::int64_t L = static_cast<std::int64_t>(at.size()) - 1;
    for (std::int64_t k = s.MinWord1Length; k <= L - s.MinWord2Length; ++k) {
        if (k <= s.MaxWord1Length && in1(piece(0, k)) && L - k <= s.MaxWord2Length &&
            in2(piece(k, L))) {
            return {DomainCategory::TwoWord, {piece(0, k), piece(k, L)}};
        }
    }
    const std::int64_t kEnd = L - s.MinWord2Length - s.MinWord3Length;
    if (kEnd < std::numeric_limits<std::int32_t>::min()) throw Error("Integer overflow");
    for (std::int64_t k = s.MinWord1Length; k <= kEnd; ++k) {
        for (std::int64_t j = s.MinWord2Length; j <= (L - k) - s.MinWord3Length; ++j) {
            if (k <= s.MaxWord1Length && in1(piece(0, k)) && j <= s.MaxWord2Length &&
                in2(piece(k, k + j)) && L - k - j <= s.MaxWord3Length && in3(piece(k + j, L))) {
                return {DomainCategory::ThreeWord, {piece(0, k), piece(k, k + j), piece(k + j, L)}};
            }
        }
    }
    return {};
}

// The lines of a domain-list text: ended by CR, LF or CR LF, the text ended
// by its first NUL; a line end at the very end opens no further line.
inline std::vector<std::string> SplitListText(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(line);
            line.clear();
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += text[i];
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

struct LineOutcome {
    Outcome outcome;
    std::string outputLine;  // "BestDeal.com"; the normalised line for Other
};

// One line of a list: lower-cased (ASCII), outer spaces and tabs stripped,
// split at its first "."; nullopt when it is not counted.
template <typename In1, typename In2, typename In3>
std::optional<LineOutcome> ClassifyLine(const std::string& rawLine, const ClassifierSettings& s,
                                        const In1& wordlist1, const In2& wordlist2,
                                        const In3& wordlist3) {
    std::string line = rawLine;
    for (char& c : line) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
    const std::size_t dot = line.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == line.size()) return std::nullopt;
    const std::string name = line.substr(0, dot);
    const std::string extension = line.substr(dot + 1);
    if (!s.ExtensionFilter.empty() && extension != s.ExtensionFilter) return std::nullopt;

    LineOutcome result{Decide(name, s, wordlist1, wordlist2, wordlist3), {}};
    if (result.outcome.category == DomainCategory::Other) {
        result.outputLine = line;
        return result;
    }
    const bool hyphens = result.outcome.category == DomainCategory::TwoWordHyphen ||
                         result.outcome.category == DomainCategory::ThreeWordHyphen;
    for (std::size_t i = 0; i < result.outcome.words.size(); ++i) {
        std::string word = result.outcome.words[i];
        if (!word.empty() && word[0] >= 'a' && word[0] <= 'z')
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
        if (hyphens && i > 0) result.outputLine += '-';
        result.outputLine += word;
    }
    result.outputLine += '.';
    result.outputLine += extension;
    return result;
}

}  // namespace corvantis::reference
