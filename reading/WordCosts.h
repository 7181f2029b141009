#pragma once
// Words with a cost each, for the reading search: a walk over a name from a
// start position, one byte a step, meets every word of the set that begins
// there, with its cost.
//
// Layout: a blocked Bloom filter over the FNV-1a hash of the bytes walked
// (the state), in which each state picks one 64-bit block and being a
// prefix of a word sets two bits of it, being a word two others; and an
// open-addressed table of the words (linear probing, a power of two of
// slots, at most three in five used), each slot the first bytes of its word, its
// cost, its length and where its text lies. The filter stays in cache and
// has no false "no", so a walk ends at the first byte after which no word
// goes on; a "yes" that it gives for a word is checked in the table, whose
// entry is checked against the word's very bytes, so no false word is ever
// taken.
// WordHead(word): the first eight bytes of a word as an entry holds them.
//
// Cost: some 10 bits of filter a prefix state and 16 bytes a slot; a step is
// one multiply and one load that does not wait on the last step's.
// The same layout serves a model file mapped as it is (ReadingModel.h) and
// the user's own words built in memory at start (WordCostsBuilder).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvantis {

// One word of the table: its first eight bytes (zero-padded), where all of
// its text lies, its cost and length. Length 0 marks an empty slot. A word
// of up to eight bytes is checked against its entry alone, without a
// second trip to memory for its text.
struct WordCostEntry {
    std::uint64_t Head;
    std::uint32_t TextOffset;
    std::uint16_t Cost;
    std::uint8_t Length;
    std::uint8_t Spare;
};
static_assert(sizeof(WordCostEntry) == 16);

// Words are at most this many bytes: longer ones are left out of a set.
inline constexpr std::size_t kMaxWordBytes = 64;

class WordCosts {
public:
    using State = std::uint64_t;
    static constexpr State kStart = 0xCBF29CE484222325ull;

    WordCosts() = default;
    // REQUIRES: slots.size() is a power of two, blocks not empty, and every
    // entry's text lies within text (ReadingModel checks a file for this).
    WordCosts(std::span<const std::uint64_t> blocks, std::span<const WordCostEntry> slots,
              std::string_view text)
        : m_blocks(blocks), m_slots(slots), m_text(text) {}

    bool Empty() const { return m_blocks.empty(); }

    static State Step(State state, unsigned char byte) { return (state ^ byte) * 0x100000001B3ull; }
    // True when some word may go on past the bytes of state.
    bool MayGoOn(State state) const { return MayHold(state, kPrefixBits); }
    // True when a word may end at state; false when none does.
    bool MayEnd(State state) const { return MayHold(state, kWordBits); }
    // Both questions at once, for a walk: the state's block is loaded once.
    struct Probe {
        bool MayEnd;
        bool MayGoOn;
    };
    Probe ProbeState(State state) const {
        const std::uint64_t mixed = Mix(state);
        const std::uint64_t block = m_blocks[BlockOf(mixed, m_blocks.size())];
        const std::uint64_t word = BitsOf(mixed, kWordBits);
        const std::uint64_t prefix = BitsOf(mixed, kPrefixBits);
        return {(block & word) == word, (block & prefix) == prefix};
    }
    // The entry of word, whose bytes hash to state; null when it is no word
    // of the set.
    const WordCostEntry* Find(State state, std::string_view word) const;
    // Asks the memory for the slot where Find(state, ...) starts.
    void Prefetch(State state) const {
        if (!m_slots.empty()) __builtin_prefetch(&m_slots[Mix(state) & (m_slots.size() - 1)]);
    }

    std::span<const std::uint64_t> Blocks() const { return m_blocks; }
    std::span<const WordCostEntry> Slots() const { return m_slots; }
    std::string_view Text() const { return m_text; }

    static std::uint64_t Mix(std::uint64_t x) {
        x ^= x >> 32;
        x *= 0xD6E8FEB86659FD93ull;
        return x ^ (x >> 32);
    }
    static constexpr int kPrefixBits = 0;
    static constexpr int kWordBits = 12;
    static std::uint64_t BitsOf(std::uint64_t mixed, int kind) {
        return (std::uint64_t{1} << ((mixed >> kind) & 63)) |
               (std::uint64_t{1} << ((mixed >> (kind + 6)) & 63));
    }
    static std::size_t BlockOf(std::uint64_t mixed, std::size_t blockCount) {
        return static_cast<std::size_t>(((mixed >> 32) * blockCount) >> 32);
    }

private:
    bool MayHold(State state, int kind) const {
        const std::uint64_t mixed = Mix(state);
        const std::uint64_t bits = BitsOf(mixed, kind);
        return (m_blocks[BlockOf(mixed, m_blocks.size())] & bits) == bits;
    }

    std::span<const std::uint64_t> m_blocks;
    std::span<const WordCostEntry> m_slots;
    std::string_view m_text;
};

std::uint64_t WordHead(std::string_view word);

// The state of a whole word.
WordCosts::State WordState(std::string_view word);

// Sets the filter bits of word in blocks: the prefix bits of every state on
// the way to its last byte, the word bits of the state after it. So words
// can join a filter that holds others (the user's words, the model's).
void MarkWord(std::span<std::uint64_t> blocks, std::string_view word);

// Collects words and costs, then lays them out. A word added twice keeps
// its lower cost; words that are empty or longer than kMaxWordBytes are
// passed over.
class WordCostsBuilder {
public:
    void Add(std::string_view word, std::uint16_t cost);
    std::size_t Size() const { return m_words.size(); }

    struct Built {
        std::vector<std::uint64_t> Blocks;
        std::vector<WordCostEntry> Slots;
        std::string Text;
    };
    // blockCount 0: a filter sized for the words. Throws std::bad_alloc.
    Built Build(std::size_t blockCount = 0) const;

private:
    struct Word {
        std::string Text;
        std::uint16_t Cost;
    };
    std::vector<Word> m_words;
};

}  // namespace corvantis
