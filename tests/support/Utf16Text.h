#pragma once
// Text as Windows Notepad saves "Unicode": a UTF-16 byte-order mark, then
// the code units. Header-only.

#include <string>
#include <string_view>

namespace corvantis::test {

inline std::string Utf16WithMark(std::u16string_view units, bool bigEndian = false) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : units) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// The same for bytes taken as code points below 256 (ASCII lists).
inline std::string Utf16WithMark(std::string_view latin1) {
    std::u16string units;
    for (const char c : latin1) units += static_cast<char16_t>(static_cast<unsigned char>(c));
    return Utf16WithMark(units);
}

}  // namespace corvantis::test
