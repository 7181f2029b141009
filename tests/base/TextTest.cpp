#include "base/Errors.h"
#include "base/TextCodec.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvantis {
namespace {

TEST(UserMessageText, AppendsPeriodAfterCharactersAboveIt) {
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
    EXPECT_EQ(DecodeLine("caf\xC3\xA9", scratch), "caf\xC3\xA9");
    EXPECT_EQ(DecodeLine("caf\xE9", scratch), "caf\xC3\xA9");
    EXPECT_EQ(Utf8CodePointCount("caf\xC3\xA9"), 4u);
}

}  // namespace
}  // namespace corvantis
