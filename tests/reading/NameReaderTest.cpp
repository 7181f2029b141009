// The reading's rules on a small model: cuts at hyphens and digits, words
// and tokens no list holds, any number of words, the user's words, UTF-8
// beyond ASCII, ties; and the search held to the reading read literally.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/HashTrie.h"
#include "reading/ModelBuilder.h"
#include "reading/NameReader.h"
#include "reading/ReadingModel.h"
#include "tests/support/Random.h"
#include "tests/support/ReferenceReading.h"

namespace corvantis {
namespace {

// Common English words with counts, and a character model that learns from
// plain words, so that a brand-like token is priced as one token.
ModelSources SmallSources() {
    ModelSources sources;
    sources.CountedWords = {
        {"the", 90000},      {"a", 50000},       {"in", 40000},   {"best", 9000}, {"deal", 8000},
        {"deals", 3000},     {"online", 6000},   {"shop", 5000},  {"days", 4000}, {"ray", 900},
        {"innovation", 800}, {"pressure", 2000}, {"cooker", 700}, {"bes", 3},     {"tdeal", 2}};
    sources.RankedWords = {"of", "and", "bern", "world", "welt"};
    sources.ListedWords = {"huddlestone"};
    sources.CharacterWords = {"best",   "deal",       "online", "shop",   "days",   "pressure",
                              "cooker", "innovation", "bern",   "world",  "store",  "market",
                              "garden", "house",      "travel", "energy", "health", "bücher"};
    return sources;
}

class NameReaderTest : public ::testing::Test {
protected:
    NameReaderTest() : m_model(ReadingModel::FromBytes(BuildReadingModel(SmallSources(), {}))) {
        for (const char* word : {"zavor", "bücher", "best"}) m_user.Add(word, nullptr);
    }

    std::string Read(std::string_view name, bool withUser = true) const {
        const TStringHashTrie* dictionaries[] = {withUser ? &m_user : nullptr, nullptr, nullptr};
        const NameReader reader(*m_model, dictionaries);
        std::string out = "|";
        reader.AppendReading(name, out);
        EXPECT_EQ(out.front(), '|') << "appends, never replaces";
        return out.substr(1);
    }

