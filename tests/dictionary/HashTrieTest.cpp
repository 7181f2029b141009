#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "dictionary/HashTrie.h"
#include "tests/dictionary/CollidingKeys.h"

namespace corvantis {
namespace {

void* Tag(std::uintptr_t n) { return reinterpret_cast<void*>(n); }

int ChainLength(const TLinkedItem* e) {
    int n = 0;
    for (; e != nullptr; e = e->Next) ++n;
    return n;
}

std::string KeyText(const TLinkedItem* e) {
    // Stored keys are a view followed by their bytes.
    struct View {
        const char* data;
        std::size_t size;
    };
    const auto* v = static_cast<const View*>(e->Key);
    return std::string(v->data, v->size);
}

TEST(StringHash, KnownValuesAndLevelSlots) {
    EXPECT_EQ(StringHash("abc"), 0x5C7CFCB7u);
    EXPECT_EQ(StringHash("ABC"), 0x5C7CFCB7u);
    EXPECT_EQ(StringHash(""), 0xFFFFFFFFu);
    // Bytes above 127 are hashed as they are.
    EXPECT_NE(StringHash("\xC3\xA9"), StringHash("\xC3\x89"));
    // A prefix hash extends to the hash of the whole text.
    EXPECT_EQ(StringHashStep(StringHashStep(kStringHashSeed, "be"), "AT"), StringHash("beat"));

    // "abc" lies in slot B7 of the top node, FC at depth 1, 7C, 5C, B7 again.
    TStringHashTrie trie;
    for (const auto& key : testing::KeysWithHash(9, 0x5C7CFCB7u)) trie.Add(key, nullptr);
    trie.Add("abc", nullptr);
    const TTreeItem* node = trie.TopNode();
    for (int slot : {0xB7, 0xFC, 0x7C}) {
        ASSERT_NE(node, nullptr);
        node = node->ChildAt(slot);
    }
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Depth(), 3);
    EXPECT_EQ(ChainLength(node->ChainAt(0x5C)), 10);
    EXPECT_TRUE(trie.Contains("ABC"));
}

TEST(TStringHashTrie, LookupIgnoresAsciiCaseOnly) {
    TStringHashTrie trie;
    EXPECT_EQ(trie.TopNode(), nullptr);
    EXPECT_FALSE(trie.Contains(""));
    EXPECT_FALSE(trie.Contains("word"));
    EXPECT_EQ(trie.TopNode(), nullptr) << "a lookup must not create the top node";

    trie.Add("Word", nullptr);
    trie.Add("caf\xC3\xA9", nullptr);
    const struct {
        const char* key;
        bool found;
    } cases[] = {
        {"Word", true},        {"WORD", true},         {"word", true},
        {"word ", false},      {"wor", false},         {"", false},
        {"CAF\xC3\xA9", true}, {"caf\xC3\x89", false},  // non-ASCII compares exactly
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(trie.Contains(c.key), c.found);
    }
}

TEST(TStringHashTrie, AddOfEqualKeyReplacesValueAndKeepsFirstText) {
    TStringHashTrie trie;
    trie.Add("Word", Tag(1));
    trie.Add("WORD", Tag(2));
    const TLinkedItem* chain = trie.TopNode()->ChainAt(static_cast<int>(StringHash("word") & 0xFF));
    ASSERT_EQ(ChainLength(chain), 1);
    EXPECT_EQ(KeyText(chain), "Word");
    EXPECT_EQ(chain->Value, Tag(2));

    void* value = Tag(99);
    EXPECT_TRUE(trie.Find("word", value));
    EXPECT_EQ(value, Tag(2));
    value = Tag(99);
    EXPECT_FALSE(trie.Find("other", value));
    EXPECT_EQ(value, Tag(99)) << "a miss leaves the value untouched";
}

TEST(TStringHashTrie, EmptyKeyLivesInLastSlot) {
    TStringHashTrie trie;
    trie.Add("", nullptr);
    EXPECT_TRUE(trie.Contains(""));
    EXPECT_EQ(ChainLength(trie.TopNode()->ChainAt(255)), 1);
}

TEST(TStringHashTrie, NinthKeyOfAChainSplitsItIntoDepthOneNode) {
    const auto keys = testing::KeysWithLowByte(9, 0x42);
    TStringHashTrie trie;
    for (int i = 0; i < 8; ++i) trie.Add(keys[i], Tag(i));
    EXPECT_EQ(ChainLength(trie.TopNode()->ChainAt(0x42)), 8);
    EXPECT_EQ(KeyText(trie.TopNode()->ChainAt(0x42)), keys[7]) << "new entries go in front";

    trie.Add(keys[3], Tag(33));  // equal key in a full chain: no split
    EXPECT_EQ(trie.TopNode()->ChildAt(0x42), nullptr);

    trie.Add(keys[8], Tag(8));
    const TTreeItem* child = trie.TopNode()->ChildAt(0x42);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Depth(), 1);
    int entries = 0;
    for (int slot = 0; slot < 256; ++slot) {
        ASSERT_EQ(child->ChildAt(slot), nullptr);
        for (const TLinkedItem* e = child->ChainAt(slot); e; e = e->Next) {
            EXPECT_EQ(static_cast<int>((StringHash(KeyText(e)) >> 8) & 0xFF), slot);
            ++entries;
        }
    }
    EXPECT_EQ(entries, 9);
    for (int i = 0; i < 9; ++i) {
        void* value = nullptr;
        ASSERT_TRUE(trie.Find(keys[i], value)) << keys[i];
        EXPECT_EQ(value, Tag(i == 3 ? 33 : i));
    }
}

