// Dictionary benchmarks over Debian's wamerican-huge list: lookups that hit
// and miss, loading the file, and the memory a loaded dictionary holds.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <random>
#include <string>
#include <vector>

#include "base/FileText.h"
#include "base/TextCodec.h"
#include "classify/DomainLines.h"
#include "dictionary/HashTrie.h"
#include "dictionary/Wordlist.h"

namespace {

constexpr const char* kHugeList = "/usr/share/dict/american-english-huge";

// The loaded dictionary, 100000 sampled lines of the same file as hits, and the same lines with
// "qx" appended as misses, index for index.
struct Corpus {
    corvantis::WordlistLoadResult loaded;
    std::vector<std::string> hits;
    std::vector<std::string> misses;
};

const Corpus& GetCorpus() {
    // A function-local static is built once, on the first call, so reading and sampling the file
    // stay outside every timed loop and all benchmarks share one copy.
    static const Corpus corpus = [] {
        Corpus c;
        c.loaded = corvantis::ReadWordlistFile(kHugeList);
        // The file is read twice: once by ReadWordlistFile into the dictionary under test, and
        // once as decoded text that is split into lines for sampling.
        const std::string text =
            corvantis::DecodeDomainListText(corvantis::ReadWholeFile(kHugeList));
        std::vector<std::string> words;
        // Splits at LF. A last line without LF is still taken, and text that ends in LF adds no
        // empty line after it.
        for (std::size_t pos = 0; pos < text.size();) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            words.emplace_back(text, pos, end - pos);
            pos = end + 1;
        }
        // A fixed seed, so every run probes the same words in the same order.
        std::mt19937 random(42);
        for (int i = 0; i < 100000; ++i) {
            std::string w = words[random() % words.size()];
            c.hits.push_back(w);
            // A miss is counted as found only if the list also holds the word with "qx" appended.
            c.misses.push_back(w + "qx");
        }
        return c;
    }();
    return corpus;
}

void BM_FindHit(benchmark::State& state) {
    const Corpus& c = GetCorpus();
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        found += c.loaded.Dictionary->Contains(c.hits[i]);
        // The 100000 probes are cycled, so any iteration count works.
        if (++i == c.hits.size()) i = 0;
    }
    // Summing the results and handing them to DoNotOptimize keeps the lookups from being dropped.
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindHit);

void BM_FindMiss(benchmark::State& state) {
    const Corpus& c = GetCorpus();
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        found += c.loaded.Dictionary->Contains(c.misses[i]);
        if (++i == c.misses.size()) i = 0;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindMiss);

void BM_LoadWordlist(benchmark::State& state) {
    std::int32_t count = 0;
    for (auto _ : state) {
        // A fresh slot each iteration. The dictionary built by the previous iteration is destroyed
        // when its slot goes out of scope, so freeing it is timed too.
        std::unique_ptr<corvantis::TStringHashTrie> slot;
        count = corvantis::LoadWordlist(slot, kHugeList);
        benchmark::DoNotOptimize(slot.get());
    }
    // The word count of the last load stands for every iteration.
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["words"] = count;
}
BENCHMARK(BM_LoadWordlist)->Unit(benchmark::kMillisecond);

// Bytes held by a loaded dictionary (nodes, entries, keys, the blocks the
// allocator maps for large requests, the allocator's own overhead and the
// dictionary's own mapping), per line of the file.
void BM_DictionaryMemory(benchmark::State& state) {
    double bytesPerWord = 0;
    for (auto _ : state) {
        // From glibc's mallinfo2: uordblks counts bytes in use from the heap, and hblkhd counts
        // bytes in blocks mapped separately for large requests.
        const auto before = mallinfo2().uordblks + mallinfo2().hblkhd;
        std::unique_ptr<corvantis::TStringHashTrie> slot;
        const std::int32_t count = corvantis::LoadWordlist(slot, kHugeList);
        // Taken while slot still holds the dictionary; MappedBytes adds the memory the dictionary
        // mapped itself, which mallinfo2 does not see.
        const auto after = mallinfo2().uordblks + mallinfo2().hblkhd + slot->MappedBytes();
        // Example: 35,000,000 bytes more for 350,000 lines gives 100 bytes per word.
        bytesPerWord = static_cast<double>(after - before) / count;
    }
    state.counters["bytes_per_word"] = bytesPerWord;
}
BENCHMARK(BM_DictionaryMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
