#include "classify/WordHashFilter.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace corvantis {
namespace {

// 16 filter bits a word: about 1% false "maybe" with two bits a word.
constexpr std::size_t kBitsPerWord = 16;

// The trie is at most four levels deep (chains grow from depth 3 on), so
// the recursion is bounded.
void CollectHashes(const TTreeItem& node, std::vector<std::uint32_t>& hashes) {
    for (int slot = 0; slot < TTreeItem::kSlotCount; ++slot) {
        if (const TTreeItem* child = node.ChildAt(slot)) {
            CollectHashes(*child, hashes);
            continue;
        }
        for (const TLinkedItem* entry = node.ChainAt(slot); entry; entry = entry->Next) {
            hashes.push_back(entry->Hash);
        }
    }
}

}  // namespace

WordHashFilter::WordHashFilter(const TStringHashTrie& dictionary) {
    std::vector<std::uint32_t> hashes;
    if (const TTreeItem* top = dictionary.TopNode()) CollectHashes(*top, hashes);

    // At least two blocks, so that the block index is a shift by less than 64.
    const std::size_t blockCount =
        std::bit_ceil(std::max<std::size_t>(2, (hashes.size() * kBitsPerWord + 63) / 64));
    m_blocks.assign(blockCount, 0);
    m_shift = 64 - std::countr_zero(blockCount);
    for (const std::uint32_t hash : hashes) {
        const std::uint64_t mixed = Mix(hash);
        m_blocks[mixed >> m_shift] |= BitsOf(mixed);
    }
}

}  // namespace corvantis