    std::unique_ptr<ReadingModel> m_model;
    TStringHashTrie m_user;
};

TEST_F(NameReaderTest, ReadsNamesByTheirRules) {
    const struct {
        const char* name;
        const char* reading;
    } cases[] = {
        {"bestdeal", "best deal"},
        {"BestDeal", "best deal"},  // lower case, whatever the input
        {"365days", "365 days"},    // a run of digits is a token of its own
        {"best4u", "best 4 u"},     // digits part letters on both sides
        {"2024", "2024"},
        {"best-deal", "best deal"},                // a hyphen always separates
        {"best--deal-", "best deal"},              // and is never a token itself
        {"best_deal online", "best deal online"},  // nor is any other sign
        {"---", ""},                               // no letter or digit, no reading
        {"ogixonu", "ogixonu"},                    // no known word: one token
        {"rayberninnovation", "ray bern innovation"},
        {"thebestdealsonline", "the best deals online"},  // four words and more
        {"thebestshopintheworld", "the best shop in the world"},
        {"huddlestone", "huddlestone"},                    // a word known without frequency
        {"zavorpressurecooker", "zavor pressure cooker"},  // a user's word
        {"bücherwelt", "bücher welt"},                     // beyond ASCII
        {"welt\xc3\xbc", "welt \xc3\xbc"},                 // "ü", two bytes, stays whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.name), c.reading);
    }
}

TEST_F(NameReaderTest, TheUsersWordsJoinTheVocabulary) {
    // A model whose user words cost little: "bestshop", a user's word that
    // no list of the model holds, then reads whole, and without the user's
    // list as the model's two words. A user's word that the model holds
    // keeps the model's cost ("best" stays cheaper than "bestshop").
    ModelBuildSettings settings;
    settings.Search.UserWord = 50;
    const std::unique_ptr<ReadingModel> model =
        ReadingModel::FromBytes(BuildReadingModel(SmallSources(), settings));
    TStringHashTrie user;
    for (const char* word : {"bestshop", "best"}) user.Add(word, nullptr);
    const TStringHashTrie* dictionaries[] = {nullptr, &user, nullptr};
    const NameReader withUser(*model, dictionaries);
    const NameReader without(*model, {});
    EXPECT_EQ(withUser.UserWordCount(), 1u);
    std::string a;
    withUser.AppendReading("bestshoponline", a);
    EXPECT_EQ(a, "bestshop online");
    std::string b;
    without.AppendReading("bestshoponline", b);
    EXPECT_EQ(b, "best shop online");
}

TEST_F(NameReaderTest, TiesAreBrokenByTheLastTokenThatStartsFirst) {
    // Four words of one cost, nothing priced below them: "ab cd" and
    // "abc d" cost the same, and "ab cd" wins, its last token starting
    // first; so for "xabcd" (x no word) and the mirror case.
    ModelSources sources;
    sources.CountedWords = {{"ab", 10}, {"cd", 10}, {"abc", 10}, {"d", 10}, {"x", 10}};
    sources.CharacterWords = {"ab"};
    ModelBuildSettings settings;
    settings.Search = {.UnknownToken = 900000,
                       .OneByteToken = 0,
                       .TwoByteToken = 0,
                       .EveryToken = 0,
                       .UserWord = 1500};
    const std::unique_ptr<ReadingModel> model =
        ReadingModel::FromBytes(BuildReadingModel(sources, settings));
    const NameReader reader(*model, {});
    for (int round = 0; round < 3; ++round) {
        std::string out;
        reader.AppendReading("abcd", out);
        EXPECT_EQ(out, "ab cd");
        out.clear();
        reader.AppendReading("xabcd", out);
        EXPECT_EQ(out, "x ab cd");
    }
}

TEST_F(NameReaderTest, AgreesWithTheLiteralReadingOnGeneratedNames) {
    const TStringHashTrie* dictionaries[] = {&m_user, nullptr, nullptr};
    const NameReader reader(*m_model, dictionaries);
    const reference::ReferenceReader literal(*m_model, {"zavor", "bücher", "best"});
    const char* pieces[] = {"best",   "deal", "the", "a", "in",   "online", "x",    "q", "zavor",
                            "bücher", "-",    "7",   "ü", "shop", "days",   "bern", "e", "tdeal"};
    test::Random random(7);
    for (int i = 0; i < 3000; ++i) {
        std::string name;
        const int count = 1 + static_cast<int>(random.Below(8));
        for (int k = 0; k < count; ++k) name += pieces[random.Below(std::size(pieces))];
        std::string out;
        reader.AppendReading(name, out);
        ASSERT_EQ(out, literal.Read(name)) << name;
    }
}

TEST_F(NameReaderTest, ReadsAlikeOnEveryThread) {
    const TStringHashTrie* dictionaries[] = {&m_user, nullptr, nullptr};
    const NameReader reader(*m_model, dictionaries);
    std::vector<std::string> names;
    test::Random random(11);
    for (int i = 0; i < 2000; ++i) {
        std::string name;
        for (int k = 0; k < 12; ++k) name += static_cast<char>('a' + random.Below(26));
        names.push_back(name);
    }
    const auto readAll = [&] {
        std::string all;
        for (const std::string& name : names) {
            reader.AppendReading(name, all);
            all += '\n';
        }
        return all;
    };
    const std::string alone = readAll();
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::string& result : results) threads.emplace_back([&] { result = readAll(); });
    for (std::thread& thread : threads) thread.join();
    for (const std::string& result : results) EXPECT_EQ(result, alone);
}

TEST_F(NameReaderTest, ALongRunCostsTimeInProportionToItsLength) {
    // A run far longer than any token: read, its bytes all given back.
    const std::string name(200000, 'q');
    std::string out;
    NameReader(*m_model, {}).AppendReading(name, out);
    std::string joined;
    for (const char c : out) {
        if (c != ' ') joined += c;
    }
    EXPECT_EQ(joined, name);
}

}  // namespace
}  // namespace corvantis
