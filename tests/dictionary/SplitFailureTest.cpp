// Running out of memory in the middle of a split must leave the old chain in
// place, the new key unstored and nothing leaked. Allocation failures are
// injected by replacing the global operator new for this test binary.

#include "CollidingKeys.h"
#include "HashTrie.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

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

TEST(TStringHashTrie, FailedSplitLeavesOldChainAndNoLeak) {
    const auto keys = testing::KeysWithLowByte(9, 0x10);
    TStringHashTrie trie;
    for (int i = 0; i < 8; ++i) trie.Add(keys[i], nullptr);

    bool succeeded = false;
    for (long failAt = 0; !succeeded; ++failAt) {
        SCOPED_TRACE(failAt);
        const long liveBefore = g_liveAllocations;
        g_allocationsUntilFailure = failAt;
        try {
            trie.Add(keys[8], nullptr);
            succeeded = true;
        } catch (const std::bad_alloc&) {
        }
        g_allocationsUntilFailure = -1;
        if (succeeded) break;
        EXPECT_EQ(g_liveAllocations, liveBefore);
        EXPECT_EQ(trie.TopNode()->ChildAt(0x10), nullptr);
        EXPECT_FALSE(trie.Contains(keys[8]));
        for (int i = 0; i < 8; ++i) EXPECT_TRUE(trie.Contains(keys[i]));
        ASSERT_LT(failAt, 100);
    }
    EXPECT_NE(trie.TopNode()->ChildAt(0x10), nullptr);
    for (const auto& key : keys) EXPECT_TRUE(trie.Contains(key));
}

}  // namespace
}  // namespace corvantis
