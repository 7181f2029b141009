// A whole classification run over 1,000,000 generated domain lines with the
// 350k-word dictionary of wamerican-huge, against a plain baseline that
// follows the same rules literally (std::unordered_set of the words, a
// substr for every candidate, each condition checked per candidate as
// written). Also the result sort: one sort key per line against a collator
// call per comparison or ICU keys and std::sort, and the keys of ASCII lines
// from the table against ICU. The summary after the runs prints the ratios.

#include <benchmark/benchmark.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/Ascii.h"
#include "base/FileText.h"
#include "base/TextCodec.h"
#include "classify/ClassificationResult.h"
#include "classify/Run.h"
#include "classify/Sorting.h"
#include "dictionary/Wordlist.h"
#include "tests/support/Random.h"
#include "tests/support/ReferenceRules.h"

namespace {

using namespace corvantis;

// The same file feeds both the dictionary under test and the baseline's set, so both sides
// classify with the same words.
const char* const kDictionaryFile = "/usr/share/dict/american-english-huge";
// Domain words come from the smaller list: its words are the common ones
// that real domain names are made of.
const char* const kCommonWordsFile = "/usr/share/dict/american-english";
// Also the item count that the throughput figures divide by.
constexpr int kDomainLineCount = 1'000'000;
// A cap on the result lines that the sort benchmarks take from one classification run.
constexpr std::size_t kSortLineCount = 200'000;

using test::Random;

// Decodes the file, then splits at LF. Empty lines in the middle are kept as empty strings; a
// final line without LF is kept, and a trailing LF adds no empty line.
std::vector<std::string> FileLines(const char* fileName) {
    const std::string text = DecodeDomainListText(ReadWholeFile(fileName));
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.emplace_back(text, start, end - start);
        start = end + 1;
    }
    return lines;
}

// Lower-case words of 2 to 9 bytes without apostrophes: what names are made of.
std::vector<std::string> DomainWords() {
    std::vector<std::string> words;
    for (const std::string& line : FileLines(kCommonWordsFile)) {
        if (line.size() < 2 || line.size() > 9) continue;
        // Bytes at 0x80 and above pass, so UTF-8 letters are kept. Length is counted in bytes, so
        // a 4-letter word with one 2-byte letter counts as 5.
        const bool usable = std::all_of(line.begin(), line.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80;
        });
        if (usable) words.push_back(line);
    }
    return words;
}

