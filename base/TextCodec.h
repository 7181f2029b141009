#pragma once
// Text as the core sees it: UTF-8 bytes. Files arrive as whatever bytes they
// hold, and every reader of them (wordlists, domain lists in the window and
// in the batch tool) decodes them the same way, one line at a time: a line
// that is valid UTF-8 is taken as it is, any other line as Windows-1252,
// converted to UTF-8 (0x80-0x9F by the Windows-1252 table, its five undefined
// bytes to the code points of the same value). Line by line, because a stream
// cannot be judged whole before its first lines are used, and one stray byte
// should spoil only its own line. A UTF-8 byte-order mark is not removed.
//
// UTF-16 text (a file that begins with a UTF-16 byte-order mark, as Windows
// Notepad's "Unicode" writes it) is converted to UTF-8 whole by
// Utf16Decoder before any line is looked at.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvantis {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

std::string Windows1252ToUtf8(std::string_view bytes);

// Appends the UTF-8 of one code point (REQUIRES: at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t codePoint);

// One line of a file (without its line end) as UTF-8: the line itself when
// it is valid UTF-8, else its Windows-1252 reading, written into scratch.
// The result views line or scratch.
std::string_view DecodeLine(std::string_view line, std::string& scratch);

// Converts UTF-16 in either byte order to UTF-8 as its bytes arrive, in
// pieces split anywhere. A surrogate without its partner, and an odd byte at
// the end, become U+FFFD; everything else, U+0000 included, is converted as
// it stands. Output grows by at most 3 bytes for 2 of input. Never throws
// but std::bad_alloc.
class Utf16Decoder {
public:
    explicit Utf16Decoder(bool bigEndian) : m_bigEndian(bigEndian) {}

    // Appends the UTF-8 of the code units that bytes complete to out.
    void Feed(std::string_view bytes, std::string& out);
    // Called once at the end: what is left unpaired becomes U+FFFD.
    void Finish(std::string& out);
    // For callers that drain decoders the way GzipDecoder asks: never true.
    bool HasPending() const { return false; }

private:
    void OnUnit(char16_t unit, std::string& out);

    bool m_bigEndian;
    bool m_haveOddByte = false;
    unsigned char m_oddByte = 0;   // the first byte of a unit whose second is to come
    char16_t m_highSurrogate = 0;  // 0: none waits for its low half
};

// Number of code points of valid UTF-8 (bytes that are not continuation bytes).
std::size_t Utf8CodePointCount(std::string_view utf8);

}  // namespace corvantis
