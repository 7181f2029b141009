// What the first bytes of a stream make of it, and when they are not yet
// enough: a text's first line must decide at its line end, or a list piped
// in line by line would wait.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "input/ContentSniffer.h"

namespace corvantis {
namespace {

using namespace std::string_literals;

// Each case gives SniffContent the bytes seen so far and whether the stream has ended; a nullopt
// verdict means those bytes cannot decide yet.
TEST(SniffContent, TellsFormatsByTheirSignatures) {
    struct Case {
        const char* name;
        std::string bytes;
        // True when no more bytes will come, which forces a verdict: "sky.co" waits without it and
        // is text with it.
        bool atEnd;
        std::optional<ContentKind> expected;  // nullopt: asks for more
    };
    // A name, then NUL padding up to byte 257 (8 + 249), where the tar magic must sit for the
    // bytes to be taken as tar.
    const std::string tarHeader = "list.txt"s + std::string(249, '\0') + "ustar\0"s;
    // A signature whose later bytes do not fit falls back to text once the sniffer can decide, as
    // with gzip method 7 at the end or PK followed by text.
    const Case cases[] = {
        {"a first line", "sky.com\n", false, ContentKind::kText},
        {"a first line not ended yet", "sky.co", false, std::nullopt},
        {"the same at the end", "sky.co", true, ContentKind::kText},
        {"empty", "", true, ContentKind::kText},
        {"gzip header", "\x1F\x8B\x08\x00rest"s, false, ContentKind::kGzip},
        {"gzip with name and header CRC", "\x1F\x8B\x08\x0A"s, false, ContentKind::kGzip},
        {"gzip magic, method 7", "\x1F\x8B\x07\x00"s, true, ContentKind::kText},
        // A NUL before any line end might be a tar's file name.
        {"gzip magic, method 7, more to come", "\x1F\x8B\x07\x00"s, false, std::nullopt},
        {"gzip magic, reserved flag", "\x1F\x8B\x08\x80x.com\n"s, false, ContentKind::kText},
        {"gzip magic alone, at the end", "\x1F\x8B"s, true, ContentKind::kText},
        {"gzip magic alone, more to come", "\x1F\x8B"s, false, std::nullopt},
        {"zip", "PK\x03\x04"s, false, ContentKind::kZip},
        {"empty zip", "PK\x05\x06"s, false, ContentKind::kZip},
        {"PK then text", "PKx.com\n"s, false, ContentKind::kText},
        {"xz",
         "\xFD"
         "7zXZ\x00"s,
         false, ContentKind::kXz},
        {"zstd", "\x28\xB5\x2F\xFD"s, false, ContentKind::kZstd},
        {"bzip2", "BZh91AY&SY"s, false, ContentKind::kBzip2},
        {"BZh9 then text", "BZh9.com\n"s, false, ContentKind::kText},
        {"lz4", "\x04\x22\x4D\x18"s, false, ContentKind::kLz4},
        {"tar", tarHeader, false, ContentKind::kTar},
        {"NUL-padded name, no tar magic", "list.txt"s + std::string(255, '\0'), false,
         ContentKind::kText},
        {"NUL-padded name, magic not yet read", "list.txt\0\0"s, false, std::nullopt},
        {"UTF-16 little-endian", "\xFF\xFEs\x00"s, false, ContentKind::kUtf16Le},
        {"UTF-16 big-endian", "\xFE\xFF\x00s"s, false, ContentKind::kUtf16Be},
        {"FF FE 00 may be UTF-32", "\xFF\xFE\x00"s, false, std::nullopt},
        {"FF FE alone at the end", "\xFF\xFE"s, true, ContentKind::kUtf16Le},
        {"UTF-32", "\xFF\xFE\x00\x00"s, false, ContentKind::kRefused},
        {"7-Zip", "7z\xBC\xAF\x27\x1C"s, false, ContentKind::kRefused},
        {"RAR", "Rar!\x1A\x07\x00"s, false, ContentKind::kRefused},
        {"compress", "\x1F\x9D\x90"s, false, ContentKind::kRefused},
        {"UTF-8 byte-order mark stays text", "\xEF\xBB\xBFsky.com\n"s, false, ContentKind::kText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ContentVerdict> verdict = SniffContent(c.bytes, c.atEnd);
        // Checked first so that *c.expected is dereferenced only when both sides hold a value.
        ASSERT_EQ(verdict.has_value(), c.expected.has_value());
        if (verdict) {
            EXPECT_EQ(verdict->kind, *c.expected);
        }
    }
    // A refused verdict also carries the message shown for it.
    EXPECT_EQ(SniffContent("7z\xBC\xAF\x27\x1C"s, false)->refusal, "7-Zip archives are not read");
}

TEST(SniffContent, DecidesWithinItsLength) {
    // Whatever the bytes, kSniffLength of them always decide.
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        // For each of the 256 byte values, a run of kSniffLength copies must yield a verdict with
        // atEnd false, so no input makes the caller wait past that length.
        EXPECT_TRUE(SniffContent(std::string(kSniffLength, static_cast<char>(b)), false));
    }
}

}  // namespace
}  // namespace corvantis