// Builds the list from draws of 0..99: under 22 one word, 22..46 two, 47..61 three, 62..71 two
// hyphenated, 72..76 three hyphenated, 77..91 random letters, 92..96 word and number, 97..98 digit
// and word, 99 a line that is not a domain.
std::string GenerateDomainList() {
    const std::vector<std::string> words = DomainWords();
    // "com" appears four times among nine entries, so about 4 in 9 names end in .com; "co.uk"
    // gives an extension of two labels.
    const char* const extensions[] = {"com", "com",   "com", "com", "net",
                                      "org", "co.uk", "io",  "de"};
    // Seed 42 gives the same list every run, so ResultsAgree and every benchmark see identical
    // input.
    Random random(42);
    const auto word = [&] { return words[random.Below(static_cast<std::uint32_t>(words.size()))]; };

    std::string text;
    text.reserve(static_cast<std::size_t>(kDomainLineCount) * 20);
    std::string name;
    for (int i = 0; i < kDomainLineCount; ++i) {
        name.clear();
        const std::uint32_t kind = random.Below(100);
        if (kind < 22) {
            name = word();
        } else if (kind < 47) {
            name = word() + word();
        } else if (kind < 62) {
            name = word() + word() + word();
        } else if (kind < 72) {
            name = word() + "-" + word();
        } else if (kind < 77) {
            name = word() + "-" + word() + "-" + word();
        } else if (kind < 92) {
            // Not made of words: random letters.
            const std::uint32_t length = 5 + random.Below(11);
            for (std::uint32_t c = 0; c < length; ++c)
                name += static_cast<char>('a' + random.Below(26));
        } else if (kind < 97) {
            name = word() + std::to_string(random.Below(1000));
        } else if (kind < 99) {
            name = std::to_string(random.Below(10)) + word();
        } else {
            text += "not a domain\n";
            continue;
        }
        // One name in five gets mixed case. Within it, each lower-case ASCII letter turns upper
        // with chance 1/3, because c - 32 maps 'a'..'z' to 'A'..'Z'.
        if (random.Below(5) == 0) {
            for (char& c : name) {
                if (random.Below(3) == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            }
        }
        // One line in ten gets leading white space, two spaces or a tab, chosen with equal odds.
        if (random.Below(10) == 0) text += random.Below(2) ? "  " : "\t";
        text += name;
        text += '.';
        text += extensions[random.Below(std::size(extensions))];
        if (random.Below(20) == 0) text += " ";
        // One line in twenty gets a trailing space (above), and one in four ends in CRLF instead
        // of LF.
        text += random.Below(4) == 0 ? "\r\n" : "\n";
    }
    return text;
}

// wordlist1 is the dictionary under test, empty fills the second and third dictionary slots, and
// baselineWords holds the same file ASCII-lower-cased for the baseline.
struct Data {
    std::unique_ptr<TStringHashTrie> wordlist1;
    TStringHashTrie empty;
    std::unordered_set<std::string> baselineWords;
    std::string domains;
    int lineCount = kDomainLineCount;
    std::vector<std::string> sortLines;
};

Data& TheData() {
    // Built on the first call and kept for the life of the process; both the timed runs and
    // ResultsAgree read it.
    static Data* data = [] {
        auto* d = new Data;
        d->wordlist1 = ReadWordlistFile(kDictionaryFile).Dictionary;
        for (std::string line : FileLines(kDictionaryFile)) {
            AsciiLowerInPlace(line);
            d->baselineWords.insert(std::move(line));
        }
        d->domains = GenerateDomainList();
        return d;
    }();
    return *data;
}

// ---------------------------------------------------------------------------
// The baseline: the rules exactly as written, with plain standard containers.

struct BaselineResult {
    // One vector of output lines per category, indexed by the category's integer value.
    std::array<std::vector<std::string>, kDomainCategoryCount> lines;
};

// Copies every line out of the text first, then applies the reference rules to each line with one
// std::unordered_set probe per candidate.
BaselineResult BaselineRun(const std::string& text, const ClassifierSettings& settings,
                           const std::unordered_set<std::string>& words) {
    std::vector<std::string> lines;
    ForEachDomainListLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    BaselineResult result;
    // The same set answers all three dictionary probes passed to ClassifyLine.
    const auto in = [&words](const std::string& word) { return words.count(word) != 0; };
    for (const std::string& line : lines) {
        // Lines without an outcome are dropped; the rest are appended to their category in input
        // order, which is what ResultsAgree compares against.
        if (const auto outcome = reference::ClassifyLine(line, settings, in, in, in)) {
            result.lines[static_cast<std::size_t>(outcome->outcome.category)].push_back(
                outcome->outputLine);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------

void BM_RunClassification(benchmark::State& state) {
    Data& data = TheData();
    ClassifierSettings settings;
    // Argument 0 or 1 gives the variants sort:0 and sort:1; the summary sets sort:0 against the
    // baseline, which never sorts.
    settings.SortOutput = state.range(0) != 0;
    // The one wordlist in the first slot and the shared empty trie in the other two.
    const Dictionaries dictionaries{*data.wordlist1, data.empty, data.empty};
    for (auto _ : state) {
        ClassificationResult result = RunClassification(data.domains, settings, dictionaries);
        benchmark::DoNotOptimize(result);
    }
    // Items are domain lines and bytes are list bytes, both per iteration.
    state.SetItemsProcessed(state.iterations() * data.lineCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.domains.size()));
}
BENCHMARK(BM_RunClassification)
    ->ArgName("sort")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_BaselineRun(benchmark::State& state) {
    Data& data = TheData();
    ClassifierSettings settings;
    settings.SortOutput = false;
    for (auto _ : state) {
        BaselineResult result = BaselineRun(data.domains, settings, data.baselineWords);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * data.lineCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.domains.size()));
}
BENCHMARK(BM_BaselineRun)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One name part of N letters that reads as no words, every maximum at its
// largest: the search must stay bounded by the dictionary's longest word,
// not grow with the square of N.
void BM_LongNamePart(benchmark::State& state) {
    Data& data = TheData();
    ClassifierSettings settings;
    // Every maximum set to the largest int32, so no length limit cuts the search short.
    settings.MaxWord1Length = settings.MaxWord2Length = settings.MaxWord3Length =
        std::numeric_limits<std::int32_t>::max();
    std::string name;
    // Picks 'b' when i is a multiple of 3 and 'a' otherwise, so N = 6 gives "baabaa".
    for (std::int64_t i = 0; i < state.range(0); ++i) name += "ab"[i % 3 == 0];
    const Dictionaries dictionaries{*data.wordlist1, data.empty, data.empty};
    for (auto _ : state) {
        DomainMatch match = ClassifyDomain(name, "com", name, settings, dictionaries);
        benchmark::DoNotOptimize(match);
    }
    // Throughput in name bytes: N per iteration.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LongNamePart)
    ->Arg(20'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Sorting ~200k result lines.

const std::vector<std::string>& SortInput() {
    Data& data = TheData();
    // Filled on the first call only and cached in Data for every later sort benchmark.
    if (data.sortLines.empty()) {
        ClassifierSettings settings;
        settings.SortOutput = false;
        const ClassificationResult result =
            RunClassification(data.domains, settings, {*data.wordlist1, data.empty, data.empty});
        // Takes categories in order until 200000 lines are collected; if the run keeps fewer
        // lines, all are taken.
        for (int c = 0; c < kDomainCategoryCount && data.sortLines.size() < kSortLineCount; ++c) {
            for (const std::string& line : result.Lines(static_cast<DomainCategory>(c))) {
                if (data.sortLines.size() == kSortLineCount) break;
                data.sortLines.push_back(line);
            }
        }
        // Interleave the categories as an unsorted page would be.
        Random random(7);
        // Fisher-Yates shuffle with its own fixed seed: each position i - 1, from the end down to
        // 1, swaps with a random index below i.
        for (std::size_t i = data.sortLines.size(); i > 1; --i) {
            std::swap(data.sortLines[i - 1],
                      data.sortLines[random.Below(static_cast<std::uint32_t>(i))]);
        }
    }
    return data.sortLines;
}

// The alternative to sort keys: the same order, asking the collator at
// every comparison (the stripped copies are made once per line).
void SortLinesByCollatorCalls(std::vector<std::string>& lines) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(CollationLocaleFromEnvironment().c_str(), &status);
    if (U_FAILURE(status)) throw std::runtime_error("ucol_open failed");
    // Secondary strength ignores case differences but keeps accents; non-ignorable handling makes
    // spaces and punctuation count as ordinary characters.
    ucol_setStrength(collator, UCOL_SECONDARY);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);

    std::vector<std::string> stripped;
    stripped.reserve(lines.size());
    for (const std::string& line : lines) {
        std::string s = line;
        // Hyphens and apostrophes are removed for the first comparison. Lines equal without them,
        // such as "a-b" and "ab", are then ordered by their full forms, and finally by bytes,
        // which makes the order total.
        std::erase_if(s, [](char c) { return c == '-' || c == '\''; });
        stripped.push_back(std::move(s));
    }
    const auto collate = [&](const std::string& a, const std::string& b) {
        UErrorCode error = U_ZERO_ERROR;
        return ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                static_cast<int32_t>(b.size()), &error);
    };
    // Indices are sorted rather than strings, so each comparison reads the stripped and full
    // copies by index and each string is moved exactly once at the end.
    std::vector<std::size_t> order(lines.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        UCollationResult r = collate(stripped[a], stripped[b]);
        if (r == UCOL_EQUAL) r = collate(lines[a], lines[b]);
        if (r == UCOL_EQUAL) return lines[a] < lines[b];
        return r == UCOL_LESS;
    });
    std::vector<std::string> sorted;
    sorted.reserve(lines.size());
    for (const std::size_t i : order) sorted.push_back(std::move(lines[i]));
    lines.swap(sorted);
    ucol_close(collator);
}

