// ZoneDomainExtractor on any bytes: fed whole or in pieces it gives the same
// lines, report and error, and every line is a plain domain, given once.
// Its path for plain record lines gives what the tokenizer alone gives.
//
// Input: four bytes seeding the pieces (now and then an overlong line, or
// an origin given from outside), then the zone.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "base/Ascii.h"
#include "base/Errors.h"
#include "fuzz/FuzzSupport.h"
#include "input/ZoneDomainExtractor.h"
#include "tests/support/Random.h"
#include "tests/support/ZoneExtraction.h"

namespace corvantis {
namespace {

using test::ZoneExtraction;

std::string Describe(const ZoneExtraction& e) {
    return test::Describe(e, [](std::string_view text) { return fuzz::Quoted(text); });
}

// Feeds zone in pieces of up to maxPiece bytes (empty ones too); maxPiece 0
// feeds it whole.
ZoneExtraction Extract(std::string_view zone, test::Random& random, std::uint32_t maxPiece,
                       std::string_view origin) {
    if (maxPiece == 0) return test::ExtractZone(zone, zone.size() + 1, origin);
    return test::ExtractZone(
        zone, [&] { return random.Below(maxPiece + 1); }, origin);
}

// Each line a plain domain, no wildcard, each name once (in any case), and
// those without a dot are the root zone's.
void CheckLines(const ZoneExtraction& e) {
    FUZZ_CHECK(e.Out.empty() || e.Out.back() == '\n', Describe(e));
    std::set<std::string> seen;
    std::uint64_t withoutDot = 0;
    for (std::size_t start = 0; start < e.Out.size();) {
        const std::size_t lf = e.Out.find('\n', start);
        const std::string_view line = std::string_view(e.Out).substr(start, lf - start);
        FUZZ_CHECK(!line.empty() && line.back() != '.' && line.front() != '.' &&
                       line.find("..") == std::string_view::npos && line != "*" &&
                       !line.starts_with("*."),
                   "line " + fuzz::Quoted(line));
        for (const char c : line) {
            const auto b = static_cast<unsigned char>(c);
            FUZZ_CHECK(b > ' ' && b != 0x7F, "line " + fuzz::Quoted(line));
        }
        std::string lower(line);
        for (char& c : lower) c = AsciiToLower(c);
        FUZZ_CHECK(seen.insert(lower).second,
                   "twice: " + fuzz::Quoted(line) + " in " + Describe(e));
        if (line.find('.') == std::string_view::npos) ++withoutDot;
        start = lf + 1;
    }
    FUZZ_CHECK(withoutDot == e.Report.TopLevelDelegations, Describe(e));
}

}  // namespace
}  // namespace corvantis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvantis;
    fuzz::InputReader input(data, size);
    const std::uint32_t seed = input.Word32();
    std::string zone(input.Rest());
    test::Random random(seed);

    // Now and then a line of kMaxLineLength - 1, kMaxLineLength or one
    // byte more, made of one byte of the zone (a quote, a "(", a blank or a
    // letter): kept or skipped alike however it arrives, and never held
    // past the limit.
    const bool overlong = (seed & 0xFF) == 0xA5 && !zone.empty();
    if (overlong) {
        const std::size_t at = seed >> 8 & 0xFFFF;
        const std::size_t middle = at % (zone.size() + 1);
        const std::size_t length = ZoneDomainExtractor::kMaxLineLength - 1 + (seed >> 24) % 3;
        std::string line(length + 2, zone[at % zone.size()]);
        line.front() = '\n';
        line.back() = '\n';
        zone.insert(middle, line);
    }

    // Now and then an origin given from outside, as --origin gives it.
    constexpr std::string_view kOrigins[] = {"", "", "com", "."};
    const std::string_view origin = kOrigins[(seed >> 12) & 3];

    const ZoneExtraction whole = Extract(zone, random, 0, origin);
    CheckLines(whole);
    FUZZ_CHECK(whole.Error.empty() || whole.Error == ZoneDomainExtractor::kNoOriginMessage,
               Describe(whole));
    const ZoneExtraction tokenizerOnly = test::ExtractZone(
        zone, zone.size() + 1, origin, ZoneRepeats::kRememberedWhileSorted, false);
    FUZZ_CHECK(tokenizerOnly == whole, "plain lines read alike: " + Describe(whole) +
                                           "\ntokenizer: " + Describe(tokenizerOnly));
    // Byte by byte, then small pieces, then large ones: a line, an entry
    // or an escape cut anywhere. (A megabyte byte by byte would take long.)
    const std::uint32_t smallest = overlong ? 65536 : 1;
    for (const std::uint32_t maxPiece : {smallest, smallest + seed % 16, smallest + seed % 4096}) {
        const ZoneExtraction pieces = Extract(zone, random, maxPiece, origin);
        FUZZ_CHECK(pieces == whole, "in pieces of up to " + std::to_string(maxPiece) + ": " +
                                        Describe(pieces) + "\nwhole: " + Describe(whole));
    }
    return 0;
}
