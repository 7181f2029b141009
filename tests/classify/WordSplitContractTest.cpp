// ClassifyDomain reorders and remembers lookups for speed. This suite holds
// it to the literal reading of the rules (tests/support/ReferenceRules.h)
// over many generated names, settings and dictionaries.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "classify/Run.h"
#include "classify/WordSplit.h"
#include "tests/support/Random.h"
#include "tests/support/ReferenceRules.h"

namespace corvantis {
namespace {

using test::Random;

std::string Outcome(DomainCategory category, const std::vector<std::string>& words) {
    std::string text = std::to_string(static_cast<int>(category));
    for (const std::string& word : words) text += "|" + word;
    return text;
}

std::string Outcome(const DomainMatch& match) {
    std::vector<std::string> words;
    for (int i = 0; i < match.WordCount; ++i) words.emplace_back(match.Words[i]);
    return Outcome(match.Category, words);
}

std::string ReferenceOutcome(const std::string& name, const ClassifierSettings& settings,
                             const Dictionaries& d) {
    const auto in = [](const TStringHashTrie& dictionary) {
        return [&dictionary](const std::string& word) { return dictionary.Contains(word); };
    };
    const reference::Outcome outcome =
        reference::Decide(name, settings, in(d.Wordlist1), in(d.Wordlist2), in(d.Wordlist3));
    return Outcome(outcome.category, outcome.words);
}

// A small alphabet makes words, and so hits at many positions, frequent.
// "\xC3\xA9" (e acute) is two bytes and one character.
const char* const kAlphabet[] = {"a", "b", "-", "\xC3\xA9"};

std::string RandomText(Random& random, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
        const std::uint32_t pick = random.Below(10);
        text += kAlphabet[pick < 4 ? 0 : pick < 8 ? 1 : pick < 9 ? 2 : 3];
    }
    return text;
}

struct RandomWordlist {
    std::vector<std::string> words;
    std::unique_ptr<TStringHashTrie> dictionary = std::make_unique<TStringHashTrie>();
};

RandomWordlist MakeRandomWordlist(Random& random, int wordCount) {
    RandomWordlist list;
    for (int i = 0; i < wordCount; ++i) {
        std::string word = RandomText(random, random.Between(1, 4));
        list.words.push_back(word);
        // Stored in any case: lookups ignore ASCII case.
        if (random.Below(4) == 0 && word[0] == 'a') word[0] = 'A';
        list.dictionary->Add(word, nullptr);
    }
    return list;
}

// Half random text, half one to three dictionary words joined by nothing or
// hyphens, so that every outcome comes up often.
std::string RandomName(Random& random, const std::vector<const RandomWordlist*>& lists) {
    if (random.Below(2) == 0) {
        // Some longer than any three words of the lists together.
        return RandomText(random,
                          random.Below(8) == 0 ? random.Between(13, 40) : random.Between(1, 12));
    }
    std::string name;
    const int wordCount = random.Between(1, 3);
    const bool hyphens = random.Below(2) == 0;
    for (int w = 0; w < wordCount; ++w) {
        if (w > 0 && hyphens) name += '-';
        const std::vector<std::string>& words = lists[random.Below(3)]->words;
        name += words[random.Below(static_cast<std::uint32_t>(words.size()))];
    }
    if (random.Below(8) == 0) name += RandomText(random, 1);
    return name;
}

ClassifierSettings RandomSettings(Random& random) {
    ClassifierSettings s;
    // Mostly limits that words meet, sometimes ones that cut, now and then a
    // maximum below its minimum or below 1, and
    // now and then a maximum far beyond any word, which the search lowers
    // to the dictionary's longest word.
    const auto maximum = [&random] {
        if (random.Below(6) == 0) return std::numeric_limits<std::int32_t>::max();
        return random.Below(2) == 0 ? random.Between(4, 30) : random.Between(-1, 6);
    };
    s.MinWord1Length = random.Between(1, 3);
    s.MaxWord1Length = maximum();
    s.MinWord2Length = random.Between(1, 3);
    s.MaxWord2Length = maximum();
    s.MinWord3Length = random.Between(1, 3);
    s.MaxWord3Length = maximum();
    if (random.Below(50) == 0) {
        // Near and past the point where the three-word range end overflows.
        s.MinWord2Length = random.Between(1000000000, 2147483647);
        s.MinWord3Length = random.Between(1000000000, 2147483647);
    }
    s.Word2FromWordlist2 = random.Below(3) == 0;
    s.Word3FromWordlist3 = random.Below(3) == 0;
    return s;
}

std::string OutcomeOrError(const std::function<std::string()>& decide) {
    try {
        return decide();
    } catch (const Error& error) {
        return std::string("error: ") + error.what();
    }
}

TEST(WordSplitContractTest, AgreesWithTheLiteralRulesOnGeneratedNames) {
    Random random(20240611);
    int decided[kDomainCategoryCount] = {};
    for (int round = 0; round < 40; ++round) {
        const RandomWordlist wordlist1 = MakeRandomWordlist(random, 30);
        const RandomWordlist wordlist2 = MakeRandomWordlist(random, 15);
        const RandomWordlist wordlist3 = MakeRandomWordlist(random, 15);
        const Dictionaries dictionaries{*wordlist1.dictionary, *wordlist2.dictionary,
                                        *wordlist3.dictionary};
        for (int i = 0; i < 2000; ++i) {
            const std::string name = RandomName(random, {&wordlist1, &wordlist2, &wordlist3});
            const ClassifierSettings settings = RandomSettings(random);

            const std::string expected =
                OutcomeOrError([&] { return ReferenceOutcome(name, settings, dictionaries); });
            const std::string actual = OutcomeOrError([&] {
                const DomainMatch match = ClassifyDomain(name, "com", name, settings, dictionaries);
                ++decided[static_cast<int>(match.Category)];
                return Outcome(match);
            });
            // The word indexes must change nothing.
            const DictionaryIndex index(dictionaries, settings);
            const std::string indexed = OutcomeOrError([&] {
                return Outcome(
                    ClassifyDomain(name, "com", name, settings, index.With(dictionaries)));
            });
            ASSERT_EQ(indexed, actual) << "name '" << name << "'";
            ASSERT_EQ(actual, expected)
                << "name '" << name << "' min/max " << settings.MinWord1Length << "/"
                << settings.MaxWord1Length << " " << settings.MinWord2Length << "/"
                << settings.MaxWord2Length << " " << settings.MinWord3Length << "/"
                << settings.MaxWord3Length << " flags " << settings.Word2FromWordlist2
                << settings.Word3FromWordlist3;
        }
    }
    // The generator must reach every outcome, or the agreement proves little.
    for (int category = 0; category < kDomainCategoryCount; ++category) {
        EXPECT_GT(decided[category], 100) << "category " << category;
    }
}

}  // namespace
}  // namespace corvantis
