#pragma once
// An index of one dictionary's words for the split search of long runs: an
// automaton over the ASCII-lower-cased bytes of its keys, read front to back
// (one walk over a name finds every prefix that may be a word) and, when
// asked for, a second one over the keys read back to front (one walk from
// the back finds every suffix that may be a word). A state is the hash of
// the bytes walked so far; a compact filter tells which states exist (the
// prefixes of keys) and at which a key ends. The filter has no false "no":
// a piece that the walk passes over is certainly no key. About one "yes" in
// a hundred is false, so the dictionary stays the judge: the search takes
// no reading before the dictionary has said yes to each of its words
// (WordSplit.cpp, IndexedSplit.cpp).
//
// Cost: memory is some 5 bits a byte of key text and direction (measured:
// 0.5 MiB a direction for the 104k words of wamerican, 1.8 MiB for the 348k
// of wamerican-huge, a fraction of what the dictionary itself takes), which
// stays in cache where a double-array trie of the same words (1.8 and
// 2.4 MiB for wamerican) did not. Building reads every key once and sets two
// bits for each of its prefixes: one pass, no sorting (some 25 ms for both
// directions of 104k words, 110 ms for 348k, on the shared build machine).
// A step of a walk is one multiply and one 8-byte load that does not depend
// on the previous step's load; a walk ends at the first byte after which no
// key goes on (give or take a false "yes"), so it rarely runs past the
// dictionary's longest word.
// Failure: std::bad_alloc when memory runs out, with nothing built. A
// dictionary of more than kMaxIndexedKeyBytes of key text gets no filters
// (Forward() and Backward() are null), and the search then asks the
// dictionary alone, as it does without an index.
// REQUIRES: the dictionary does not change while the index is in use.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "dictionary/HashTrie.h"

namespace corvantis {

// The prefixes of a set of keys, and the keys themselves, as one blocked
// Bloom filter over the hashes of their bytes: each state picks one 64-bit
// block, in which being a prefix sets two bits and being a key two others.
// So the question whether a key ends where a step has just led finds its
// block in the cache.
class PrefixFilter {
public:
    using State = std::uint64_t;  // hash of the bytes walked from the start
    static constexpr State kRoot = 0xCBF29CE484222325ull;

    // Every key as it is to be walked (already reversed for a backward
    // walk), ASCII case folded. totalBytes: their bytes together.
    PrefixFilter(const std::vector<std::string_view>& keys, std::size_t totalBytes);

    // Follows byte from state; false (state unchanged) when no key goes on
    // with it after the bytes walked so far. REQUIRES: byte ASCII-lower-cased.
    bool Next(State& state, unsigned char byte) const {
        const State next = Step(state, byte);
        if (!MayHold(next, kPrefixBits)) return false;
        state = next;
        return true;
    }
    // True when a key may end at state; false when none does.
    bool IsWord(State state) const { return MayHold(state, kWordBits); }

    std::size_t MemoryBytes() const { return m_blocks.size() * sizeof(std::uint64_t); }

private:
    // Where in a state's mixed hash the two bits of each kind of entry are
    // read: six bits a bit, below the 32 that pick the block.
    static constexpr int kPrefixBits = 0;
    static constexpr int kWordBits = 12;

    // FNV-1a over the bytes: one multiply a step.
    static State Step(State state, unsigned char byte) { return (state ^ byte) * 0x100000001B3ull; }
    // Spreads a state's 64 bits: the high half picks the block (as a
    // fraction of the block count), the low 24 bits the bits in it.
    static std::uint64_t Mix(std::uint64_t x) {
        x ^= x >> 32;
        x *= 0xD6E8FEB86659FD93ull;
        return x ^ (x >> 32);
    }
    static std::uint64_t BitsOf(std::uint64_t mixed, int kind) {
        return (std::uint64_t{1} << ((mixed >> kind) & 63)) |
               (std::uint64_t{1} << ((mixed >> (kind + 6)) & 63));
    }
    bool MayHold(State state, int kind) const {
        const std::uint64_t mixed = Mix(state);
        const std::uint64_t bits = BitsOf(mixed, kind);
        return (m_blocks[BlockOf(mixed)] & bits) == bits;
    }
    std::size_t BlockOf(std::uint64_t mixed) const {
        return static_cast<std::size_t>(((mixed >> 32) * m_blockCount) >> 32);
    }
    void Insert(State state, int kind);

    std::vector<std::uint64_t> m_blocks;
    std::uint64_t m_blockCount = 1;
};

class WordIndex {
public:
    enum Direction : unsigned { kForward = 1, kBackward = 2 };
    // Dictionaries with more key text than this get no filters.
    static constexpr std::size_t kMaxIndexedKeyBytes = std::size_t{64} << 20;

    // directions: kForward, kBackward or both.
    WordIndex(const TStringHashTrie& dictionary, unsigned directions);

    const TStringHashTrie& Dictionary() const { return m_dictionary; }
    // The keys as they read (null when not built).
    const PrefixFilter* Forward() const { return m_forward.get(); }
    // The keys read from their last byte to their first (null when not
    // built).
    const PrefixFilter* Backward() const { return m_backward.get(); }
    std::size_t MemoryBytes() const;

private:
    const TStringHashTrie& m_dictionary;
    std::unique_ptr<PrefixFilter> m_forward;
    std::unique_ptr<PrefixFilter> m_backward;
};

}  // namespace corvantis
