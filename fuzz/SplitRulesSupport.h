#pragma once
// What the fuzz targets of the word-split rules share: the six length limits
// taken from the input, the settings as text for a failure's message, and
// wordlists held both as a dictionary and as the literal rules' word set.

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "base/Ascii.h"
#include "classify/ClassifierSettings.h"
#include "dictionary/HashTrie.h"
#include "fuzz/FuzzSupport.h"

namespace corvantis::fuzz {

// One input byte a limit (LengthLimit), each minimum raised to 1 as
// ReadClassifierSettings leaves it.
inline void ReadLengthLimits(InputReader& input, ClassifierSettings& settings,
                             std::int32_t smallRange) {
    const std::array<std::int32_t*, 6> limits = {
        &settings.MinWord1Length, &settings.MaxWord1Length, &settings.MinWord2Length,
        &settings.MaxWord2Length, &settings.MinWord3Length, &settings.MaxWord3Length};
    for (std::size_t i = 0; i < limits.size(); ++i) {
        *limits[i] = LengthLimit(input.Byte(), smallRange);
        if (i % 2 == 0) *limits[i] = std::max(*limits[i], std::int32_t{1});
    }
}

inline std::string SettingsText(const ClassifierSettings& s) {
    return "limits " + std::to_string(s.MinWord1Length) + "/" + std::to_string(s.MaxWord1Length) +
           " " + std::to_string(s.MinWord2Length) + "/" + std::to_string(s.MaxWord2Length) + " " +
           std::to_string(s.MinWord3Length) + "/" + std::to_string(s.MaxWord3Length) + " filter " +
           Quoted(s.ExtensionFilter) + " boxes " + std::to_string(s.Word2FromWordlist2) +
           std::to_string(s.Word3FromWordlist3);
}

// A wordlist as the program holds it and as the literal rules ask it.
struct Wordlist {
    TStringHashTrie dictionary;
    std::set<std::string> words;  // ASCII lower-cased, as lookups compare

    void Add(std::string_view word) {
        dictionary.Add(word, nullptr);
        std::string lower(word);
        AsciiLowerInPlace(lower);
        words.insert(std::move(lower));
    }
    bool Has(const std::string& word) const {
        std::string lower = word;
        AsciiLowerInPlace(lower);
        return words.count(lower) != 0;
    }
};

// The three lists by position, two of them one and the same object as two
// bits of the input choose: sharing changes the indexes that are built.
inline std::array<const Wordlist*, 3> SharedLists(const std::array<Wordlist, 3>& lists,
                                                  unsigned choice) {
    std::array<const Wordlist*, 3> used = {&lists[0], &lists[1], &lists[2]};
    switch (choice & 3) {
        case 1:
            used[1] = used[0];
            break;
        case 2:
            used[2] = used[0];
            break;
        case 3:
            used[2] = used[1];
            break;
        default:
            break;
    }
    return used;
}

}  // namespace corvantis::fuzz
