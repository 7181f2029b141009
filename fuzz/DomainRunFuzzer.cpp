// A whole run against the literal rules (tests/support/ReferenceRules.h): the
// list split, every line's category, words and output line, the counts and
// the "Integer overflow" error, with the dictionaries plain and with their
// word indexes.
//
// Input: a flags byte, six limit bytes, the extension filter (when a flag
// asks for one: a length byte and that many bytes), three wordlists of
// LF-separated words each ended by a NUL, and the rest is the domain list.
// In alphabet mode the words and the list are spelt from a few tokens, so
// that names made of words, and so every category, come up often. Words and
// lines are decoded as the readers decode them before the comparison.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Errors.h"
#include "base/TextCodec.h"
#include "classify/ClassificationResult.h"
#include "classify/ClassifierSettings.h"
#include "classify/DomainLines.h"
#include "classify/Run.h"
#include "classify/WordSplit.h"
#include "dictionary/HashTrie.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SplitRulesSupport.h"
#include "tests/support/ReferenceRules.h"

namespace corvantis {
namespace {

enum Flag : std::uint8_t {
    kWord2FromWordlist2 = 1,
    kWord3FromWordlist3 = 2,
    kExtensionFilter = 4,
    kAlphabet = 8,
    // Bits 4 and 5: which lists are one and the same dictionary object,
    // which changes the indexes that DictionaryIndex builds.
    kSharingShift = 4,
};

// The reference lines cost cubic time in their length; longer lines would
// slow the fuzzer without reaching new code (the lookups stop at the
// longest word anyway).
constexpr std::size_t kMaxLineLength = 200;

constexpr std::string_view kWordTokens[] = {"a", "b", "c", "ab", "-", "\xC3\xA9", "A", "ba"};
constexpr std::string_view kListTokens[] = {"a", "b",  "c",  "-",    ".",  "\n",  "\xC3\xA9", "A",
                                            " ", "\t", "\r", "\r\n", "ab", "com", ".com",     "-a"};

struct LineOutcome {
    bool counted = false;
    DomainCategory category = DomainCategory::Other;
    std::vector<std::string> words;
    std::string outputLine;
    std::string error;

