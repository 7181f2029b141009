#pragma once
// A compact summary of one dictionary for long runs: a Bloom filter over the
// key hashes of all its words (16 bits a word, two bits set in one 64-bit
// block a word). A clear bit proves a word absent without touching the
// dictionary; a set bit means "maybe" (about 1 in 100 absent words) and the
// dictionary is asked. Most candidate pieces of a name are no words, and the
// dictionary answers those from cold memory, so this removes most of a run's
// cache misses.
//
// Cost: building walks every entry of the dictionary once (tens of
// milliseconds for 350k words); a query is one multiply and one load.
// REQUIRES: the dictionary does not change while the filter is in use.

#include "dictionary/HashTrie.h"

#include <cstdint>
#include <vector>

namespace corvantis {

class WordHashFilter {
public:
    explicit WordHashFilter(const TStringHashTrie& dictionary);

    // False only when no word with this key hash is in the dictionary.
    bool MayContain(std::uint32_t hash) const {
        const std::uint64_t mixed = Mix(hash);
        const std::uint64_t bits = BitsOf(mixed);
        return (m_blocks[mixed >> m_shift] & bits) == bits;
    }

private:
    // Spreads the 32 hash bits over 64: the top bits pick the block, the
    // low twelve the two bits in it.
    static std::uint64_t Mix(std::uint32_t hash) {
        const std::uint64_t x = hash * 0x9E3779B97F4A7C15ull;
        return x ^ (x >> 29);
    }
    static std::uint64_t BitsOf(std::uint64_t mixed) {
        return (std::uint64_t{1} << (mixed & 63)) | (std::uint64_t{1} << ((mixed >> 6) & 63));
    }

    std::vector<std::uint64_t> m_blocks;
    int m_shift = 63;  // 64 - log2(block count); the block count is at least 2
};

}  // namespace corvantis
