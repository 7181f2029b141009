#pragma once
// Small dictionaries for the classification tests.

#include <initializer_list>
#include <memory>
#include <string_view>

#include "dictionary/HashTrie.h"

namespace corvantis::test {

inline std::unique_ptr<TStringHashTrie> MakeDictionary(
    std::initializer_list<std::string_view> words) {
    auto dictionary = std::make_unique<TStringHashTrie>();
    for (const std::string_view word : words) dictionary->Add(word, nullptr);
    return dictionary;
}

// The word list of the worked examples.
inline std::unique_ptr<TStringHashTrie> MakeExampleWordlist() {
    return MakeDictionary({"no", "now", "here", "where", "be", "beat", "able", "great", "gr", "eat",
                           "big", "car", "blue", "sky", "red", "e-mail", "box"});
}

}  // namespace corvantis::test
