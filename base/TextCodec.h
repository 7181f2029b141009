#pragma once
// Text as the core sees it: UTF-8 bytes. Files arrive as whatever bytes they
// hold, and every reader of them (wordlists, domain lists in the window and
// in the batch tool) decodes them the same way, one line at a time: a line
// that is valid UTF-8 is taken as it is, any other line as Windows-1252,
// converted to UTF-8 (0x80-0x9F by the Windows-1252 table, its five undefined
// bytes to the code points of the same value). Line by line, because a stream
// cannot be judged whole before its first lines are used, and one stray byte
// should spoil only its own line. A byte-order mark is not removed.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvantis {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

std::string Windows1252ToUtf8(std::string_view bytes);

// One line of a file (without its line end) as UTF-8: the line itself when
// it is valid UTF-8, else its Windows-1252 reading, written into scratch.
// The result views line or scratch.
std::string_view DecodeLine(std::string_view line, std::string& scratch);

// Number of code points of valid UTF-8 (bytes that are not continuation bytes).
std::size_t Utf8CodePointCount(std::string_view utf8);

}  // namespace corvantis
