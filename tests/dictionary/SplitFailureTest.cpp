// Running out of memory while adding a key, in the middle of a split above
// all, must leave the old chain in place, the new key unstored and nothing
// leaked. Allocation failures are
// injected by replacing the global operator new for this test binary.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "dictionary/HashTrie.h"
#include "tests/dictionary/CollidingKeys.h"

namespace {
long g_allocationsUntilFailure = -1;  // -1: never fail
long g_liveAllocations = 0;
}  // namespace

void* operator new(std::size_t size) {
    if (g_allocationsUntilFailure == 0) throw std::bad_alloc();
    if (g_allocationsUntilFailure > 0) --g_allocationsUntilFailure;
    void* p = std::malloc(size ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    ++g_liveAllocations;
    return p;
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    --g_liveAllocations;
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace corvantis {
namespace {

// Each of nine keys of one slot is added under a failure at every allocation
// it makes in turn: growing a chain's block, and at the ninth the split;
// with the trie never packed, packed after the first key (the next one
// copies the packed chain), and packed full (the ninth splits a packed
// chain).
TEST(TStringHashTrie, FailedAddLeavesTrieUnchangedAndNoLeak) {
    for (const std::size_t packAfter : {std::size_t{0}, std::size_t{1}, std::size_t{8}}) {
        SCOPED_TRACE("packed after key " + std::to_string(packAfter));
        const auto keys = testing::KeysWithLowByte(9, 0x10);
        TStringHashTrie trie;
        trie.Add(keys[0], nullptr);  // the top node, once made, stays
        for (std::size_t k = 1; k < keys.size(); ++k) {
            if (k == packAfter) trie.Pack();
            bool succeeded = false;
            for (long failAt = 0; !succeeded; ++failAt) {
                SCOPED_TRACE(keys[k] + " failing allocation " + std::to_string(failAt));
                const long liveBefore = g_liveAllocations;
                g_allocationsUntilFailure = failAt;
                try {
                    trie.Add(keys[k], nullptr);
                    succeeded = true;
                } catch (const std::bad_alloc&) {
                }
                g_allocationsUntilFailure = -1;
                if (succeeded) break;
                EXPECT_EQ(g_liveAllocations, liveBefore);
                EXPECT_FALSE(trie.Contains(keys[k]));
                for (std::size_t i = 0; i < k; ++i) EXPECT_TRUE(trie.Contains(keys[i]));
                EXPECT_EQ(trie.TopNode()->ChildAt(0x10), nullptr);
                ASSERT_LT(failAt, 100);
            }
        }
        EXPECT_NE(trie.TopNode()->ChildAt(0x10), nullptr);
        for (const auto& key : keys) EXPECT_TRUE(trie.Contains(key));
    }
}

// A pack that finds no memory leaves the trie as it was.
TEST(TStringHashTrie, PackWithoutMemoryChangesNothing) {
    const auto keys = testing::KeysWithLowByte(5, 0x10);
    TStringHashTrie trie;
    for (const auto& key : keys) trie.Add(key, nullptr);
    const TLinkedItem* chain = trie.TopNode()->ChainAt(0x10);
    const long liveBefore = g_liveAllocations;
    g_allocationsUntilFailure = 0;
    trie.Pack();
    g_allocationsUntilFailure = -1;
    EXPECT_EQ(g_liveAllocations, liveBefore);
    EXPECT_EQ(trie.TopNode()->ChainAt(0x10), chain);
    for (const auto& key : keys) EXPECT_TRUE(trie.Contains(key));
}

}  // namespace
}  // namespace corvantis
