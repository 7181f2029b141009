// Reading DNS zones: the delegations of a synthetic TLD zone found by
// ZoneDomainExtractor, fed in the reader's 256 KiB blocks, in MB/s of zone
// text. Two layouts: fully qualified lower-case names as registries publish
// them, and relative upper-case names under $ORIGIN with blank owners. Then
// gzip decoding of the same zone, alone and with the extraction, and a line
// scan with memchr as the floor that any line-based reader pays.
//
// The zone: an SOA and $TTL, 400,000 distinct names sorted as registries
// sort them, with two NS records each, a DS record for every fourth name,
// A and AAAA glue for every fiftieth.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "input/DomainListReader.h"
#include "input/GzipDecoder.h"
#include "input/ZoneDomainExtractor.h"
#include "tests/support/GzipMember.h"
#include "tests/support/MemoryFile.h"
#include "tests/support/Random.h"

namespace {

using namespace corvantis;

constexpr int kNameCount = 400'000;
constexpr std::size_t kBlockSize = std::size_t{256} << 10;

using test::Random;

std::string RandomLabel(Random& random) {
    std::string label;
    const std::uint32_t length = 4 + random.Below(12);
    for (std::uint32_t i = 0; i < length; ++i) {
        label.push_back(static_cast<char>('a' + random.Below(26)));
    }
    return label;
}

// Registries publish their zones sorted by owner; the unsorted layout, the
// fully qualified one in random order, shows what a zone costs whose
// delegated names must all be remembered to count each once.
enum class Layout { kFullyQualified, kRelative, kUnsorted };

// kNameCount distinct names, sorted unless unsorted.
std::vector<std::string> Names(Random& random, bool sorted) {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    while (names.size() < static_cast<std::size_t>(kNameCount)) {
        std::string name = RandomLabel(random);
        if (seen.insert(name).second) names.push_back(std::move(name));
    }
    if (sorted) std::sort(names.begin(), names.end());
    return names;
}

std::string GenerateZone(Layout layout) {
    Random random(20240101);
    const bool relative = layout == Layout::kRelative;
    const std::vector<std::string> names = Names(random, layout != Layout::kUnsorted);
    std::string zone = relative ? "$ORIGIN COM.\n$TTL 900\n@" : "$TTL 900\ncom.";
    zone +=
        "\t900\tin\tsoa\ta.gtld-servers.net. nstld.verisign-grs.com. ( 1700000000 1800 900 "
        "604800 86400 )\n";
    const char* const providers[] = {"ns1.registrar-servers.com.", "ns2.registrar-servers.com.",
                                     "dns1.p01.nsone.net.", "dns2.p01.nsone.net."};
    zone.reserve(static_cast<std::size_t>(kNameCount) * 110);
    for (int i = 0; i < kNameCount; ++i) {
        std::string name = names[static_cast<std::size_t>(i)];
        const std::string provider = providers[random.Below(2) * 2];
        const std::string provider2 = providers[random.Below(2) * 2 + 1];
        if (relative) {
            for (char& c : name) c = static_cast<char>(c - 32);
            zone += name + " NS " + provider + "\n";
            zone += " NS " + provider2 + "\n";
            if (i % 4 == 0) zone += " DS 12345 8 2 49FD46E6C4B45C55D4AC69CBD3CD34AC1AFE51DE\n";
            if (i % 50 == 0) {
                zone += "NS1." + name + " A 192.0.2." + std::to_string(i % 250) + "\n";
                zone += " AAAA 2001:db8::" + std::to_string(i % 1000) + "\n";
            }
        } else {
            const std::string owner = name + ".com.";
            zone += owner + "\t172800\tin\tns\t" + provider + "\n";
            zone += owner + "\t172800\tin\tns\t" + provider2 + "\n";
            if (i % 4 == 0) {
                zone += owner +
                        "\t86400\tin\tds\t12345 8 2 "
                        "49FD46E6C4B45C55D4AC69CBD3CD34AC1AFE51DE\n";
            }
            if (i % 50 == 0) {
                zone +=
                    "ns1." + owner + "\t172800\tin\ta\t192.0.2." + std::to_string(i % 250) + "\n";
                zone += "ns1." + owner +
                        "\t172800\tin\taaaa\t2001:db8::" + std::to_string(i % 1000) + "\n";
            }
        }
    }
    return zone;
}

// Each layout generated once, when first asked for.
const std::string& Zone(Layout layout) {
    if (layout == Layout::kRelative) {
        static const std::string relativeNames = GenerateZone(Layout::kRelative);
        return relativeNames;
    }
    if (layout == Layout::kUnsorted) {
        static const std::string unsorted = GenerateZone(Layout::kUnsorted);
        return unsorted;
    }
    static const std::string fullyQualified = GenerateZone(Layout::kFullyQualified);
    return fullyQualified;
}

const std::string& GzippedZone() {
    static const std::string gzipped = test::GzipMember(Zone(Layout::kFullyQualified));
    return gzipped;
}

void BM_ExtractDelegations(benchmark::State& state) {
    const auto layout = static_cast<Layout>(state.range(0));
    const std::string& zone = Zone(layout);
    std::string out;
    std::size_t lines = 0;
    for (auto _ : state) {
        ZoneDomainExtractor extractor;
        lines = 0;
        for (std::size_t at = 0; at < zone.size(); at += kBlockSize) {
            out.clear();
            extractor.Feed(std::string_view(zone).substr(at, kBlockSize), out);
            lines += out.size();
        }
        extractor.Finish(out);
        benchmark::DoNotOptimize(lines);
    }
    state.SetLabel(layout == Layout::kRelative   ? "relative names"
                   : layout == Layout::kUnsorted ? "fully qualified names, unsorted"
                                                 : "fully qualified names");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * zone.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kNameCount);
}
BENCHMARK(BM_ExtractDelegations)
    ->Arg(static_cast<int>(Layout::kFullyQualified))
    ->Arg(static_cast<int>(Layout::kRelative))
    ->Arg(static_cast<int>(Layout::kUnsorted))
    ->Unit(benchmark::kMillisecond);

