// The reading model and search on the model the build derived
// (bin/reading.model) and Debian's wamerican list as the user's wordlist:
//   BM_OpenModel       reading and checking the file (target <= 100 ms)
//   BM_JoinUserWords   NameReader over the model and wamerican's 100k words
//   BM_ReadNames       names a second, one thread, of the kinds
//                      bench/cli-throughput generates
//   BM_Resident        the resident memory that the model and reader add,
//                      in MiB (target <= 64), as the counter "MiB"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dictionary/Wordlist.h"
#include "reading/NameReader.h"
#include "reading/ReadingModel.h"
#include "tests/support/Random.h"

namespace corvantis {
namespace {

const std::filesystem::path kModel =
    std::filesystem::path(CORVANTIS_BIN_DIR) / kReadingModelFileName;
const char* const kWordlist = "/usr/share/dict/american-english";

const TStringHashTrie& Wordlist() {
    static const WordlistLoadResult loaded = ReadWordlistFile(kWordlist);
    return *loaded.Dictionary;
}

// Words of wamerican run together, one to three, or junk of consonants and
// digits, or a word and junk, as bench/cli-throughput mixes them.
std::vector<std::string> Names(std::size_t count) {
    std::vector<std::string> words;
    std::ifstream in(kWordlist);
    for (std::string line; std::getline(in, line);) {
        if (line.size() >= 2 && line.size() <= 10 &&
            line.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos)
            words.push_back(line);
    }
    test::Random random(42);
    const auto word = [&] { return words[random.Below(static_cast<std::uint32_t>(words.size()))]; };
    const auto junk = [&] {
        std::string s;
        const int length = 4 + static_cast<int>(random.Below(10));
        for (int i = 0; i < length; ++i) s += "bcdfghjklmnpqrstvwxzq0123456789"[random.Below(31)];
        return s;
    };
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t r = random.Below(100);
        if (r < 25)
            names.push_back(word());
        else if (r < 50)
            names.push_back(word() + word());
        else if (r < 62)
            names.push_back(word() + word() + word());
        else if (r < 72)
            names.push_back(word() + "-" + word());
        else if (r < 77)
            names.push_back(word() + "-" + word() + "-" + word());
        else if (r < 92)
            names.push_back(junk());
        else
            names.push_back(word() + junk());
    }
    return names;
}

void BM_OpenModel(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ReadingModel::Open(kModel));
}
BENCHMARK(BM_OpenModel)->Unit(benchmark::kMillisecond);

void BM_JoinUserWords(benchmark::State& state) {
    const std::unique_ptr<ReadingModel> model = ReadingModel::Open(kModel);
    const TStringHashTrie* dictionaries[] = {&Wordlist(), nullptr, nullptr};
    for (auto _ : state) {
        const NameReader reader(*model, dictionaries);
        benchmark::DoNotOptimize(reader.UserWordCount());
    }
}
BENCHMARK(BM_JoinUserWords)->Unit(benchmark::kMillisecond);

void BM_ReadNames(benchmark::State& state) {
    const std::unique_ptr<ReadingModel> model = ReadingModel::Open(kModel);
    const TStringHashTrie* dictionaries[] = {&Wordlist(), nullptr, nullptr};
    const NameReader reader(*model, dictionaries);
    const std::vector<std::string> names = Names(100'000);
    std::string out;
    for (auto _ : state) {
        for (const std::string& name : names) {
            out.clear();
            reader.AppendReading(name, out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_ReadNames)->Unit(benchmark::kMillisecond);

std::size_t ResidentBytes() {
    std::ifstream status("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    status >> pages >> resident;
    return resident * 4096;
}

void BM_Resident(benchmark::State& state) {
    Wordlist();
    const std::vector<std::string> names = Names(100'000);
    double mib = 0;
    for (auto _ : state) {
        const std::size_t before = ResidentBytes();
        const std::unique_ptr<ReadingModel> model = ReadingModel::Open(kModel);
        const TStringHashTrie* dictionaries[] = {&Wordlist(), nullptr, nullptr};
        const NameReader reader(*model, dictionaries);
        std::string out;
        for (const std::string& name : names) reader.AppendReading(name, out);
        mib = static_cast<double>(ResidentBytes() - before) / (1 << 20);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MiB"] = mib;
}
BENCHMARK(BM_Resident)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace corvantis

BENCHMARK_MAIN();
