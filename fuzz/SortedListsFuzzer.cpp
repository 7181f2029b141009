// SortedLists against a plain sort: for any budget (tiny ones spill every
// chunk and merge in several passes), one to three threads, any chunking and
// with or without a words column, the six files hold each list's lines
// ordered by (the whole composite key of the text before the words mark,
// the line's bytes), the mark written as a tab, and nothing else is left in
// the folder.
//
// Input: a budget byte, a byte of choices, a byte of lines per chunk, four
// bytes seeding each line's list, then the lines (split at LF; CR and NUL
// dropped). Each line is either its bytes, read as the core reads a line
// (valid UTF-8 after DecodeLine), or its bytes mapped through a small
// alphabet of pieces that collation treats alike or that tie on the key's
// first sixteen bytes. With the words column on, a line's first '|' is the
// mark. The "large" choice grows the lines to more than the 32768 at which
// the sort, the writes and the merge split over threads.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileText.h"
#include "base/TextCodec.h"
#include "classify/Sorting.h"
#include "fuzz/FuzzSupport.h"
#include "output/ListFiles.h"
#include "output/PhaseProgress.h"
#include "output/SortedLists.h"
#include "tests/support/Random.h"
#include "tests/support/TempFolder.h"

namespace corvantis {
namespace {

namespace fs = std::filesystem;

enum Choice : std::uint8_t {
    kThreadsMask = 3,  // threads = 1 + these bits % 3
    kWordsColumn = 4,
    kAlphabet = 8,
    kLarge = 16,
};

// Tiny budgets spill before every chunk, and let a merge take only two
// spill files at a time; middling ones spill now and then; the largest never.
std::uint64_t Budget(std::uint8_t b) {
    if (b < 0x80) return 1 + std::uint64_t{b} * 97;
    if (b < 0xF0) return static_cast<std::uint64_t>(b - 0x80) << 16;
    return std::uint64_t{1} << 30;
}

// Pieces that collate alike but for case, accents, hyphens and apostrophes,
// a long one that makes lines tie on their heads, a combining accent, a
// ligature, and "|" for the words mark.
constexpr std::string_view kPieces[] = {
    "a",
    "A",
    "b",
    "-",
    "'",
    "\xC3\xA9",
    "E",
    "e",
    "go",
    "Go",
    "-on",
    "4",
    "\xC3\x9F",
    "ss",
    "\xCC\x81",
    "\xEF\xAC\x81",
    "fi",
    ".",
    ".com",
    "|",
    "Best Deal",
    "\xCE\xA9",
    " ",
    "z",
    "bestdealgoldbarsky",
    "BestDealGoldBarSky",
    "best-deal-gold-bar-sky",
    "\xE2\x80\x8D",
    "\x01",
    "\t",
};

struct Line {
    std::string text;  // as in a record: the words mark where words begin
    int category;
};

std::vector<Line> MakeLines(std::string_view rest, std::uint8_t choices, std::uint32_t seed) {
    const bool words = (choices & kWordsColumn) != 0;
    test::Random random(seed);
    std::vector<Line> lines;
    std::string scratch;
    for (const std::string_view raw : fuzz::Split(rest, '\n')) {
        std::string text;
        if ((choices & kAlphabet) != 0) {
            for (const char c : raw)
                text += kPieces[static_cast<unsigned char>(c) % std::size(kPieces)];
        } else {
            text = DecodeLine(raw, scratch);
        }
        std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
        if (words) {
            if (const std::size_t bar = text.find('|'); bar != std::string::npos)
                text[bar] = kWordsColumnMark;
        }
        lines.push_back({std::move(text), static_cast<int>(random.Below(kDomainCategoryCount))});
    }
    if ((choices & kLarge) != 0) {
        // Each line again with a suffix, most of them in one list: lines
        // alike but for their ends, repeats among them.
        const std::size_t base = lines.size();
        std::size_t inList = 0;
        for (std::uint32_t i = 0; inList < 33000; ++i) {
            Line line = lines[i % base];
            const std::size_t mark = line.text.find(kWordsColumnMark);
            std::string suffix;
            for (std::uint32_t n = random.Below(1000); n != 0; n /= 7) suffix += "ab-'cD4"[n % 7];
            line.text.insert(mark == std::string::npos ? line.text.size() : mark, suffix);
            if (random.Below(8) != 0) line.category = 2;
            inList += line.category == 2 ? 1 : 0;
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

std::string_view KeyText(std::string_view line) {
    return line.substr(0, line.find(kWordsColumnMark));
}

// Left out of the coverage that steers the fuzzer: the plain sort's
// comparisons would otherwise drown the library's own.
#if defined(__clang__)
#define CORVANTIS_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define CORVANTIS_NO_COVERAGE
#endif

struct Keyed {
    std::vector<std::uint8_t> key;
    const std::string* line;
};

// Below zero when a sorts first, zero when the bytes are the same.
CORVANTIS_NO_COVERAGE int BytesCompare(const unsigned char* a, std::size_t aSize,
                                       const unsigned char* b, std::size_t bSize) {
    for (std::size_t i = 0; i < aSize && i < bSize; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return aSize < bSize ? -1 : aSize > bSize ? 1 : 0;
}

// By the key, then by the line's bytes.
CORVANTIS_NO_COVERAGE bool KeyedLess(const Keyed& a, const Keyed& b) {
    const int order = BytesCompare(a.key.data(), a.key.size(), b.key.data(), b.key.size());
    if (order != 0) return order < 0;
    return BytesCompare(reinterpret_cast<const unsigned char*>(a.line->data()), a.line->size(),
                        reinterpret_cast<const unsigned char*>(b.line->data()), b.line->size()) < 0;
}

// The lists as a plain sort orders them.
std::array<std::string, kDomainCategoryCount> Expected(const std::vector<Line>& lines,
                                                       SortKeyMaker& keys) {
    std::array<std::vector<Keyed>, kDomainCategoryCount> lists;
    for (const Line& line : lines) {
        Keyed keyed{{}, &line.text};
        keys.AppendCompositeKey(KeyText(line.text), keyed.key);
        lists[line.category].push_back(std::move(keyed));
    }
    std::array<std::string, kDomainCategoryCount> texts;
    for (int c = 0; c < kDomainCategoryCount; ++c) {
        std::sort(lists[c].begin(), lists[c].end(), KeyedLess);
        for (const Keyed& keyed : lists[c]) {
            std::string line = *keyed.line;
            if (const std::size_t mark = line.find(kWordsColumnMark); mark != std::string::npos)
                line[mark] = '\t';
            texts[c] += line + "\n";
        }
    }
    return texts;
}

std::string Describe(const std::vector<Line>& lines) {
    std::string text;
    for (const Line& line : lines) {
        if (text.size() > 4000) return text + "...";
        text += std::to_string(line.category) + " " + fuzz::Quoted(line.text) + "\n";
    }
    return text;
}

}  // namespace
}  // namespace corvantis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvantis;
    fuzz::InputReader input(data, size);
    std::uint64_t budget = Budget(input.Byte());
    const std::uint8_t choices = input.Byte();
    std::size_t chunkLines = 1 + input.Byte() % 32;
    const std::uint32_t seed = input.Word32();
    const std::vector<Line> lines = MakeLines(input.Rest(), choices, seed);
    if ((choices & kLarge) != 0) {
        // Merges of several passes are met by small lists; here a budget
        // that spills but merges in one pass keeps an input to about a second.
        chunkLines *= 2048;
        budget = std::max<std::uint64_t>(budget, std::uint64_t{4} << 20);
    }
    const int threads = 1 + (choices & kThreadsMask) % 3;
    const bool words = (choices & kWordsColumn) != 0;

    static SortKeyMaker keys;
    const std::array<std::string, kDomainCategoryCount> expected = Expected(lines, keys);

    const test::TempFolder folder;
    NoPhaseProgress progress;
    ListFilesWriter writer(folder.Path());
    std::size_t spillFiles = 0;
    try {
        SortedLists lists(SortedListsSettings{budget, folder.Path(), threads, words}, progress);
        std::array<SortRecords, kDomainCategoryCount> chunk;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            AppendSortRecord(chunk[lines[i].category], keys, lines[i].text);
            if ((i + 1) % chunkLines == 0 || i + 1 == lines.size()) {
                for (int c = 0; c < kDomainCategoryCount; ++c) {
                    lists.Add(static_cast<DomainCategory>(c), chunk[c]);
                    chunk[c].clear();
                }
            }
        }
        lists.WriteTo(writer);
        spillFiles = lists.SpillFilesWritten();
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, std::string("threw ") + e.what());
    }
    writer.Commit();

    const std::string settings = "budget " + std::to_string(budget) + ", " +
                                 std::to_string(threads) + " threads, chunks of " +
                                 std::to_string(chunkLines) + (words ? ", words" : "") + ", " +
                                 std::to_string(spillFiles) + " spill files";
    FUZZ_CHECK(budget < (std::uint64_t{1} << 30) || spillFiles == 0, settings);
    for (int c = 0; c < kDomainCategoryCount; ++c) {
        const auto category = static_cast<DomainCategory>(c);
        const std::string file = ReadWholeFile(folder.Path() / ListFileName(category));
        FUZZ_CHECK(file == expected[c],
                   std::string(ListFileName(category)) + " with " + settings + ":\n" +
                       fuzz::Quoted(file.substr(0, 2000)) + "\nexpected\n" +
                       fuzz::Quoted(expected[c].substr(0, 2000)) + "\nlines:\n" + Describe(lines));
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    std::string listed;
    for (const std::string& name : names) listed += " " + name;
    FUZZ_CHECK(names.size() == kDomainCategoryCount, "left in the folder:" + listed);
    return 0;
}