// Bytes per second count the uncompressed zone; with extract set, the
// delegations are found as the text comes out, on the same thread.
void BM_GunzipZone(benchmark::State& state) {
    const auto inflater = static_cast<GzipDecoder::Inflater>(state.range(0));
    const bool extract = state.range(1) != 0;
    if (!GzipDecoder::IsAvailable(inflater)) {
        state.SkipWithError("ISA-L is not in this build");
        return;
    }
    const std::string& gzipped = GzippedZone();
    std::string text;
    std::string out;
    for (auto _ : state) {
        GzipDecoder decoder(GzipDecoder::kDefaultOutputLimit, inflater);
        ZoneDomainExtractor extractor;
        const auto consume = [&] {
            if (extract) extractor.Feed(text, out);
            benchmark::DoNotOptimize(text.data());
            text.clear();
            out.clear();
        };
        for (std::size_t at = 0; at < gzipped.size(); at += kBlockSize) {
            decoder.Feed(std::string_view(gzipped).substr(at, kBlockSize), text);
            consume();
            while (decoder.HasPending()) {
                decoder.Feed({}, text);
                consume();
            }
        }
        decoder.Finish(text);
        consume();
        if (extract) extractor.Finish(out);
    }
    state.SetLabel(std::string(inflater == GzipDecoder::Inflater::kIsal ? "ISA-L" : "zlib") +
                   (extract ? ", gunzip and extract" : ", gunzip only"));
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * Zone(Layout::kFullyQualified).size()));
}
BENCHMARK(BM_GunzipZone)
    ->ArgsProduct({{static_cast<int>(GzipDecoder::Inflater::kZlib),
                    static_cast<int>(GzipDecoder::Inflater::kIsal)},
                   {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The batch tool's reader of `--zone` on a .gz: inflating on its own
// thread, the delegations found on the reader's, in chunks of whole lines.
void BM_ReadGzippedZone(benchmark::State& state) {
    const test::MemoryFile file(GzippedZone());
    std::string chunk;
    for (auto _ : state) {
        DomainListReader reader(file.Rewound(), "zone", DomainListReader::kDefaultBlockSize,
                                InputFormat::Zone);
        std::size_t bytes = 0;
        while (reader.NextChunk(chunk)) bytes += chunk.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * Zone(Layout::kFullyQualified).size()));
}
BENCHMARK(BM_ReadGzippedZone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same reader when workers read the zone: past the zone's head the
// reading thread only cuts the text into chunks, so this is what that one
// thread costs; the workers' extraction is BM_ExtractDelegations spread
// over them.
void BM_CutGzippedZoneForWorkers(benchmark::State& state) {
    const test::MemoryFile file(GzippedZone());
    std::string chunk;
    for (auto _ : state) {
        DomainListReader reader(file.Rewound(), "zone", DomainListReader::kDefaultBlockSize,
                                InputFormat::Zone, {}, {.ForWorkers = true});
        std::size_t bytes = 0;
        while (reader.NextChunk(chunk)) {
            bytes += chunk.size();
            if (const auto note = reader.TakeChunkNote())
                bytes += static_cast<const ZoneChunkNote&>(*note).Text().size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * Zone(Layout::kFullyQualified).size()));
}
BENCHMARK(BM_CutGzippedZoneForWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LineScanFloor(benchmark::State& state) {
    const std::string& zone = Zone(Layout::kFullyQualified);
    for (auto _ : state) {
        std::size_t lines = 0;
        const char* p = zone.data();
        const char* const end = p + zone.size();
        while (const void* newline = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
            p = static_cast<const char*>(newline) + 1;
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * zone.size()));
}
BENCHMARK(BM_LineScanFloor)->Unit(benchmark::kMillisecond);

// The count of line ends that the reader makes of every chunk, so that a NUL
// can be named with its line: to be set against the floor above.
void BM_CountLineEnds(benchmark::State& state) {
    const std::string& zone = Zone(Layout::kFullyQualified);
    for (auto _ : state) {
        std::uint64_t lines = 0;
        for (std::size_t at = 0; at < zone.size(); at += kBlockSize)
            lines += CountLineEnds(std::string_view(zone).substr(at, kBlockSize));
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * zone.size()));
}
BENCHMARK(BM_CountLineEnds)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