    bool operator==(const LineOutcome&) const = default;
};

std::string Describe(const LineOutcome& o) {
    if (!o.error.empty()) return "error " + fuzz::Quoted(o.error);
    if (!o.counted) return "not counted";
    std::string text =
        std::to_string(static_cast<int>(o.category)) + " " + fuzz::Quoted(o.outputLine);
    for (const std::string& word : o.words) {
        text += ' ';
        text += fuzz::Quoted(word);
    }
    return text;
}

// Every reader decodes a list line by line before the core sees it
// (TextCodec.h), so the core meets valid UTF-8 only, and the literal rules
// count code points assuming it. The pieces between line-end bytes are
// decoded here, keeping the line ends: Windows-1252 makes no CR, LF or NUL.
std::string DecodeKeepingLineEnds(std::string_view bytes) {
    std::string text;
    std::string scratch;
    for (std::size_t start = 0; start <= bytes.size();) {
        const std::size_t end = std::min(bytes.find_first_of("\r\n", start), bytes.size());
        text += DecodeLine(bytes.substr(start, end - start), scratch);
        if (end < bytes.size()) text += bytes[end];
        start = end + 1;
    }
    return text;
}

// One line through the core's ClassifyLine.
LineOutcome Classified(const std::string& line, const ClassifierSettings& settings,
                       const Dictionaries& dictionaries) {
    DomainLineParts parts;
    DomainMatch match;
    LineOutcome o;
    try {
        if (ClassifyLine(line, settings, dictionaries, parts, match)) {
            o.counted = true;
            o.category = match.Category;
            for (int w = 0; w < match.WordCount; ++w) o.words.emplace_back(match.Words[w]);
            o.outputLine = FormatResultLine(match);
        }
    } catch (const Error& e) {
        o.error = e.what();
    }
    return o;
}

// The literal rules, line by line, up to the first error.
std::vector<LineOutcome> ExpectedOutcomes(const std::vector<std::string>& lines,
                                          const ClassifierSettings& settings,
                                          const std::array<const fuzz::Wordlist*, 3>& used) {
    const auto in = [](const fuzz::Wordlist* list) {
        return [list](const std::string& word) { return list->Has(word); };
    };
    std::vector<LineOutcome> expected;
    for (const std::string& line : lines) {
        LineOutcome o;
        try {
            const auto outcome =
                reference::ClassifyLine(line, settings, in(used[0]), in(used[1]), in(used[2]));
            if (outcome) {
                o.counted = true;
                o.category = outcome->outcome.category;
                o.words = outcome->outcome.words;
                o.outputLine = outcome->outputLine;
            }
        } catch (const Error& e) {
            o.error = e.what();
        }
        expected.push_back(std::move(o));
        if (!expected.back().error.empty()) break;
    }
    return expected;
}

// The run as the window performs it (short texts: no indexes), against the
// expected outcomes of its lines.
void CheckRun(const std::string& text, const std::vector<LineOutcome>& expected,
              const ClassifierSettings& settings, const Dictionaries& plain) {
    const std::string expectedError = expected.empty() ? std::string() : expected.back().error;
    try {
        const ClassificationResult result = RunClassification(text, settings, plain);
        FUZZ_CHECK(expectedError.empty(),
                   "no error, expected " + expectedError + "; " + fuzz::SettingsText(settings));
        std::array<std::vector<std::string>, kDomainCategoryCount> expectedLines;
        std::int32_t total = 0;
        for (const LineOutcome& o : expected) {
            if (!o.counted) continue;
            ++total;
            expectedLines[static_cast<int>(o.category)].push_back(o.outputLine);
        }
        FUZZ_CHECK(result.Total() == total, "total " + std::to_string(result.Total()) +
                                                ", expected " + std::to_string(total));
        for (int c = 0; c < kDomainCategoryCount; ++c) {
            const auto category = static_cast<DomainCategory>(c);
            const std::vector<std::string>& got = result.Lines(category);
            const std::vector<std::string>& want = expectedLines[c];
            for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
                FUZZ_CHECK(got[i] == want[i], "category " + std::to_string(c) + " line " +
                                                  std::to_string(i) + ": " + fuzz::Quoted(got[i]) +
                                                  ", expected " + fuzz::Quoted(want[i]) + "; " +
                                                  fuzz::SettingsText(settings));
            }
            FUZZ_CHECK(got.size() == want.size(),
                       "category " + std::to_string(c) + ": " + std::to_string(got.size()) +
                           " lines, expected " + std::to_string(want.size()));
            const std::int32_t count =
                category == DomainCategory::Other ? result.OtherCount() : result.Count(category);
            FUZZ_CHECK(count == static_cast<std::int32_t>(want.size()),
                       "count of category " + std::to_string(c) + ": " + std::to_string(count));
        }
    } catch (const Error& e) {
        FUZZ_CHECK(e.what() == expectedError, "error " + fuzz::Quoted(e.what()) + ", expected " +
                                                  fuzz::Quoted(expectedError) + "; " +
                                                  fuzz::SettingsText(settings));
    }
}

}  // namespace
}  // namespace corvantis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvantis;
    fuzz::InputReader input(data, size);

    const std::uint8_t flags = input.Byte();
    ClassifierSettings settings;
    fuzz::ReadLengthLimits(input, settings, 16);
    settings.Word2FromWordlist2 = (flags & kWord2FromWordlist2) != 0;
    settings.Word3FromWordlist3 = (flags & kWord3FromWordlist3) != 0;
    settings.SortOutput = false;
    const bool alphabet = (flags & kAlphabet) != 0;
    if ((flags & kExtensionFilter) != 0) {
        const std::string_view filter = input.Bytes(input.Byte() % 8);
        settings.ExtensionFilter = NormaliseExtensionFilter(
            alphabet ? fuzz::Spell(filter, kListTokens, std::size(kListTokens))
                     : std::string(filter));
    }

    std::array<fuzz::Wordlist, 3> lists;
    std::string scratch;
    for (fuzz::Wordlist& list : lists) {
        const std::string_view text = input.UpTo('\0');
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t lf = std::min(text.find('\n', start), text.size());
            const std::string_view word = text.substr(start, lf - start);
            // Decoded as the wordlist reader decodes each word.
            const std::string spelt = alphabet
                                          ? fuzz::Spell(word, kWordTokens, std::size(kWordTokens))
                                          : std::string(word);
            list.Add(DecodeLine(spelt, scratch));
            start = lf + 1;
        }
    }
    // The first list packed as a loaded wordlist is, the others as filled:
    // lookups side by side meet both layouts.
    lists[0].dictionary.Pack();
    const std::array<const fuzz::Wordlist*, 3> used =
        fuzz::SharedLists(lists, flags >> kSharingShift);
    const Dictionaries plain{used[0]->dictionary, used[1]->dictionary, used[2]->dictionary};

    const std::string_view rest = input.Rest();
    const std::string raw =
        alphabet ? fuzz::Spell(rest, kListTokens, std::size(kListTokens)) : std::string(rest);
    const std::string text = DecodeKeepingLineEnds(raw);
    const std::vector<std::string> lines = reference::SplitListText(text);
    for (const std::string& line : lines) {
        if (line.size() > kMaxLineLength) return 0;
    }

    const std::vector<LineOutcome> expected = ExpectedOutcomes(lines, settings, used);
    CheckRun(text, expected, settings, plain);

    // The same lines through the indexes, which must change no decision.
    const DictionaryIndex index(plain, settings);
    const Dictionaries indexed = index.With(plain);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const LineOutcome o = Classified(lines[i], settings, indexed);
        FUZZ_CHECK(o == expected[i],
                   "line " + fuzz::Quoted(lines[i]) + " with indexes: " + Describe(o) +
                       ", expected " + Describe(expected[i]) + "; " + fuzz::SettingsText(settings));
    }

    // Bytes that are no UTF-8 never reach the core from a reader, but the
    // core must still take them safely and alike with and without indexes.
    if (raw != text) {
        for (const std::string& line : reference::SplitListText(raw)) {
            const LineOutcome o = Classified(line, settings, plain);
            FUZZ_CHECK(Classified(line, settings, indexed) == o,
                       "undecoded line " + fuzz::Quoted(line) + " differs with indexes");
        }
    }
    return 0;
}
