// ClassifyDomain with word indexes against the literal rules
// (tests/support/ReferenceRules.h) and against the search that asks the
// dictionaries alone, name by name.
//
// Input: a flags byte, six limit bytes, three wordlists of LF-separated
// words each ended by a NUL, and the rest is the names, one a line (LF).
// In alphabet mode the words and names are spelt from a few tokens (upper
// case among them, which lookups ignore), so that names made of words, and
// so every category, come up often. Valid UTF-8 names are held to the
// literal rules; every name, whatever its bytes, must get the same decision
// with and without the indexes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Errors.h"
#include "base/TextCodec.h"
#include "classify/ClassifierSettings.h"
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
    kAlphabet = 4,
    // Bits 3 and 4: which lists are one and the same dictionary object,
    // which changes the tries that DictionaryIndex builds and shares.
    kSharingShift = 3,
};

// The literal rules cost cubic time in a name's length.
constexpr std::size_t kMaxNameLength = 200;

// Two-byte e acute and its lone halves, so that pieces cut inside a
// character and names that open with a continuation byte come up.
constexpr std::string_view kTokens[] = {"a", "b", "c",  "ab", "-",    "\xC3\xA9",
                                        "A", "B", "ba", "\n", "\xC3", "\xA9"};

std::string Outcome(DomainCategory category, const std::vector<std::string>& words) {
    std::string text(CategoryName(category));
    for (const std::string& word : words) {
        text += ' ';
        text += fuzz::Quoted(word);
    }
    return text;
}

std::string Decided(std::string_view name, const ClassifierSettings& settings,
                    const Dictionaries& dictionaries) {
    try {
        const DomainMatch match = ClassifyDomain(name, "com", name, settings, dictionaries);
        std::vector<std::string> words;
        for (int w = 0; w < match.WordCount; ++w) words.emplace_back(match.Words[w]);
        return Outcome(match.Category, words);
    } catch (const Error& e) {
        return std::string("error ") + e.what();
    }
}

std::string Expected(const std::string& name, const ClassifierSettings& settings,
                     const std::array<const fuzz::Wordlist*, 3>& used) {
    const auto in = [](const fuzz::Wordlist* list) {
        return [list](const std::string& word) { return list->Has(word); };
    };
    try {
        const reference::Outcome outcome =
            reference::Decide(name, settings, in(used[0]), in(used[1]), in(used[2]));
        return Outcome(outcome.category, outcome.words);
    } catch (const Error& e) {
        return std::string("error ") + e.what();
    }
}

}  // namespace
}  // namespace corvantis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvantis;
    fuzz::InputReader input(data, size);

    const std::uint8_t flags = input.Byte();
    ClassifierSettings settings;
    fuzz::ReadLengthLimits(input, settings, 12);
    settings.Word2FromWordlist2 = (flags & kWord2FromWordlist2) != 0;
    settings.Word3FromWordlist3 = (flags & kWord3FromWordlist3) != 0;
    const bool alphabet = (flags & kAlphabet) != 0;
    const auto spelt = [alphabet](std::string_view bytes) {
        return alphabet ? fuzz::Spell(bytes, kTokens, std::size(kTokens)) : std::string(bytes);
    };

    std::array<fuzz::Wordlist, 3> lists;
    for (fuzz::Wordlist& list : lists) {
        const std::string text = spelt(input.UpTo('\0'));
        for (std::size_t start = 0; start <= text.size();) {
            const std::size_t lf = std::min(text.find('\n', start), text.size());
            list.Add(std::string_view(text).substr(start, lf - start));
            start = lf + 1;
        }
    }
    // The first list packed as a loaded wordlist is, the others as filled:
    // lookups side by side meet both layouts.
    lists[0].dictionary.Pack();
    const std::array<const fuzz::Wordlist*, 3> used =
        fuzz::SharedLists(lists, flags >> kSharingShift);
    const Dictionaries plain{used[0]->dictionary, used[1]->dictionary, used[2]->dictionary};
    const DictionaryIndex index(plain, settings);
    const Dictionaries indexed = index.With(plain);

    const std::string names = spelt(input.Rest());
    for (std::size_t start = 0; start < names.size();) {
        const std::size_t lf = std::min(names.find('\n', start), names.size());
        const std::string name = names.substr(start, lf - start);
        start = lf + 1;
        if (name.empty() || name.size() > kMaxNameLength) continue;

        const std::string got = Decided(name, settings, indexed);
        const std::string alone = Decided(name, settings, plain);
        FUZZ_CHECK(got == alone, "name " + fuzz::Quoted(name) + ": indexed " + got + ", plain " +
                                     alone + "; " + fuzz::SettingsText(settings));
        if (!IsValidUtf8(name)) continue;  // the literal rules count valid UTF-8 only
        const std::string expected = Expected(name, settings, used);
        FUZZ_CHECK(got == expected, "name " + fuzz::Quoted(name) + ": " + got + ", expected " +
                                        expected + "; " + fuzz::SettingsText(settings));
    }
    return 0;
}
