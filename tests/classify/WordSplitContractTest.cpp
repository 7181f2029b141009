// ClassifyDomain reorders and remembers lookups for speed. This suite holds
// it to a reference that follows the rules literally (every candidate in
// order, every condition in order, a fresh substring per lookup) over many
// generated names, settings and dictionaries.

#include "WordSplit.h"

#include "Errors.h"
#include "Run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace corvantis {
namespace {

// Deterministic across platforms, unlike the standard distributions.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint32_t Below(std::uint32_t n) {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>((m_state >> 33) % n);
    }
    std::int32_t Between(std::int32_t low, std::int32_t high) {
        return low + static_cast<std::int32_t>(Below(static_cast<std::uint32_t>(high - low + 1)));
    }

private:
    std::uint64_t m_state;
};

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

class ReferenceSplit {
public:
    ReferenceSplit(const std::string& name, const ClassifierSettings& settings,
                   const Dictionaries& dictionaries)
        : m_name(name),
          m_settings(settings),
          m_w1(dictionaries.Wordlist1),
          m_w2(settings.Word2FromWordlist2 ? dictionaries.Wordlist2 : dictionaries.Wordlist1),
          m_w3(settings.Word3FromWordlist3 ? dictionaries.Wordlist3 : dictionaries.Wordlist1) {
        for (std::size_t i = 0; i < name.size(); ++i) {
            if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) m_starts.push_back(i);
        }
        m_starts.push_back(name.size());
    }

    std::string Decide() const {
        const ClassifierSettings& s = m_settings;
        const std::int64_t L = CodePoints(m_name);
        if (m_w1.Contains(m_name)) return Outcome(DomainCategory::OneWord, {m_name});

        std::vector<std::string> parts;
        std::size_t from = 0;
        for (std::size_t at; (at = m_name.find('-', from)) != std::string::npos; from = at + 1) {
            parts.push_back(m_name.substr(from, at - from));
        }
        parts.push_back(m_name.substr(from));
        if (parts.size() == 2 && Fits(parts[0], s.MinWord1Length, s.MaxWord1Length) &&
            Fits(parts[1], s.MinWord2Length, s.MaxWord2Length) && m_w1.Contains(parts[0]) &&
            m_w2.Contains(parts[1])) {
            return Outcome(DomainCategory::TwoWordHyphen, parts);
        }
        if (parts.size() == 3 && Fits(parts[0], s.MinWord1Length, s.MaxWord1Length) &&
            Fits(parts[1], s.MinWord2Length, s.MaxWord2Length) &&
            Fits(parts[2], s.MinWord3Length, s.MaxWord3Length) && m_w1.Contains(parts[0]) &&
            m_w2.Contains(parts[1]) && m_w3.Contains(parts[2])) {
            return Outcome(DomainCategory::ThreeWordHyphen, parts);
        }

        for (std::int64_t k = s.MinWord1Length; k <= L - s.MinWord2Length; ++k) {
            if (k <= s.MaxWord1Length && m_w1.Contains(Piece(0, k)) && L - k <= s.MaxWord2Length &&
                m_w2.Contains(Piece(k, L))) {
                return Outcome(DomainCategory::TwoWord, {Piece(0, k), Piece(k, L)});
            }
        }

        const std::int64_t kEnd = L - s.MinWord2Length - s.MinWord3Length;
        if (kEnd < std::numeric_limits<std::int32_t>::min()) throw Error("Integer overflow");
        for (std::int64_t k = s.MinWord1Length; k <= kEnd; ++k) {
            for (std::int64_t j = s.MinWord2Length; j <= (L - k) - s.MinWord3Length; ++j) {
                if (k <= s.MaxWord1Length && m_w1.Contains(Piece(0, k)) && j <= s.MaxWord2Length &&
                    m_w2.Contains(Piece(k, k + j)) && L - k - j <= s.MaxWord3Length &&
                    m_w3.Contains(Piece(k + j, L))) {
                    return Outcome(DomainCategory::ThreeWord,
                                   {Piece(0, k), Piece(k, k + j), Piece(k + j, L)});
                }
            }
        }
        return Outcome(DomainCategory::Other, {});
    }

private:
    static std::int64_t CodePoints(const std::string& text) {
        std::int64_t count = 0;
        for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return count;
    }
    static bool Fits(const std::string& word, std::int32_t minimum, std::int32_t maximum) {
        const std::int64_t length = CodePoints(word);
        return length >= minimum && length <= maximum;
    }
    std::string Piece(std::int64_t from, std::int64_t to) const {
        const std::size_t begin = m_starts[static_cast<std::size_t>(from)];
        return m_name.substr(begin, m_starts[static_cast<std::size_t>(to)] - begin);
    }

    const std::string& m_name;
    const ClassifierSettings& m_settings;
    const TStringHashTrie& m_w1;
    const TStringHashTrie& m_w2;
    const TStringHashTrie& m_w3;
    std::vector<std::size_t> m_starts;
};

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
    if (random.Below(2) == 0) return RandomText(random, random.Between(1, 12));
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
    // maximum below its minimum or below 1.
    const auto maximum = [&random] {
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

            const std::string expected = OutcomeOrError(
                [&] { return ReferenceSplit(name, settings, dictionaries).Decide(); });
            const std::string actual = OutcomeOrError([&] {
                const DomainMatch match = ClassifyDomain(name, "com", name, settings, dictionaries);
                ++decided[static_cast<int>(match.Category)];
                return Outcome(match);
            });
            // Filters in front of the dictionaries must change nothing.
            const DictionaryFilters filters(dictionaries, settings);
            const std::string filtered = OutcomeOrError([&] {
                return Outcome(
                    ClassifyDomain(name, "com", name, settings, filters.With(dictionaries)));
            });
            ASSERT_EQ(filtered, actual) << "name '" << name << "'";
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