// Nine keys of one 32-bit hash can never be told apart by a split; this once
// recursed without end. They must share one growing chain at depth 3.
TEST(TStringHashTrie, KeysOfOneHashShareAGrowingChainAtDepthThree) {
    const auto keys = testing::KeysWithHash(20, 0x12345678u);
    TStringHashTrie trie;
    for (const auto& key : keys) trie.Add(key, nullptr);
    for (const auto& key : keys) EXPECT_TRUE(trie.Contains(key));
    const TTreeItem* node = trie.TopNode()->ChildAt(0x78)->ChildAt(0x56)->ChildAt(0x34);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(ChainLength(node->ChainAt(0x12)), 20);
    EXPECT_EQ(node->ChildAt(0x12), nullptr);
}

// The same contract against an ASCII-folding map, over keys that crowd a few
// slots so that splits happen at every depth; packed at none, one or several
// points while it fills, so that keys land in packed chains (which are
// copied when they grow and left in place when they split) and chains of an
// earlier pack are packed again. Every key is then visited once.
TEST(TStringHashTrie, AgreesWithMapOracleWhereverItIsPacked) {
    const std::vector<std::vector<std::uintptr_t>> packPoints = {
        {}, {20000}, {1, 5000, 20000, 39999}, {40000}};
    auto fold = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return s;
    };
    for (const auto& packAt : packPoints) {
        SCOPED_TRACE(::testing::PrintToString(packAt));
        std::mt19937 random(12345);
        auto randomKey = [&] {
            static const char alphabet[] = "abcdeABCDE-\xC3\xA9";
            std::string s;
            const int length = static_cast<int>(random() % 7);
            for (int i = 0; i < length; ++i) s += alphabet[random() % (sizeof alphabet - 1)];
            return s;
        };
        std::unordered_map<std::string, std::uintptr_t> oracle;
        TStringHashTrie trie;
        for (std::uintptr_t i = 1; i <= 40000; ++i) {
            const std::string key = randomKey();
            trie.Add(key, Tag(i));
            oracle[fold(key)] = i;
            if (std::find(packAt.begin(), packAt.end(), i) != packAt.end()) trie.Pack();
        }
        for (int i = 0; i < 40000; ++i) {
            const std::string key = randomKey();
            void* value = nullptr;
            const auto it = oracle.find(fold(key));
            ASSERT_EQ(trie.Find(key, value), it != oracle.end()) << key;
            if (it != oracle.end()) {
                ASSERT_EQ(value, Tag(it->second)) << key;
            }
        }
        std::unordered_map<std::string, int> visits;
        trie.ForEachKey(
            [](void* context, std::string_view key) {
                ++(*static_cast<std::unordered_map<std::string, int>*>(context))[std::string(key)];
            },
            &visits);
        ASSERT_EQ(visits.size(), oracle.size());
        for (const auto& [key, count] : visits) {
            EXPECT_EQ(count, 1) << key;
            EXPECT_TRUE(oracle.count(fold(key))) << key;
        }
    }
}

