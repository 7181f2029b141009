#pragma once
// Letter case as the whole system applies it: only "A" to "Z" and "a" to "z"
// change; every other byte, letters outside ASCII included, stays as it is.

#include <string>

namespace corvantis {

constexpr bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsAsciiLower(char c) { return c >= 'a' && c <= 'z'; }

constexpr char AsciiToLower(char c) { return IsAsciiUpper(c) ? static_cast<char>(c + ('a' - 'A')) : c; }
constexpr char AsciiToUpper(char c) { return IsAsciiLower(c) ? static_cast<char>(c - ('a' - 'A')) : c; }

inline void AsciiLowerInPlace(std::string& text) {
    for (char& c : text) c = AsciiToLower(c);
}

}  // namespace corvantis
