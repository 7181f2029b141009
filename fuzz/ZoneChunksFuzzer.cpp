// A zone read in chunks by workers, as the batch tool reads a long registry
// zone, against the same zone read in order: the same names, report and
// error for any bytes, pieces, chunk sizes and order of the workers. Read in
// order, plain record lines take the tokenizer too, as they do not in the
// chunks.
//
// Input: four bytes choosing the piece and chunk sizes, how many sorted
// names are kept before cutting may begin, an origin from outside, the
// workers' order, now and then a read that fails partway (against one
// thread reading the same pieces to the same failure), and whether the
// reader runs on a thread of its own ahead of the consumer, so that a zone
// can go back to it; then the zone.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "tests/support/Random.h"
#include "tests/support/ZoneChunkReading.h"
#include "tests/support/ZoneExtraction.h"

namespace corvantis {
namespace {

using test::ZoneExtraction;

std::string Describe(const ZoneExtraction& e) {
    return test::Describe(e, [](std::string_view text) { return fuzz::Quoted(text); });
}

}  // namespace
}  // namespace corvantis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvantis;
    fuzz::InputReader input(data, size);
    const std::uint32_t seed = input.Word32();
    const std::string zone(input.Rest());

    constexpr std::string_view kOrigins[] = {"", "", "com", "."};
    test::ZoneChunkReading how;
    how.PieceSize = 1 + (seed & 0xFF);
    how.ChunkSize = 1 + (seed >> 8 & 0x7F);
    how.RememberedWhileSorted = seed >> 15 & 7;
    how.Origin = kOrigins[seed >> 18 & 3];
    test::Random random(seed);
    if (seed >> 20 & 1) {
        how.Order = [&](std::size_t waiting) {
            return random.Below(static_cast<std::uint32_t>(waiting));
        };
    }

    if (seed >> 21 & 1) how.FailAt = (seed >> 22) * 97 % (zone.size() + 1);
    const ZoneExtraction inOrder = how.FailAt ? test::ReadZoneInOrder(zone, how)
                                              : test::ExtractZone(zone, zone.size() + 1, how.Origin,
                                                                  how.RememberedWhileSorted, false);
    const test::ChunkedZoneExtraction chunked =
        seed >> 31 ? test::ExtractZoneOnThreads(zone, how, 1 + (seed >> 28 & 3))
                   : test::ExtractZoneInChunks(zone, how);
    FUZZ_CHECK(chunked.Result == inOrder, "in chunks of " + std::to_string(how.ChunkSize) +
                                              ", pieces of " + std::to_string(how.PieceSize) +
                                              ": " + Describe(chunked.Result) +
                                              "\nin order: " + Describe(inOrder));
    return 0;
}
