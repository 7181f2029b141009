#include "reading/WordCosts.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace corvantis {
namespace {

// Ten bits of filter a prefix state: about one false "yes" in a hundred.
constexpr std::size_t kFilterBitsPerState = 10;

// At most three slots in five used: a lookup of a word that is not there (the
// filter's false "yes") then ends after two slots or so.
std::size_t SlotCountFor(std::size_t words) {
    std::size_t slots = 16;
    while (slots * 3 < words * 5 + 1) slots *= 2;
    return slots;
}

}  // namespace

WordCosts::State WordState(std::string_view word) {
    WordCosts::State state = WordCosts::kStart;
    for (const char c : word) state = WordCosts::Step(state, static_cast<unsigned char>(c));
    return state;
}

void MarkWord(std::span<std::uint64_t> blocks, std::string_view word) {
    const auto insert = [&](WordCosts::State state, int kind) {
        const std::uint64_t mixed = WordCosts::Mix(state);
        blocks[WordCosts::BlockOf(mixed, blocks.size())] |= WordCosts::BitsOf(mixed, kind);
    };
    WordCosts::State state = WordCosts::kStart;
    for (const char c : word) {
        // Every state on the way to the word's last byte is one that a word
        // goes on from.
        insert(state, WordCosts::kPrefixBits);
        state = WordCosts::Step(state, static_cast<unsigned char>(c));
    }
    insert(state, WordCosts::kWordBits);
}

std::uint64_t WordHead(std::string_view word) {
    std::uint64_t head = 0;
    std::memcpy(&head, word.data(), std::min<std::size_t>(word.size(), 8));
    return head;
}

const WordCostEntry* WordCosts::Find(State state, std::string_view word) const {
    if (m_slots.empty() || word.empty() || word.size() > kMaxWordBytes) return nullptr;
    const std::uint64_t head = WordHead(word);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = Mix(state) & mask;; slot = (slot + 1) & mask) {
        const WordCostEntry& entry = m_slots[slot];
        if (entry.Length == 0) return nullptr;
        if (entry.Head == head && entry.Length == word.size() &&
            (word.size() <= 8 ||
             std::equal(word.begin() + 8, word.end(), m_text.data() + entry.TextOffset + 8)))
            return &entry;
    }
}

void WordCostsBuilder::Add(std::string_view word, std::uint16_t cost) {
    if (word.empty() || word.size() > kMaxWordBytes) return;
    m_words.push_back({std::string(word), cost});
}

WordCostsBuilder::Built WordCostsBuilder::Build(std::size_t blockCount) const {
    // The lowest cost of each distinct word, in the order first added, so
    // that the same words give the same bytes.
    std::unordered_map<std::string_view, std::size_t> at;
    std::vector<Word> words;
    words.reserve(m_words.size());
    for (const Word& word : m_words) {
        const auto [it, fresh] = at.emplace(word.Text, words.size());
        if (fresh) {
            words.push_back(word);
        } else {
            words[it->second].Cost = std::min(words[it->second].Cost, word.Cost);
        }
    }

    Built built;
    // The filter is sized for the distinct states it marks: words share
    // their prefixes, so there are far fewer than bytes of text.
    std::unordered_set<WordCosts::State> prefixes;
    if (blockCount == 0) {
        for (const Word& word : words) {
            WordCosts::State state = WordCosts::kStart;
            for (const char c : word.Text) {
                prefixes.insert(state);
                state = WordCosts::Step(state, static_cast<unsigned char>(c));
            }
        }
    }
    const std::size_t states = prefixes.size() + words.size();
    if (blockCount == 0)
        blockCount = std::max<std::size_t>(1, (states * kFilterBitsPerState + 63) / 64);
    built.Blocks.assign(blockCount, 0);

    built.Slots.assign(SlotCountFor(words.size()), WordCostEntry{0, 0, 0, 0, 0});
    const std::size_t mask = built.Slots.size() - 1;
    for (const Word& word : words) {
        MarkWord(built.Blocks, word.Text);
        std::size_t slot = WordCosts::Mix(WordState(word.Text)) & mask;
        while (built.Slots[slot].Length != 0) slot = (slot + 1) & mask;
        built.Slots[slot] = {WordHead(word.Text), static_cast<std::uint32_t>(built.Text.size()),
                             word.Cost, static_cast<std::uint8_t>(word.Text.size()), 0};
        built.Text += word.Text;
    }
    return built;
}

}  // namespace corvantis
