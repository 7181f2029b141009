// GzipDecoder on any bytes (no crash, no Feed past its output limit, the one
// error message, zlib fed whole and ISA-L in pieces alike), and a round trip:
// the input compressed by zlib as one or two gzip members, maybe padded with
// zeros, decodes in any pieces to itself with either inflater.
//
// Input: a byte choosing the output limit, a byte of round-trip choices,
// four bytes seeding the pieces, then the data.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Errors.h"
#include "fuzz/FuzzSupport.h"
#include "input/GzipDecoder.h"
#include "tests/support/GzipMember.h"
#include "tests/support/Random.h"

namespace corvantis {
namespace {

enum Choice : std::uint8_t {
    kLevelMask = 15,  // zlib level = these bits % 10
    kTwoMembers = 16,
    kPadding = 32,
    kCorrupt = 64,
};

std::size_t OutputLimit(std::uint8_t b) {
    if (b % 4 == 0) return GzipDecoder::kDefaultOutputLimit;
    return 1 + b / 4;
}

struct Decoded {
    std::string out;       // with keepOutput only
    std::size_t size = 0;  // bytes decoded
    std::optional<std::string> error;
    bool capped = false;  // stopped by kMaxFeeds or kMaxOutput
};

// Bounds on decoding any bytes: a "zip bomb" among them, at an output limit
// of a few bytes, would otherwise take millions of Feed calls.
constexpr std::size_t kMaxFeeds = 20000;
constexpr std::size_t kMaxOutput = std::size_t{4} << 20;

// Decodes stream in pieces of up to maxPiece bytes (0: whole), draining as
// the header says a caller must, and checks every Feed against the limit.
// keepOutput false keeps only the size, and stops at the bounds above.
Decoded Decode(std::string_view stream, std::size_t limit, test::Random& random,
               std::uint32_t maxPiece, bool keepOutput, GzipDecoder::Inflater inflater) {
    GzipDecoder decoder(limit, inflater);
    Decoded result;
    std::string text;
    std::size_t total = 0;
    std::size_t feeds = 0;
    const auto feed = [&](std::string_view piece) {
        decoder.Feed(piece, text);
        FUZZ_CHECK(text.size() <= limit, "Feed gave " + std::to_string(text.size()) +
                                             " bytes, limit " + std::to_string(limit));
        total += text.size();
        if (keepOutput) result.out += text;
        text.clear();
        // The round trip's output is bounded by its input, so it runs to the end.
        result.capped = !keepOutput && (++feeds > kMaxFeeds || total > kMaxOutput);
    };
    try {
        std::size_t at = 0;
        do {
            const std::size_t piece = maxPiece == 0 ? stream.size() : random.Below(maxPiece + 1);
            feed(stream.substr(at, piece));
            while (decoder.HasPending() && !result.capped) feed({});
            at += piece;
        } while (at < stream.size() && !result.capped);
        if (!result.capped) {
            decoder.Finish(text);
            FUZZ_CHECK(text.empty(),
                       "Finish gave " + std::to_string(text.size()) + " bytes after draining");
        }
    } catch (const Error& e) {
        result.error = e.what();
        FUZZ_CHECK(*result.error == GzipDecoder::kInvalidDataMessage, fuzz::Quoted(*result.error));
    }
    result.size = total;
    return result;
}

}  // namespace
}  // namespace corvantis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvantis;
    fuzz::InputReader input(data, size);
    const std::size_t limit = OutputLimit(input.Byte());
    const std::uint8_t choices = input.Byte();
    const std::uint32_t seed = input.Word32();
    const std::string_view bytes = input.Rest();
    test::Random random(seed);

    // Any bytes: whatever comes out, it comes out alike for any pieces.
    const GzipDecoder::Inflater zlib = GzipDecoder::Inflater::kZlib;
    const GzipDecoder::Inflater fastest = GzipDecoder::Fastest();
    const Decoded whole = Decode(bytes, limit, random, 0, false, zlib);
    const Decoded pieces = Decode(bytes, limit, random, 1 + seed % 64, false, fastest);
    FUZZ_CHECK(
        whole.capped || pieces.capped ||
            (whole.error.has_value() == pieces.error.has_value() &&
             (whole.error || whole.size == pieces.size)),
        "whole " + std::to_string(whole.size) + " bytes, in pieces " + std::to_string(pieces.size));

    // The round trip.
    const int level = (choices & kLevelMask) % 10;
    std::string stream;
    std::size_t cut = bytes.size();
    if ((choices & kTwoMembers) != 0) cut = seed % (bytes.size() + 1);
    stream = test::GzipMember(bytes.substr(0, cut), level);
    if ((choices & kTwoMembers) != 0) stream += test::GzipMember(bytes.substr(cut), level);
    if ((choices & kPadding) != 0) stream.append(1 + seed % 600, '\0');
    std::optional<std::size_t> corrupted;
    if ((choices & kCorrupt) != 0) {
        corrupted = seed % stream.size();
        stream[*corrupted] = static_cast<char>(stream[*corrupted] ^ (1 + (seed >> 16) % 255));
    }
    for (const std::uint32_t maxPiece : {0u, 1u, 1 + seed % 64}) {
        const Decoded decoded =
            Decode(stream, limit, random, maxPiece, true, maxPiece == 1 ? zlib : fastest);
        if (!corrupted) {
            FUZZ_CHECK(!decoded.error && decoded.out == bytes,
                       "round trip in pieces of up to " + std::to_string(maxPiece) + ": " +
                           (decoded.error ? *decoded.error : fuzz::Quoted(decoded.out)));
        } else {
            // A changed byte is caught (the header's time and flags bytes
            // aside, which change no content).
            FUZZ_CHECK(
                decoded.error || decoded.out == bytes,
                "byte " + std::to_string(*corrupted) + " changed: " + fuzz::Quoted(decoded.out));
        }
    }
    return 0;
}
