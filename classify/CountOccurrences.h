#pragma once
// How often a pattern occurs in a text: the hyphen count of the word-split
// rules.
//
// Cost: one pass over the text (std::string_view::find). Throws
// Error("Integer overflow") when the count passes 2147483647, which no text
// of less than 2 GiB can reach.

#include <cstdint>
#include <string_view>

namespace corvantis {

// Non-overlapping occurrences of pattern in text, scanning from the left,
// case significant; 0 when either is empty.
std::int32_t CountOccurrences(std::string_view text, std::string_view pattern);

}  // namespace corvantis
