#pragma once
// What the fuzz targets share: a check that stops the process with a
// message, so that libFuzzer and the replay test both see the failure, a
// reader that takes a run's choices from the front of the input, and a split
// of text at a separator.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace corvantis::fuzz {

[[noreturn]] inline void Fail(const char* file, int line, const char* condition,
                              const std::string& detail) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n%s\n", file, line, condition, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

// C-style escapes for everything but printable ASCII, in quotes, so that a
// failure shows exactly which bytes differ.
inline std::string Quoted(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "\"";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\r') {
            text += "\\r";
        } else if (b >= 0x20 && b < 0x7F) {
            text += c;
        } else {
            text += "\\x";
            text += kHex[b >> 4];
            text += kHex[b & 15];
        }
    }
    return text + "\"";
}

// The bytes of a fuzz input, taken from the front. A used-up input reads as
// zero bytes, so every input, however short, is a valid run.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size)
        : m_rest(reinterpret_cast<const char*>(data), size) {}

    std::uint8_t Byte() {
        if (m_rest.empty()) return 0;
        const auto b = static_cast<std::uint8_t>(m_rest.front());
        m_rest.remove_prefix(1);
        return b;
    }
    std::uint32_t Word32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
        return value;
    }
    std::string_view Bytes(std::size_t count) {
        const std::string_view bytes = m_rest.substr(0, count);
        m_rest.remove_prefix(bytes.size());
        return bytes;
    }
    // The bytes up to the next `end` (or the end of input); `end` is consumed.
    std::string_view UpTo(char end) {
        const std::size_t at = m_rest.find(end);
        const std::string_view bytes = m_rest.substr(0, at);
        m_rest.remove_prefix(at == std::string_view::npos ? m_rest.size() : at + 1);
        return bytes;
    }
    std::string_view Rest() {
        const std::string_view bytes = m_rest;
        m_rest = {};
        return bytes;
    }

private:
    std::string_view m_rest;
};

// Every piece of text between separators, empty ones included: n
// separators make n + 1 pieces, and an empty text one empty piece.
inline std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

// A reader's block size from one input byte: mostly 1 to 64 bytes, so that
// lines and line ends straddle blocks everywhere, now and then a large one.
inline std::size_t BlockSize(std::uint8_t b) {
    constexpr std::size_t kLarge[] = {std::size_t{256} << 10, 4096, 65536, 100, 1000};
    constexpr std::size_t kLargeCount = sizeof(kLarge) / sizeof(kLarge[0]);
    if (b >= 256 - kLargeCount) return kLarge[b - (256 - kLargeCount)];
    return 1 + b % 64;
}

// A word-length limit from one input byte: mostly 0 to smallRange - 1, now
// and then a value at the edges of the arithmetic, among them minima whose
// sum pushes the three-word range end below -2147483648.
inline std::int32_t LengthLimit(std::uint8_t b, std::int32_t smallRange) {
    constexpr std::int32_t kEdges[] = {0,          -1,         2147483647, -2147483647 - 1,
                                       2147483646, 1073741824, 1073741825, -2147483647,
                                       1000,       30};
    constexpr std::size_t kEdgeCount = sizeof(kEdges) / sizeof(kEdges[0]);
    if (b >= 256 - kEdgeCount) return kEdges[b - (256 - kEdgeCount)];
    return b % smallRange;
}

// Bytes spelt in a small alphabet of tokens, one token a byte, so that the
// fuzzer makes words of a wordlist and names of them often.
inline std::string Spell(std::string_view bytes, const std::string_view* tokens,
                         std::size_t count) {
    std::string text;
    for (const char c : bytes) text += tokens[static_cast<unsigned char>(c) % count];
    return text;
}

}  // namespace corvantis::fuzz

// Stops with the condition's text and `detail` (a std::string, built only
// when the check fails) on standard error.
#define FUZZ_CHECK(condition, detail)                                                      \
    do {                                                                                   \
        if (!(condition)) ::corvantis::fuzz::Fail(__FILE__, __LINE__, #condition, detail); \
    } while (false)
