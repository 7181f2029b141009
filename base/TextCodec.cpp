/*
 * Converts list text to UTF-8. A line that is valid UTF-8 is returned as it is; any other line is
 * read as Windows-1252. UTF-16 input is decoded in pieces by Utf16Decoder, which carries a split
 * byte and an unpaired high surrogate between Feed calls. Finish flushes whatever is left as
 * U+FFFD. AppendUtf8 is the one encoder they all share, and Utf8CodePointCount counts lead bytes.
 */
#include "base/TextCodec.h"

#include <cstdint>

#include "base/Ascii.h"

namespace corvantis {
namespace {

// Windows-1252 0x80..0x9F; the five bytes the code page leaves undefined map
// to the code points of the same value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Written in place of each unpaired surrogate and each leftover odd byte.
constexpr char32_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p != end) {
        // Most text is ASCII: skipped eight bytes at a time.
        p += AsciiPrefixLength(
            std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)));
        if (p == end) break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        // Lead bytes 0xC0, 0xC1 (only overlong forms) and 0xF5 and above fall through to false.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;   // no overlong forms
            if (c == 0xED) high = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;   // no overlong forms
            if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid.
        if (end - p < length) return false;
        // Example: E0 80 80 fails here because after E0 the second byte must be at least A0; ED A0
        // 80, a surrogate, fails against the high limit 9F.
        if (p[1] < low || p[1] > high) return false;
        for (int i = 2; i < length; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        p += length;
    }
    return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // Example: U+00E9 gives 0xC0|3 = C3, then 0x80|0x29 = A9. The input must be at most
        // U+10FFFF for the four-byte form to hold.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    // Reserves a quarter more, since every byte from 0x80 up takes two or three UTF-8 bytes.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else if (c < 0xA0)
            AppendUtf8(out, kWindows1252High[c - 0x80]);
        else
            AppendUtf8(out, c);
    }
    return out;
}

std::string_view DecodeLine(std::string_view line, std::string& scratch) {
    // The view returned points into line or into scratch, so it is valid only while that buffer is
    // unchanged.
    if (IsValidUtf8(line)) return line;
    scratch = Windows1252ToUtf8(line);
    return scratch;
}

void Utf16Decoder::OnUnit(char16_t unit, std::string& out) {
    if (m_highSurrogate != 0) {
        if (IsLowSurrogate(unit)) {
            // Example: D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            AppendUtf8(out, 0x10000 + ((char32_t{m_highSurrogate} - 0xD800) << 10) +
                                (char32_t{unit} - 0xDC00));
            m_highSurrogate = 0;
            return;
        }
        // A high surrogate without its low half becomes U+FFFD. The current unit is then handled
        // below, so it is not lost.
        AppendUtf8(out, kReplacementCharacter);
        m_highSurrogate = 0;
    }
    if (IsHighSurrogate(unit)) {
        m_highSurrogate = unit;
    } else {
        AppendUtf8(out, IsLowSurrogate(unit) ? kReplacementCharacter : char32_t{unit});
    }
}

void Utf16Decoder::Feed(std::string_view bytes, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    // Big-endian text has its high byte first; little-endian text has it second.
    const int high = m_bigEndian ? 0 : 1;  // index of the unit's high byte
    // A byte left by the previous Feed pairs with this chunk's first byte. An empty chunk keeps it
    // waiting.
    if (m_haveOddByte && p != end) {
        const unsigned char pair[2] = {m_oddByte, *p++};
        m_haveOddByte = false;
        OnUnit(static_cast<char16_t>(pair[high] << 8 | pair[1 - high]), out);
    }
    // Each unit yields at most three bytes, and a surrogate pair yields four for two units; the 4
    // covers the unit completed above.
    out.reserve(out.size() + bytes.size() / 2 * 3 + 4);
    for (; end - p >= 2; p += 2) {
        const auto unit = static_cast<char16_t>(p[high] << 8 | p[1 - high]);
        // ASCII, most of any list, goes straight out.
        if (unit < 0x80 && m_highSurrogate == 0) {
            out += static_cast<char>(unit);
        } else {
            OnUnit(unit, out);
        }
    }
    // An odd last byte waits for the next chunk or for Finish.
    if (p != end) {
        m_oddByte = *p;
        m_haveOddByte = true;
    }
}

void Utf16Decoder::Finish(std::string& out) {
    if (m_highSurrogate != 0) AppendUtf8(out, kReplacementCharacter);
    if (m_haveOddByte) AppendUtf8(out, kReplacementCharacter);
    // Reset, so the decoder can be used for another stream.
    m_highSurrogate = 0;
    m_haveOddByte = false;
}

std::size_t Utf8CodePointCount(std::string_view utf8) {
    std::size_t count = 0;
    for (const char ch : utf8)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace corvantis
