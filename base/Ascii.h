#pragma once
// Letter case as the whole system applies it: only "A" to "Z" and "a" to "z"
// change; every other byte, letters outside ASCII included, stays as it is.
// And how much of a text is ASCII, eight bytes a step.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace corvantis {

constexpr bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsAsciiLower(char c) { return c >= 'a' && c <= 'z'; }

constexpr char AsciiToLower(char c) {
    return IsAsciiUpper(c) ? static_cast<char>(c + ('a' - 'A')) : c;
}
constexpr char AsciiToUpper(char c) {
    return IsAsciiLower(c) ? static_cast<char>(c - ('a' - 'A')) : c;
}

inline void AsciiLowerInPlace(std::string& text) {
    for (char& c : text) c = AsciiToLower(c);
}

// The bytes before the first one above 127 (all of text when there is none).
inline std::size_t AsciiPrefixLength(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t block;
        std::memcpy(&block, text.data() + i, 8);
        if ((block & 0x8080808080808080ull) != 0) break;
    }
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0x80) == 0) ++i;
    return i;
}

inline bool IsAscii(std::string_view text) { return AsciiPrefixLength(text) == text.size(); }

}  // namespace corvantis