// The sort as it was before the ASCII table and the radix sort: every key
// through ICU, then std::sort.
void SortLinesByIcuKeys(std::vector<std::string>& lines) {
    SortKeyMaker keyMaker(CollationLocaleFromEnvironment(), SortKeyMaker::Path::IcuOnly);
    std::vector<std::uint8_t> keys;
    // offset and size mark one line's key inside the shared keys buffer; index names the line it
    // belongs to.
    struct Keyed {
        std::size_t offset;
        std::size_t size;
        std::size_t index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t offset = keys.size();
        // All keys are appended back to back into one buffer, and each Keyed records its slice of
        // it.
        keyMaker.AppendCompositeKey(lines[i], keys);
        keyed.push_back({offset, keys.size() - offset, i});
    }
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        // Compares keys over their common length, then puts the shorter key first, then orders by
        // line bytes. For example, keys 01 02 and 01 02 03 match over two bytes, so the first
        // sorts earlier.
        const int order =
            std::memcmp(keys.data() + a.offset, keys.data() + b.offset, std::min(a.size, b.size));
        if (order != 0) return order < 0;
        if (a.size != b.size) return a.size < b.size;
        return lines[a.index] < lines[b.index];
    });
    std::vector<std::string> sorted;
    sorted.reserve(lines.size());
    for (const Keyed& k : keyed) sorted.push_back(std::move(lines[k.index]));
    lines.swap(sorted);
}

