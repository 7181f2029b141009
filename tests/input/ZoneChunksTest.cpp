// A zone read in chunks by workers gives what reading it in order gives,
// whatever its text, however it is cut and in whatever order the workers
// finish; and a registry's zone is in fact read by the workers.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "input/ZoneChunks.h"
#include "tests/support/Random.h"
#include "tests/support/ZoneChunkReading.h"
#include "tests/support/ZoneExtraction.h"

namespace corvantis::test {
namespace {

constexpr std::size_t kRemembered = 4;

std::string Name(std::size_t i) {
    char text[16];
    std::snprintf(text, sizeof text, "n%05zu", i);
    return text;
}

// A registry's zone: its head, then per name two NS records and now and
// then a DS record and glue under it, sorted by owner.
std::string RegistryZone(std::size_t from, std::size_t to) {
    std::string zone;
    for (std::size_t i = from; i < to; ++i) {
        zone += Name(i) + " 172800 IN NS ns1." + Name(i) + ".com.\n";
        zone += Name(i) + " 172800 IN NS ns2.example.net.\n";
        if (i % 3 == 0) zone += Name(i) + " 86400 IN DS 2371 13 2 C9A7B1\n";
        if (i % 5 == 0) zone += "ns1." + Name(i) + " 172800 IN A 192.0.2.1\n";
    }
    return zone;
}

const std::string kHead =
    "$ORIGIN com.\n$TTL 86400\n@ IN SOA a.gtld. nstld. 1 1800 900 604800 86400\n@ NS a.gtld.\n";

std::string Describe(const ZoneExtraction& e) {
    return test::Describe(e, [](std::string_view text) { return "'" + std::string(text) + "'"; });
}

// Every way of reading zone in chunks against reading it whole, in order,
// with the sorted names forgotten soon and never; the number of chunks that
// settled at each chunk size, the smallest first (names forgotten soon).
std::vector<std::size_t> ExpectSameInAnyChunks(const std::string& zone,
                                               std::string_view origin = {}) {
    std::vector<std::size_t> settled;
    for (const std::size_t remembered : {kRemembered, std::size_t{100'000}}) {
        const ZoneExtraction expected = ExtractZone(
            zone, [&] { return zone.size() + 1; }, origin, remembered);
        for (const std::size_t chunkSize : {1, 8, 64, 512}) {
            for (const std::size_t pieceSize : {1, 5, 4096}) {
                for (int order = 0; order < 3; ++order) {
                    SCOPED_TRACE("chunks of " + std::to_string(chunkSize) + ", pieces of " +
                                 std::to_string(pieceSize) + ", order " + std::to_string(order) +
                                 ", " + std::to_string(remembered) + " names kept");
                    Random random(chunkSize * 31 + pieceSize);
                    ZoneChunkReading how{pieceSize, chunkSize, remembered, origin, {}, {}};
                    if (order == 1) how.Order = [](std::size_t waiting) { return waiting - 1; };
                    if (order == 2)
                        how.Order = [&](std::size_t waiting) {
                            return random.Below(static_cast<std::uint32_t>(waiting));
                        };
                    const ChunkedZoneExtraction chunked = ExtractZoneInChunks(zone, how);
                    EXPECT_TRUE(chunked.Result == expected)
                        << "chunked:\n"
                        << Describe(chunked.Result) << "\nin order:\n"
                        << Describe(expected);
                    if (remembered == kRemembered && pieceSize == 5 && order == 2)
                        settled.push_back(chunked.Settled);
                }
            }
        }
    }
    return settled;
}

TEST(ZoneChunks, ARegistryZoneIsReadByTheWorkers) {
    const std::string zone = kHead + RegistryZone(0, 300) + "@ IN SOA a.gtld. nstld. 1 2 3 4 5\n";
    ExpectSameInAnyChunks(zone);
    // Every chunk settles from any piece size, once a chunk may hold more
    // than the records of one owner (16 times its least size).
    for (const std::size_t chunkSize : {16, 64, 4096}) {
        for (const std::size_t pieceSize : {3, 1000}) {
            SCOPED_TRACE(std::to_string(chunkSize) + " " + std::to_string(pieceSize));
            const ChunkedZoneExtraction chunked =
                ExtractZoneInChunks(zone, {pieceSize, chunkSize, kRemembered, {}, {}, {}});
            EXPECT_GT(chunked.Chunks, chunkSize < 4096 ? 20u : 1u);
            EXPECT_EQ(chunked.Settled, chunked.Chunks);
        }
    }
    // Without cutting, no chunk.
    PiecesSource text(zone, 100);
    auto file = std::make_shared<ZoneFile>("zone", "", kRemembered);
    ZoneStream stream(text, file, false, 64);
    std::string names;
    while (stream.Read(names)) {
    }
    bool namesAgain = false;
    EXPECT_EQ(stream.NextChunk(namesAgain), nullptr);
    EXPECT_EQ(names, ExtractZone(zone, 100, {}, kRemembered).Out);
}

TEST(ZoneChunks, AnyZoneGivesTheOneThreadResult) {
    const std::string sorted = kHead + RegistryZone(0, 40);
    const struct {
        const char* what;
        std::string zone;
    } cases[] = {
        {"an owner's records and its names written in another case",
         sorted + "n00040 NS a.\nN00040 NS b.\nn00040. DS 1 2 3 AB\nn00040.com. NS c.\n" +
             RegistryZone(41, 60)},
        {"an owner group begun by a malformed record, its name then written in another case",
         sorted +
             "n00040 NS a. b.\nN00040 NS a.\nn00041 NS\nN00041.com. NS a.\n"
             "n00042 NS x y\nn\\0480042 NS a.\nn00043 NS a.\n" +
             RegistryZone(44, 60)},
        {"an owner group continued, in another case, where a chunk may begin",
         kHead + RegistryZone(0, 6) + "n00041 NS\nN00041.com. NS a.\nn00043 NS a.\n"},
        {"records of the owner before, written with a blank",
         sorted + "n00040 NS a.\n NS b.\n\tDS 1 2 3 AB\n  NS c.\n" + RegistryZone(41, 50) +
             "   NS d.\n"},
        {"entries over several lines, one left open",
         sorted + "n00040 NS (\n a. )\nn00041 ( NS\n\n b. ) ; c\nn00042 TXT ( \"x\"\n" +
             RegistryZone(43, 60) + "n00060 NS (\n"},
        {"the origin changes and changes back", sorted + "$ORIGIN net.\n" + RegistryZone(40, 50) +
                                                    "$ORIGIN com.\n" + RegistryZone(50, 90)},
        {"another zone's SOA, then this zone's again",
         sorted + "net. SOA a. b. 1 2 3 4 5\n" + RegistryZone(40, 50) +
             "com. SOA a. b. 1 2 3 4 5\n" + RegistryZone(50, 70)},
        {"names out of order once many are forgotten",
         sorted + "n00002 NS a.\nm NS a.\nn00039 NS a.\nm NS b.\n" + RegistryZone(41, 60) +
             "n00005 NS a.\n"},
        {"out of order as DNS sorts but not as text, then neither",
         sorted + "a.n00040 NS x.\nn00041 NS x.\nb-c NS x.\nb NS x.\n" + RegistryZone(42, 50)},
        {"malformed lines, comments, blank lines, CR LF, NUL bytes",
         sorted +
             "; comment\n\nn00040 NS\nn00041 NS a. b.\r\nn00042 NS a.\r\n\"q\" NS a.\n"
             "n000\0"
             "43 NS a.\n$INCLUDE x\n)\n" +
             RegistryZone(44, 60)},
        {"wildcards, escapes and names that are no names",
         sorted + "* NS a.\n\\*x NS a.\nn\\0970041 NS a.\na\\.b NS a.\n..x NS a.\n" +
             RegistryZone(42, 60)},
        {"one owner's records for far more than a chunk",
         sorted + "n00040 NS a.\n" +
             [] {
                 std::string many;
                 for (int i = 0; i < 300; ++i) many += " TXT \"" + std::to_string(i) + "\"\n";
                 return many;
             }() +
             RegistryZone(41, 50)},
        {"a last line without its end", sorted + "n00040 NS a.\nn00041 NS"},
        {"a line past the length limit", sorted + "n00040 NS a.\nn00041 TXT " +
                                             std::string(ZoneDomainExtractor::kMaxLineLength, 'x') +
                                             "\nn00042 NS a.\n" + RegistryZone(43, 50)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSameInAnyChunks(c.zone);
    }
}

TEST(ZoneChunks, ChunksAreReadByTheWorkersAgainOnceTheOriginHasMoved) {
    const std::string zone =
        kHead + RegistryZone(0, 100) + "$ORIGIN net.\n" + RegistryZone(100, 400);
    const std::vector<std::size_t> settled = ExpectSameInAnyChunks(zone);
    const ChunkedZoneExtraction chunked =
        ExtractZoneInChunks(zone, {5, 64, kRemembered, {}, {}, {}});
    // A few chunks after the change are read in order, then the workers'
    // guess starts from the new origin.
    EXPECT_GT(chunked.Settled, chunked.Chunks * 3 / 4);
    EXPECT_LT(chunked.Settled, chunked.Chunks);
}

// Once the names go out of order no chunk can be kept as a worker read it:
// the reader takes the zone back when the chunks in flight are settled, and
// reads the rest in order, with the one-thread result.
TEST(ZoneChunks, AZoneOutOfOrderGoesBackToTheReader) {
    const std::string zone = kHead + RegistryZone(0, 100) + "n00002 NS a.\nm NS a.\n" +
                             RegistryZone(101, 400) + "n00005 NS x.\n";
    const std::string failing = kHead + RegistryZone(0, 100) + "m NS a.\n" + RegistryZone(101, 400);
    for (const std::size_t window : {1, 3, 18}) {
        for (const std::size_t chunkSize : {16, 64, 4096}) {
            for (const std::size_t pieceSize : {5, 1000}) {
                SCOPED_TRACE("window " + std::to_string(window) + ", chunks of " +
                             std::to_string(chunkSize) + ", pieces of " +
                             std::to_string(pieceSize));
                const ZoneChunkReading how{pieceSize, chunkSize, kRemembered, {}, {}, {}};
                const ChunkedZoneExtraction chunked = ExtractZoneOnThreads(zone, how, window);
                const ZoneExtraction expected = ExtractZone(zone, zone.size() + 1, {}, kRemembered);
                EXPECT_TRUE(chunked.Result == expected)
                    << "chunked:\n"
                    << Describe(chunked.Result) << "\nin order:\n"
                    << Describe(expected);
                EXPECT_GT(chunked.Chunks, 0u);
                if (chunkSize < 4096) {
                    EXPECT_TRUE(chunked.NamesAfterChunks);
                }

                // And a read failing after it has gone back.
                ZoneChunkReading failingHow = how;
                failingHow.FailAt = failing.size() - 100;
                const ChunkedZoneExtraction failed =
                    ExtractZoneOnThreads(failing, failingHow, window);
                const ZoneExtraction inOrder = ReadZoneInOrder(failing, failingHow);
                EXPECT_TRUE(failed.Result == inOrder) << "chunked:\n"
                                                      << Describe(failed.Result) << "\nin order:\n"
                                                      << Describe(inOrder);
            }
        }
    }
    // The registry zone, on threads, settles every chunk and never goes back.
    const std::string registry = kHead + RegistryZone(0, 300);
    const ChunkedZoneExtraction chunked =
        ExtractZoneOnThreads(registry, {5, 64, kRemembered, {}, {}, {}}, 4);
    EXPECT_TRUE(chunked.Result == ExtractZone(registry, registry.size() + 1, {}, kRemembered));
    EXPECT_EQ(chunked.Settled, chunked.Chunks);
    EXPECT_FALSE(chunked.NamesAfterChunks);
}

// A zone of fewer names than are kept while sorted keeps them all, in
// blocks filled name by name in order and taken over whole from the chunks
// that settle: once the order breaks, names from every block and from every
// chunk's count once.
TEST(ZoneChunks, NamesKeptInManyBlocksCountOnceWhenTheOrderBreaks) {
    // Some 12 bytes of wire form a name: a few blocks' worth of them.
    const std::size_t count = 4 * ZoneRepeats::kNameBlock / 12;
    const std::size_t remembered = ZoneRepeats::kRememberedWhileSorted;
    std::string zone = kHead + RegistryZone(0, count);
    std::string expected;
    for (std::size_t i = 0; i < count; ++i) expected += Name(i) + ".com\n";
    for (const std::size_t i : {std::size_t{0}, count / 4, count / 2, count - 1})
        zone += Name(i) + " NS again.\n";
    zone += "m NS x.\n" + Name(count / 3) + " NS again.\n";
    expected += "m.com\n";
    EXPECT_TRUE(ExtractZone(zone, zone.size() + 1, {}, remembered).Out == expected);
    for (const std::size_t chunkSize : {std::size_t{4096}, std::size_t{1} << 16}) {
        SCOPED_TRACE("chunks of " + std::to_string(chunkSize));
        const ChunkedZoneExtraction chunked =
            ExtractZoneInChunks(zone, {4096, chunkSize, remembered, {}, {}, {}});
        EXPECT_TRUE(chunked.Result.Out == expected);
        EXPECT_GT(chunked.Settled, 10u);
    }
}

// A read that fails (damaged compressed data) ends the zone with the names
// that reading it in order gives up to there, then the failure.
TEST(ZoneChunks, WhatWasReadBeforeAFailureGoesOnAsInOrder) {
    const std::string zone = kHead + RegistryZone(0, 200);
    for (const std::size_t failAt : {std::size_t{300}, zone.size() / 3, zone.size() - 5}) {
        for (const std::size_t chunkSize : {16, 64, 4096}) {
            for (const std::size_t pieceSize : {5, 1000}) {
                SCOPED_TRACE("failing at " + std::to_string(failAt) + ", chunks of " +
                             std::to_string(chunkSize) + ", pieces of " +
                             std::to_string(pieceSize));
                const ZoneChunkReading how{pieceSize, chunkSize, kRemembered, {}, failAt, {}};
                const ZoneExtraction inOrder = ReadZoneInOrder(zone, how);
                ASSERT_EQ(inOrder.Error, "Invalid compressed data");

                const ChunkedZoneExtraction chunked = ExtractZoneInChunks(zone, how);
                EXPECT_TRUE(chunked.Result == inOrder)
                    << "chunked:\n"
                    << Describe(chunked.Result) << "\nin order:\n"
                    << Describe(inOrder);
            }
        }
    }
}

TEST(ZoneChunks, AnOriginGivenFromOutside) {
    ExpectSameInAnyChunks(RegistryZone(0, 60), "com");
    ExpectSameInAnyChunks("n00000 NS a.\n" + RegistryZone(1, 20));  // no origin: an error
}

}  // namespace
}  // namespace corvantis::test
