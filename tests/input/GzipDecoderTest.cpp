/*
 * Tests a streaming gzip decoder against streams built with zlib. The Decode helper feeds a stream
 * in fixed-size pieces, drains each Feed with empty feeds while HasPending reports held-back
 * output, and then calls Finish, checking that no single call goes past the output limit. Most
 * tests run once per inflater: zlib always, and ISA-L when it is available. They cover the
 * LooksGzipped header check, multi-member and zero-padded streams, extra fields, the per-call
 * output bound, corruption and truncation errors, output before damage, and whether the two
 * inflaters agree.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/Errors.h"
#include "input/GzipDecoder.h"
#include "tests/support/GzipMember.h"

namespace corvantis {
namespace {

using namespace std::string_view_literals;
using test::GzipHeader;
using test::GzipMember;

// Text that compresses, unlike random bytes, but not to nothing.
std::string SampleText(std::size_t lines) {
    std::string text;
    // A fixed seed makes the text the same for the same line count, which the truncation test
    // relies on when it calls SampleText(20) twice.
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < lines; ++i) {
        // A linear congruential step gives each line a different number, so the text compresses
        // but does not collapse to almost nothing.
        state = state * 1103515245u + 12345u;
        text += "name" + std::to_string(state >> 12) + ".com.\t172800\tin\tns\tns1.example.net.\n";
    }
    return text;
}

// Decodes stream fed in pieces of feedSize, draining each Feed's output and
// checking that no call goes past the output limit.
std::string Decode(std::string_view stream, std::size_t feedSize,
                   GzipDecoder::Inflater inflater = GzipDecoder::Fastest(),
                   std::size_t outputLimit = GzipDecoder::kDefaultOutputLimit) {
    GzipDecoder decoder(outputLimit, inflater);
    std::string result;
    std::string piece;
    // Each step advances by feedSize, and substr clamps at the end, so the last piece may be
    // shorter; an empty stream skips the loop and reaches only Finish.
    for (std::size_t at = 0; at < stream.size(); at += feedSize) {
        piece.clear();
        decoder.Feed(stream.substr(at, feedSize), piece);
        EXPECT_LE(piece.size(), outputLimit);
        result += piece;
        // Feed stops at outputLimit, so an empty feed asks for the kept-back output without adding
        // input. Without this loop the output would pile up until Finish.
        while (decoder.HasPending()) {
            piece.clear();
            decoder.Feed({}, piece);
            EXPECT_LE(piece.size(), outputLimit);
            result += piece;
        }
    }
    piece.clear();
    decoder.Finish(piece);
    return result + piece;
}

std::string DecodeWhole(std::string_view stream, GzipDecoder::Inflater inflater) {
    // A feed size past the stream's length hands the whole stream to one Feed.
    return Decode(stream, stream.size() + 1, inflater);
}

// The message of the Error that decoding throws, or "" when none is thrown.
std::string DecodeError(std::string_view stream, std::size_t feedSize,
                        GzipDecoder::Inflater inflater) {
    // Only Error is caught, so any other exception escapes and fails the test. The empty string
    // stands for a clean decode.
    try {
        Decode(stream, feedSize, inflater);
    } catch (const Error& error) {
        return error.what();
    }
    return {};
}

// The member with an extra field of `extra` in its header (FEXTRA).
std::string WithExtraField(std::string member, std::string_view extra) {
    // Byte 3 of a gzip header holds the flags, and 0x04 is FEXTRA.
    member[3] = static_cast<char>(member[3] | 0x04);
    // XLEN is two bytes, little-endian, with only the low byte set, so extra must be shorter than
    // 256 bytes.
    const char length[2] = {static_cast<char>(extra.size()), 0};
    // The fixed gzip header is 10 bytes, so the length and the field go in right after it, ahead
    // of the name and body.
    return member.substr(0, 10) + std::string(length, 2) + std::string(extra) + member.substr(10);
}

// A named member with one byte of its file name changed: only its header CRC
// can tell.
std::string ChangedName(std::string member) {
    // With no extra field, a named member's file name starts at offset 10. Flipping its low bit
    // keeps the body and trailer valid.
    member[10] = static_cast<char>(member[10] ^ 1);
    return member;
}

// Every behaviour holds for both inflaters.
class GzipDecoderTest : public testing::TestWithParam<GzipDecoder::Inflater> {};

std::vector<GzipDecoder::Inflater> Inflaters() {
    // zlib is always tested; ISA-L is added only when the build and machine offer it.
    std::vector<GzipDecoder::Inflater> inflaters{GzipDecoder::Inflater::kZlib};
    if (GzipDecoder::IsAvailable(GzipDecoder::Inflater::kIsal))
        inflaters.push_back(GzipDecoder::Inflater::kIsal);
    return inflaters;
}

INSTANTIATE_TEST_SUITE_P(Inflaters, GzipDecoderTest, testing::ValuesIn(Inflaters()),
                         [](const testing::TestParamInfo<GzipDecoder::Inflater>& param) {
                             // These names become the instance suffixes, e.g.
                             // Inflaters/GzipDecoderTest.DecodesMembersInAnySplit/zlib.
                             return param.param == GzipDecoder::Inflater::kZlib ? "zlib" : "isal";
                         });

TEST(GzipDecoder, LooksGzippedByTheWholeHeaderStart) {
    struct Case {
        const char* name;
        std::string_view bytes;
        bool expected;
    };
    const Case cases[] = {
        {"empty", ""sv, false},
        {"first magic byte only", "\x1f"sv, false},
        {"magic alone", "\x1f\x8b"sv, false},
        {"magic and method", "\x1f\x8b\x08"sv, false},
        {"magic, method and flags", "\x1f\x8b\x08\x00"sv, true},
        {"every defined flag", "\x1f\x8b\x08\x1f"sv, true},
        {"a reserved flag", "\x1f\x8b\x08\x20"sv, false},
        {"method 7", "\x1f\x8b\x07\x00"sv, false},
        {"swapped", "\x8b\x1f\x08\x00"sv, false},
        {"text", "example.com\n"sv, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the full four bytes count: magic, method 8 and flags with no reserved bit. For
        // example, flags 0x1f pass, but 0x20 fails.
        EXPECT_EQ(GzipDecoder::LooksGzipped(c.bytes), c.expected);
    }
}

TEST_P(GzipDecoderTest, DecodesMembersInAnySplit) {
    const std::string text = SampleText(300);
    // Output that outgrows the room a Feed makes for it: written straight
    // into the caller's string, then through the decoder's buffer.
    std::string repeated;
    while (repeated.size() < (std::size_t{2} << 20)) repeated += text.substr(0, 4000);
    struct Case {
        const char* name;
        std::string stream;
        std::string expected;
    };
    const Case cases[] = {
        {"empty member", GzipMember(""), ""},
        {"one member", GzipMember(text), text},
        {"named member", GzipMember(text, Z_DEFAULT_COMPRESSION, GzipHeader::kNamed), text},
        {"two members", GzipMember("first\n") + GzipMember("second\n"), "first\nsecond\n"},
        {"empty member between", GzipMember("a") + GzipMember("") + GzipMember("b"), "ab"},
        {"stored, not compressed", GzipMember(text, 0), text},
        {"zero padding after the last member", GzipMember(text) + std::string(512, '\0'), text},
        {"zero padding after two members", GzipMember("a") + GzipMember("b") + std::string(3, '\0'),
         "ab"},
        {"extra field", WithExtraField(GzipMember(text), "\x01\x02\x03"), text},
        {"empty extra field", WithExtraField(GzipMember(text), ""), text},
        {"highly compressible", GzipMember(repeated), repeated},
    };
    for (const Case& c : cases) {
        // Feeds of 1 and 7 bytes split headers, bodies and trailers across calls, while 4096 takes
        // several blocks at once.
        for (const std::size_t feedSize : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            SCOPED_TRACE(std::string(c.name) + ", feeds of " + std::to_string(feedSize));
            EXPECT_EQ(Decode(c.stream, feedSize, GetParam()), c.expected);
        }
        SCOPED_TRACE(std::string(c.name) + ", whole");
        EXPECT_EQ(DecodeWhole(c.stream, GetParam()), c.expected);
    }
}

TEST_P(GzipDecoderTest, BoundsOutputPerCallForHighlyCompressibleInput) {
    // 32 MiB of one repeated line deflate to some 32 KiB: one feed holds all
    // of it, so only the limit keeps that call from making 32 MiB.
    constexpr std::size_t kSize = std::size_t{32} << 20;
    const std::string line = "bomb.com.\t3600\tin\tns\tns.bomb.com.\n";
    std::string text;
    text.reserve(kSize);
    while (text.size() < kSize) text += line;
    const std::string stream = GzipMember(text);
    // Guards the premise that the whole compressed stream is small next to its 32 MiB output.
    ASSERT_LT(stream.size(), std::size_t{256} << 10);

    constexpr std::size_t kLimit = std::size_t{1} << 20;
    GzipDecoder decoder(kLimit, GetParam());
    std::string piece;
    std::size_t total = 0;
    std::size_t calls = 0;
    bool matches = true;
    const auto take = [&] {
        EXPECT_LE(piece.size(), kLimit);
        // Comparing in place at offset total checks both content and order without building a
        // second 32 MiB copy.
        matches = matches && text.compare(total, piece.size(), piece) == 0;
        total += piece.size();
        ++calls;
        piece.clear();
    };
    decoder.Feed(stream, piece);
    take();
    while (decoder.HasPending()) {
        decoder.Feed({}, piece);
        take();
    }
    decoder.Finish(piece);
    take();
    EXPECT_TRUE(matches);
    EXPECT_EQ(total, text.size());
    // Each call gives at most 1 MiB, so 32 MiB needs at least 32 MiB / 1 MiB = 32 calls.
    EXPECT_GE(calls, kSize / kLimit);
}

TEST_P(GzipDecoderTest, FinishDecodesInputThatTheLimitKeptBack) {
    // A caller that never drains still gets everything: nothing is dropped.
    const std::string text = SampleText(200);
    // A 16-byte limit lets the first Feed give exactly 16 bytes and keep the rest back.
    GzipDecoder decoder(16, GetParam());
    std::string out;
    decoder.Feed(GzipMember(text), out);
    EXPECT_EQ(out.size(), 16u);
    EXPECT_TRUE(decoder.HasPending());
    // Finish has to decode everything kept back, not just flush what is already inflated.
    decoder.Finish(out);
    EXPECT_EQ(out, text);
}

TEST_P(GzipDecoderTest, CorruptStreamsAreInvalid) {
    const std::string member = GzipMember(SampleText(50));
    const auto changed = [&](std::size_t at, char to) {
        std::string stream = member;
        stream[at] = to;
        return stream;
    };
    const auto flipped = [&](std::size_t at) {
        return changed(at, static_cast<char>(member[at] ^ 0x01));
    };
    struct Case {
        const char* name;
        std::string stream;
    };
    const Case cases[] = {
        {"bad magic", changed(1, 'x')},
        {"unknown method", changed(2, 7)},
        {"reserved flag set", changed(3, static_cast<char>(0x20))},
        {"body byte changed", flipped(member.size() / 2)},
        {"CRC changed", flipped(member.size() - 8)},
        {"length changed", flipped(member.size() - 4)},
        {"not gzip at all", "example.com\n"},
        {"garbage after the member", member + "x"},
        {"second member corrupt", member + changed(1, 'x')},
        {"garbage after zero padding", member + std::string("\0\0\x1f", 3)},
        {"zero padding before any member", std::string(4, '\0') + member},
        {"header CRC changed", ChangedName(GzipMember("a.com\n", 6, GzipHeader::kNamed))},
    };
    for (const Case& c : cases) {
        // Each stream fails both when fed byte by byte and when fed whole.
        for (const std::size_t feedSize : {std::size_t{1}, c.stream.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", feeds of " + std::to_string(feedSize));
            // Every kind of damage must give the same message, whichever inflater or feed size is
            // used.
            EXPECT_EQ(DecodeError(c.stream, feedSize, GetParam()), "Invalid compressed data");
        }
    }
}

// What decodes before the damage is handed on, fed whole as in single bytes,
// so that a reader's lines before the failure do not depend on its blocks.
TEST_P(GzipDecoderTest, OutputBeforeDamageIsTheSameForAnyFeed) {
    std::string member = GzipMember(SampleText(2000));
    // Flipping bit 0x40 three quarters into the body leaves a long valid prefix before the decoder
    // fails.
    member[member.size() * 3 / 4] = static_cast<char>(member[member.size() * 3 / 4] ^ 0x40);
    const auto decodedBeforeError = [&](std::size_t feedSize) {
        GzipDecoder decoder(GzipDecoder::kDefaultOutputLimit, GetParam());
        std::string out;
        try {
            for (std::size_t at = 0; at < member.size(); at += feedSize) {
                decoder.Feed(std::string_view(member).substr(at, feedSize), out);
                while (decoder.HasPending()) decoder.Feed({}, out);
            }
            decoder.Finish(out);
            ADD_FAILURE() << "no error";
        } catch (const Error&) {
        }
        return out;
    };
    // A nonempty result shows that output before the error is handed on, not thrown away.
    const std::string whole = decodedBeforeError(member.size());
    EXPECT_GT(whole.size(), 0u);
    EXPECT_EQ(whole, decodedBeforeError(1));
}

TEST_P(GzipDecoderTest, TruncatedStreamsAreInvalidAtEveryCut) {
    // A cut is valid only where a member ends; everywhere else, in headers,
    // bodies and trailers alike, the stream ends inside a member.
    const std::string first = GzipMember(SampleText(20), Z_DEFAULT_COMPRESSION, GzipHeader::kNamed);
    const std::string second = GzipMember("second\n");
    const std::string stream = first + second;
    // Every cut from 0 up to one byte short of the whole is tried. Cut 0 is an empty stream and
    // must fail too.
    for (std::size_t cut = 0; cut < stream.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::string prefix = stream.substr(0, cut);
        // Only the boundary between the two members ends cleanly, giving the first member's text.
        if (cut == first.size()) {
            EXPECT_EQ(DecodeWhole(prefix, GetParam()), SampleText(20));
        } else {
            // The feed size must be at least 1, since Decode steps by it.
            EXPECT_EQ(DecodeError(prefix, std::max<std::size_t>(cut, 1), GetParam()),
                      "Invalid compressed data");
        }
    }
}

// Both inflaters give the same bytes, and fail on the same streams, for
// streams whole, cut anywhere and with any byte changed, fed in any pieces.
TEST(GzipDecoder, InflatersAgreeOnEveryStream) {
    if (!GzipDecoder::IsAvailable(GzipDecoder::Inflater::kIsal)) GTEST_SKIP() << "no ISA-L";
    // A fixed seed makes all 400 rounds the same on every run.
    std::uint32_t state = 7;
    const auto next = [&](std::uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % below;
    };
    const auto run = [](std::string_view stream, std::size_t feed, GzipDecoder::Inflater inflater) {
        try {
            // The output limit grows with the feed and is never zero, so both small and large
            // limits are exercised.
            return Decode(stream, feed, inflater, 1 + feed * 3);
        } catch (const Error& error) {
            // Errors are compared by message, so both inflaters must fail with the same text.
            return std::string("error: ") + error.what();
        }
    };
    for (int round = 0; round < 400; ++round) {
        // Text of 0 to 399 lines is compressed at a level from 0 to 9, with a plain or named
        // header.
        const std::string text = SampleText(next(400));
        const auto header = next(2) == 0 ? GzipHeader::kPlain : GzipHeader::kNamed;
        std::string stream = GzipMember(text, static_cast<int>(next(10)), header);
        if (next(3) == 0)
            stream += GzipMember(text.substr(next(static_cast<std::uint32_t>(text.size() + 1))));
        // One round in four pads with 0 to 19 zero bytes.
        if (next(4) == 0) stream.append(next(20), '\0');
        switch (next(3)) {
            case 0:
                // The new size is below the old one, so the stream is always truncated, possibly
                // to nothing.
                stream.resize(next(static_cast<std::uint32_t>(stream.size())));
                break;
            case 1:
                // XOR with 1 to 255 is never zero, so the chosen byte always changes.
                stream[next(static_cast<std::uint32_t>(stream.size()))] ^=
                    static_cast<char>(1 + next(255));
                break;
            default:
                break;
        }
        // Feed sizes run from 1 to 5000 bytes.
        const std::size_t feed = 1 + next(5000);
        SCOPED_TRACE("round " + std::to_string(round) + ", feeds of " + std::to_string(feed));
        EXPECT_EQ(run(stream, feed, GzipDecoder::Inflater::kZlib),
                  run(stream, feed, GzipDecoder::Inflater::kIsal));
    }
}

}  // namespace
}  // namespace corvantis
