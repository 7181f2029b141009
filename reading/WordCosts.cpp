#include "reading/WordCosts.h"

#include <algorithm>
#include <unordered_map>

namespace corvantis {
namespace {

// Ten bits of filter a prefix state: about one false "yes" in a hundred.
constexpr std::size_t kFilterBitsPerState = 10;

std::size_t SlotCountFor(std::size_t words) {
    std::size_t slots = 16;
    while (slots < words + words / 3 + 1) slots *= 2;
    return slots;
}

}  // namespace

WordCosts::State WordState(std::string_view word) {
    WordCosts::State state = WordCosts::kStart;
    for (const char c : word) state = WordCosts::Step(state, static_cast<unsigned char>(c));
    return state;
}

const WordCostEntry* WordCosts::Find(State state, std::string_view word) const {
    if (m_slots.empty()) return nullptr;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = Mix(state) & mask;; slot = (slot + 1) & mask) {
        const WordCostEntry& entry = m_slots[slot];
        if (entry.State == 0) return nullptr;
        if (entry.State == state && entry.Length == word.size() &&
            m_text.compare(entry.TextOffset, entry.Length, word) == 0)
            return &entry;
    }
}

void WordCostsBuilder::Add(std::string_view word, std::uint16_t cost) {
    if (word.empty() || word.size() > kMaxWordBytes) return;
    m_words.push_back({std::string(word), cost});
}

WordCostsBuilder::Built WordCostsBuilder::Build() const {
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
    std::size_t states = 0;
    for (const Word& word : words) states += word.Text.size();
    const std::size_t blockCount =
        std::max<std::size_t>(1, (states * kFilterBitsPerState + 63) / 64);
    built.Blocks.assign(blockCount, 0);
    const auto insert = [&](WordCosts::State state, int kind) {
        const std::uint64_t mixed = WordCosts::Mix(state);
        built.Blocks[WordCosts::BlockOf(mixed, blockCount)] |= WordCosts::BitsOf(mixed, kind);
    };

    built.Slots.assign(SlotCountFor(words.size()), WordCostEntry{0, 0, 0, 0, 0});
    const std::size_t mask = built.Slots.size() - 1;
    for (const Word& word : words) {
        WordCosts::State state = WordCosts::kStart;
        for (std::size_t i = 0; i < word.Text.size(); ++i) {
            // Every state on the way to the word's last byte is one that a
            // word goes on from.
            insert(state, WordCosts::kPrefixBits);
            state = WordCosts::Step(state, static_cast<unsigned char>(word.Text[i]));
        }
        insert(state, WordCosts::kWordBits);
        if (state == 0) continue;  // the mark of an empty slot; never met in practice
        std::size_t slot = WordCosts::Mix(state) & mask;
        while (built.Slots[slot].State != 0) slot = (slot + 1) & mask;
        built.Slots[slot] = {state, static_cast<std::uint32_t>(built.Text.size()), word.Cost,
                             static_cast<std::uint8_t>(word.Text.size()), 0};
        built.Text += word.Text;
    }
    return built;
}

}  // namespace corvantis
