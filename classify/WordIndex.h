#pragma once
// An index of one dictionary's words for the split search of long runs: a
// double-array trie over the ASCII-lower-cased bytes of its keys, read front
// to back (one walk over a name finds every prefix that is a word) and, when
// asked for, a second one over the reversed keys (one walk from the back
// finds every suffix that is a word). The dictionary stays the judge: the
// index is built from its very keys, so a "no" of the index is certain, and
// the search takes no reading before the dictionary has said yes to each of
// its words (WordSplit.cpp).
//
// Cost: memory is 8 bytes a trie cell, and a trie has about one cell per
// distinct prefix of the keys: some 20 to 30 bytes a word and direction for
// English wordlists (the 350k words of wamerican-huge: about 8 MiB forward
// and 8 MiB backward, beside some 25 MiB of the dictionary itself). Building
// copies and sorts the keys and places every cell once: tens of milliseconds
// for 100k words. A step of a walk is one 8-byte load; a walk ends at the
// first byte that no key continues with, so it never runs longer than the
// dictionary's longest word.
// Failure: std::bad_alloc when memory runs out, with nothing built. A
// dictionary of more than kMaxIndexedKeyBytes of key text gets no trie (its
// Forward() and Backward() are null), and the search then asks the
// dictionary alone, as it does without an index.
// REQUIRES: the dictionary does not change while the index is in use.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "dictionary/HashTrie.h"

namespace corvantis {

// A trie as one array of cells. Cell 0 is the root. A node's child for
// byte c is the cell base + c + 1 of that node, when that cell's check names
// the node; base's top bit marks a node at which a key ends.
class WordTrie {
public:
    using State = std::uint32_t;
    static constexpr State kRoot = 0;

    // REQUIRES: keys sorted (as unsigned bytes) and distinct.
    explicit WordTrie(const std::vector<std::string_view>& keys);

    // Follows byte from state; false (state unchanged) when no key goes on
    // with it.
    bool Next(State& state, unsigned char byte) const {
        const std::uint32_t child = (m_cells[state].base & kBaseMask) + byte + 1;
        if (m_cells[child].check != state) return false;
        state = child;
        return true;
    }
    // True when a key ends at state.
    bool IsWord(State state) const { return (m_cells[state].base & kWordBit) != 0; }

    std::size_t MemoryBytes() const { return m_cells.size() * sizeof(Cell); }

private:
    static constexpr std::uint32_t kWordBit = 0x80000000u;
    static constexpr std::uint32_t kBaseMask = 0x7FFFFFFFu;
    struct Cell {
        std::uint32_t base;
        std::uint32_t check;  // the parent's cell; kFree for an unused cell
    };
    friend class WordTrieBuilder;

    std::vector<Cell> m_cells;
};

class WordIndex {
public:
    enum Direction : unsigned { kForward = 1, kBackward = 2 };
    // Dictionaries with more key text than this get no trie: their cells
    // would take some 8 bytes a byte of key text in the worst case.
    static constexpr std::size_t kMaxIndexedKeyBytes = std::size_t{64} << 20;

    // directions: kForward, kBackward or both.
    WordIndex(const TStringHashTrie& dictionary, unsigned directions);

    const TStringHashTrie& Dictionary() const { return m_dictionary; }
    // The trie of the keys as they read (null when not built).
    const WordTrie* Forward() const { return m_forward.get(); }
    // The trie of the keys read from their last byte to their first (null
    // when not built).
    const WordTrie* Backward() const { return m_backward.get(); }
    std::size_t MemoryBytes() const;

private:
    const TStringHashTrie& m_dictionary;
    std::unique_ptr<WordTrie> m_forward;
    std::unique_ptr<WordTrie> m_backward;
};

}  // namespace corvantis
