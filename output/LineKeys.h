#pragma once
// The whole sort key of a result line, made again where the sort needs more
// than the line's head: for lines whose heads tie, and for every line read
// back from a spill file. Within output/ only.
//
// Cost: one composite key (classify/Sorting.h), about twice the line's
// length in bytes, made by the calling thread's own SortKeyMaker.
// Failure: Error when ICU fails.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "classify/Sorting.h"

namespace corvantis {

// The text a line's key is made from: up to kWordsColumnMark when the lines
// may hold a words column.
std::string_view KeyText(std::string_view line, bool wordsColumn);

// The calling thread's key maker.
SortKeyMaker& ThreadKeyMaker();

// A line with its whole composite key, as merges and tie-breaks compare it.
struct KeyedView {
    const std::uint8_t* key;
    std::size_t keySize;
    std::string_view line;
};

struct KeyedLine {
    std::vector<std::uint8_t> key;
    std::string_view line;

    void Make(SortKeyMaker& keys, std::string_view text, bool wordsColumn);
    KeyedView View() const { return {key.data(), key.size(), line}; }
};

// The key, then the line, each bytewise with the shorter first on a common
// prefix: negative, zero or positive.
int CompareKeyed(const KeyedView& a, const KeyedView& b);

}  // namespace corvantis
