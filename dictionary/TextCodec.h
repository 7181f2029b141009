#pragma once
// Text as the core sees it: UTF-8 bytes. Files arrive as whatever bytes they
// hold; DecodeFileText takes a whole file as UTF-8 when all of it is valid
// UTF-8, and otherwise as Windows-1252, converted to UTF-8 (0x80-0x9F by the
// Windows-1252 table, its five undefined bytes to the code points of the same
// value). A byte-order mark is not removed.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvantis {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

std::string Windows1252ToUtf8(std::string_view bytes);

// UTF-8 when valid (moved through unchanged), else converted from Windows-1252.
std::string DecodeFileText(std::string bytes);

// Number of code points of valid UTF-8 (bytes that are not continuation bytes).
std::size_t Utf8CodePointCount(std::string_view utf8);

}  // namespace corvantis