// Templated on the sort function so one body times all three sorts on the same input.
template <void (*Sort)(std::vector<std::string>&)>
void BM_SortLines(benchmark::State& state) {
    const std::vector<std::string>& input = SortInput();
    for (auto _ : state) {
        // Copying the input is left out of the timing, and each iteration sorts a fresh unsorted
        // copy.
        state.PauseTiming();
        std::vector<std::string> lines = input;
        state.ResumeTiming();
        Sort(lines);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
BENCHMARK_TEMPLATE(BM_SortLines, corvantis::SortLines)
    ->Name("BM_SortLines/sort_keys")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SortLines, SortLinesByIcuKeys)
    ->Name("BM_SortLines/icu_keys_std_sort")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SortLines, SortLinesByCollatorCalls)
    ->Name("BM_SortLines/collator_calls")
    ->Unit(benchmark::kMillisecond);

// Composite keys of the same lines: ASCII ones from the table, against every
// line through ICU (UTF-16 and two ucol_getSortKey calls).
template <SortKeyMaker::Path path>
void BM_SortKeys(benchmark::State& state) {
    const std::vector<std::string>& input = SortInput();
    // The path chooses between the ASCII table where it applies and ICU for every line.
    SortKeyMaker keyMaker(CollationLocaleFromEnvironment(), path);
    std::size_t textSize = 0;
    std::int64_t asciiLines = 0;
    for (const std::string& line : input) {
        textSize += line.size();
        asciiLines += std::all_of(line.begin(), line.end(),
                                  [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }
    std::vector<std::uint8_t> keys;
    // clear() keeps this capacity, so after the first pass later iterations do not reallocate
    // unless the keys outgrow it.
    keys.reserve(2 * textSize + 8 * input.size());
    for (auto _ : state) {
        keys.clear();
        for (const std::string& line : input) keyMaker.AppendCompositeKey(line, keys);
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(textSize));
    // Integer division truncates: 179999 ASCII lines of 200000 print as 89%.
    state.SetLabel(std::string(keyMaker.UsesAsciiTable() ? "table on, " : "table off, ") +
                   std::to_string(100 * asciiLines / static_cast<std::int64_t>(input.size())) +
                   "% ASCII lines");
}
BENCHMARK_TEMPLATE(BM_SortKeys, SortKeyMaker::Path::Fastest)
    ->Name("BM_SortKeys/ascii_table")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SortKeys, SortKeyMaker::Path::IcuOnly)
    ->Name("BM_SortKeys/icu")
    ->Unit(benchmark::kMillisecond);

// The 16-byte key heads that directory mode makes for every line it keeps,
// on the worker that classified it.
void BM_KeyHeads(benchmark::State& state) {
    // Back to back, as a chunk's records hold them.
    std::string text;
    // Every line gets an LF, so the find below always succeeds and npos never reaches the
    // arithmetic.
    for (const std::string& line : SortInput()) text += line + '\n';
    std::vector<std::string_view> input;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        input.emplace_back(text.data() + at, end - at);
        at = end + 1;
    }
    SortKeyMaker keyMaker(CollationLocaleFromEnvironment());
    std::uint8_t head[SortKeyMaker::kKeyHeadSize];
    for (auto _ : state) {
        for (const std::string_view line : input) {
            keyMaker.KeyHead(line, head);
            benchmark::DoNotOptimize(head);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(BM_KeyHeads)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------

// Remembers each benchmark's time so the summary can set them side by side.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Only per-iteration runs are kept, not the aggregates; each time is per iteration in
            // the benchmark's own unit, and every pair the summary compares uses milliseconds on
            // both sides.
            if (run.run_type == Run::RT_Iteration)
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Names are matched by prefix, so options such as min_time may follow.
    void PrintRatio(const char* label, const std::string& slow, const std::string& fast) const {
        const double slowTime = TimeOf(slow);
        const double fastTime = TimeOf(fast);
        // A benchmark left out by a filter has no time, and its ratio line is skipped.
        if (slowTime <= 0 || fastTime <= 0) return;
        std::printf("%-42s %6.2fx  (%s / %s)\n", label, slowTime / fastTime, slow.c_str(),
                    fast.c_str());
    }

private:
    double TimeOf(const std::string& prefix) const {
        // lower_bound gives the first name not below the prefix, so "BM_BaselineRun" finds
        // "BM_BaselineRun/min_time:2.000". Where several names share a prefix, the smallest in
        // order is taken.
        const auto it = m_times.lower_bound(prefix);
        return it != m_times.end() && it->first.starts_with(prefix) ? it->second : 0;
    }

    std::map<std::string, double> m_times;
};

// Both runs must give the same pages, or the comparison means nothing.
bool ResultsAgree() {
    Data& data = TheData();
    ClassifierSettings settings;
    settings.SortOutput = false;
    const ClassificationResult ours =
        RunClassification(data.domains, settings, {*data.wordlist1, data.empty, data.empty});
    const BaselineResult baseline = BaselineRun(data.domains, settings, data.baselineWords);
    bool agree = true;
    for (int c = 0; c < kDomainCategoryCount; ++c) {
        const auto category = static_cast<DomainCategory>(c);
        std::printf("category %d: %zu lines\n", c, ours.Lines(category).size());
        // Vector equality requires the same lines in the same order.
        if (ours.Lines(category) != baseline.lines[static_cast<std::size_t>(c)]) {
            std::printf("  MISMATCH with the baseline (%zu lines)\n",
                        baseline.lines[static_cast<std::size_t>(c)].size());
            agree = false;
        }
    }
    return agree;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The check runs before any benchmark, so a mismatch exits with 1 before timing begins; it
    // also builds the shared Data up front.
    if (!ResultsAgree()) return 1;

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nSummary\n");
    // Each ratio is slow time over fast time, so a value above 1 means the second benchmark was
    // faster.
    reporter.PrintRatio("whole run, baseline / ours (no sort):", "BM_BaselineRun",
                        "BM_RunClassification/sort:0");
    reporter.PrintRatio("sort, collator calls / sort keys:", "BM_SortLines/collator_calls",
                        "BM_SortLines/sort_keys");
    reporter.PrintRatio("sort, ICU keys and std::sort / ours:", "BM_SortLines/icu_keys_std_sort",
                        "BM_SortLines/sort_keys");
    reporter.PrintRatio("sort keys, ICU / ASCII table:", "BM_SortKeys/icu",
                        "BM_SortKeys/ascii_table");
    benchmark::Shutdown();
    return 0;
}
