/*
 * Tests the text helpers. It covers the period added to user messages, int32 arithmetic that
 * raises Error on overflow, strict UTF-8 validation, and Windows-1252 conversion with line
 * decoding. It also checks that UTF-16 decoding gives the same UTF-8 however its input is split
 * between Feed calls.
 */
#include <gtest/gtest.h>

#include <limits>

#include "base/Errors.h"
#include "base/TextCodec.h"

namespace corvantis {
namespace {

TEST(UserMessageText, AppendsPeriodAfterCharactersAboveIt) {
    // A period is added only when the last byte compares above '.'. For example, '5' (0x35), 'e'
    // and the UTF-8 byte 0xA9 get one, while '.' itself, '-' (0x2D) and the empty string do not.
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"", ""},
        {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
        {"I/O error 5", "I/O error 5."},
        {"Already ends.", "Already ends."},
        {"Ends in hyphen-", "Ends in hyphen-"},  // '-' comes before '.'
        {"caf\xC3\xA9", "caf\xC3\xA9."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(UserMessageText(c.message), c.shown);
    }
}

TEST(CheckedArithmetic, RaisesIntegerOverflow) {
    // Adding 1 to kMax - 1 and subtracting 1 from kMin + 1 land exactly on the limits and must
    // return them. One step further must throw Error with the message "Integer overflow".
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(CheckedAdd(kMax - 1, 1), kMax);
    EXPECT_EQ(CheckedSub(kMin + 1, 1), kMin);
    try {
        CheckedAdd(kMax, 1);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Integer overflow");
    }
    EXPECT_THROW(CheckedSub(kMin, 1), Error);
}

TEST(TextCodec, ValidatesUtf8Strictly) {
    // Each invalid row breaks a different UTF-8 rule: an overlong form, a surrogate, a code point
    // past U+10FFFF, a sequence cut short at the end, a continuation byte with no lead byte, or a
    // Latin-1 byte that is not followed by continuation bytes.
    const struct {
        const char* name;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"ascii", "plain text, long enough for the fast path", true},
        {"two-byte", "caf\xC3\xA9", true},
        {"four-byte", "\xF0\x9F\x98\x80", true},
        {"overlong", "\xC0\x80", false},
        {"overlong three-byte", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"truncated", "abc\xE2\x82", false},
        {"lone continuation", "\x80", false},
        {"latin-1 byte", "caf\xE9", false},
        // Past runs of ASCII skipped eight bytes a step, and after one.
        {"latin-1 byte after sixteen ASCII", "sixteen ascii by\xE9", false},
        {"latin-1 byte after a run and UTF-8", "eight by\xC3\xA9tes and more\xE9", false},
        {"UTF-8 between runs", "eight by\xC3\xA9tes and more", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
    }
}

TEST(TextCodec, ConvertsWindows1252) {
    EXPECT_EQ(Windows1252ToUtf8("caf\xE9 \x80 \x81 \x9F \xFF"),
              "caf\xC3\xA9 \xE2\x82\xAC \xC2\x81 \xC5\xB8 \xC3\xBF");
    std::string scratch;
    // DecodeLine returns valid UTF-8 as it is and reads anything else as Windows-1252, so both
    // spellings of the word give the same UTF-8.
    EXPECT_EQ(DecodeLine("caf\xC3\xA9", scratch), "caf\xC3\xA9");
    EXPECT_EQ(DecodeLine("caf\xE9", scratch), "caf\xC3\xA9");
    // Code points are counted, not bytes: five bytes with one two-byte sequence count as 4.
    EXPECT_EQ(Utf8CodePointCount("caf\xC3\xA9"), 4u);
}

// Every split of the input gives the same UTF-8; what is left unpaired,
// anywhere, becomes U+FFFD and takes nothing else with it.
TEST(Utf16Decoder, ConvertsInAnySplit) {
    const struct {
        const char* name;
        std::string littleEndian;  // the BOM already taken off
        std::string utf8;
    } cases[] = {
        {"ASCII", std::string("a\0.\0c\0", 6), "a.c"},
        {"two and three bytes", std::string("\xFC\x00\xAC\x20", 4), "\xC3\xBC\xE2\x82\xAC"},
        {"surrogate pair", std::string("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80"},
        {"high surrogate, then a letter", std::string("\x3D\xD8x\0", 4), "\xEF\xBF\xBDx"},
        {"low surrogate alone", std::string("\x00\xDEx\0", 4), "\xEF\xBF\xBDx"},
        {"two high surrogates, then the pair's low", std::string("\x3D\xD8\x3D\xD8\x00\xDE", 6),
         "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"high surrogate at the end", std::string("x\0\x3D\xD8", 4), "x\xEF\xBF\xBD"},
        {"odd byte at the end", std::string("x\0y", 3), "x\xEF\xBF\xBD"},
        {"U+0000 kept", std::string("\0\0", 2), std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        for (const bool bigEndian : {false, true}) {
            std::string input = c.littleEndian;
            if (bigEndian) {
                // Only whole byte pairs are swapped, so the odd trailing byte in "odd byte at the
                // end" stays where it is.
                for (std::size_t i = 0; i + 1 < input.size(); i += 2)
                    std::swap(input[i], input[i + 1]);
            }
            // The cut runs from 0 to the input size inclusive. This covers an empty first or
            // second Feed and splits inside a code unit or between the two halves of a surrogate
            // pair.
            for (std::size_t cut = 0; cut <= input.size(); ++cut) {
                SCOPED_TRACE(std::string(c.name) + (bigEndian ? ", big-endian" : "") + ", cut at " +
                             std::to_string(cut));
                Utf16Decoder decoder(bigEndian);
                std::string out;
                decoder.Feed(std::string_view(input).substr(0, cut), out);
                decoder.Feed(std::string_view(input).substr(cut), out);
                // Finish is what turns a high surrogate or odd byte still held at the end into
                // U+FFFD. Without it, the two rows that end that way would lose their last
                // character.
                decoder.Finish(out);
                EXPECT_EQ(out, c.utf8);
            }
        }
    }
}

}  // namespace
}  // namespace corvantis