// Lookups side by side answer as one after the other: over tries of
// different depths (one of keys sharing a whole hash, so its chains sit at
// depth 3 and deeper), an empty trie, and any mix of hits and misses.
TEST(TStringHashTrie, ContainAllAnswersAsContainsOfEach) {
    std::mt19937 random(99);
    auto randomKey = [&] {
        static const char alphabet[] = "abcAB-\xC3\xA9";
        std::string s;
        const int length = static_cast<int>(random() % 5);
        for (int i = 0; i < length; ++i) s += alphabet[random() % (sizeof alphabet - 1)];
        return s;
    };
    TStringHashTrie crowded;  // splits at every depth
    TStringHashTrie sparse;   // chains in the top node
    TStringHashTrie oneHash;  // one chain at depth 3
    TStringHashTrie empty;
    const TStringHashTrie* tries[] = {&crowded, &sparse, &oneHash, &empty};
    std::vector<std::string> keysOf[4];
    for (int i = 0; i < 3000; ++i) {
        const std::string key = randomKey();
        crowded.Add(key, nullptr);
        keysOf[0].push_back(key);
        if (i % 40 == 0) {
            sparse.Add(key, nullptr);
            keysOf[1].push_back(key);
        }
    }
    crowded.Pack();
    for (const auto& key : testing::KeysWithHash(12, 0x0BADF00Du)) {
        oneHash.Add(key, nullptr);
        keysOf[2].push_back(key);
    }
    keysOf[3] = {"", "a"};
    for (int round = 0; round < 20000; ++round) {
        const std::size_t count = 1 + random() % TStringHashTrie::kMaxSideBySide;
        TStringHashTrie::Probe probes[TStringHashTrie::kMaxSideBySide];
        bool each = true;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t trie = random() % 4;
            // Mostly a key of the probe's own trie, so that every probe hits
            // now and then; otherwise a key of any.
            const auto& keys = keysOf[random() % 4 == 0 ? random() % 4 : trie];
            const std::string& key = keys[random() % keys.size()];
            probes[i] = {tries[trie], key};
            each = each && probes[i].Dictionary->Contains(key);
        }
        ASSERT_EQ(TStringHashTrie::ContainAll(probes, count), each) << "round " << round;
    }
}

// Packing keeps each chain's order and its first key's text, an empty trie
// packs to nothing, and keys of any size pack.
TEST(TStringHashTrie, PackKeepsChainsAsTheyWere) {
    TStringHashTrie empty;
    empty.Pack();
    EXPECT_EQ(empty.TopNode(), nullptr);

    const auto keys = testing::KeysWithLowByte(8, 0x42);
    TStringHashTrie trie;
    for (int i = 0; i < 8; ++i) trie.Add(keys[i], Tag(i));
    trie.Add("Word", Tag(100));
    trie.Add("WORD", Tag(101));
    std::vector<std::string> before;
    for (const TLinkedItem* e = trie.TopNode()->ChainAt(0x42); e; e = e->Next)
        before.push_back(KeyText(e));
    trie.Pack();
    std::vector<std::string> after;
    for (const TLinkedItem* e = trie.TopNode()->ChainAt(0x42); e; e = e->Next)
        after.push_back(KeyText(e));
    EXPECT_EQ(after, before);
    void* value = nullptr;
    ASSERT_TRUE(trie.Find("word", value));
    EXPECT_EQ(value, Tag(101));
    std::vector<std::string> stored;
    trie.ForEachKey(
        [](void* context, std::string_view key) {
            static_cast<std::vector<std::string>*>(context)->emplace_back(key);
        },
        &stored);
    EXPECT_EQ(std::count(stored.begin(), stored.end(), "Word"), 1);
    EXPECT_EQ(std::count(stored.begin(), stored.end(), "WORD"), 0);

    // A key larger than a chunk of key storage gets one of its own; added
    // again, its copy and that chunk are given back at once.
    const std::string huge(std::size_t{300} << 10, 'h');
    trie.Add(huge, Tag(7));
    trie.Add(huge, Tag(8));
    trie.Add("after", Tag(9));
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(trie.Find(huge, value));
        EXPECT_EQ(value, Tag(8));
        ASSERT_TRUE(trie.Find("AFTER", value));
        EXPECT_EQ(value, Tag(9));
        trie.Pack();
    }
}

}  // namespace
}  // namespace corvantis
