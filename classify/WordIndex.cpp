// Design note.
//
// A trie of a large wordlist is the exact answer to "which prefixes are
// words", but it is megabytes of nodes, and a walk is a chain of dependent
// loads that miss the cache at every level below the first few. The walks
// here ask a question that tolerates a rare false "yes" (the dictionary
// confirms every reading), so the trie's nodes are kept only as hashes in a
// Bloom filter:
//
//   state after bytes b1..bn  = FNV-1a(b1..bn)        (64 bits)
//   block of a state = high 32 bits of Mix(state) scaled to the block count
//   entry "prefix"   = two of the block's bits, from bits 0-11 of Mix(state)
//                      (every prefix of a key, the key itself included)
//   entry "word"     = two more, from bits 12-23          (every key)
// A walk asks whether a key ends only where a step has just found a
// prefix, so that question reads a block already in the cache.
//
// Sizing: 4 bits a byte of key text and 8 a key. A key of n bytes adds at
// most n prefix entries and one word entry, and keys share their prefixes,
// so English wordlists come to some 14 bits an entry: about one false "yes"
// in a hundred probes. No entry is ever missing, so no prefix of a key ends
// a walk and no key goes unreported.

#include "classify/WordIndex.h"

#include <algorithm>
#include <future>
#include <string>

#include "base/Ascii.h"
#include "base/Threads.h"

namespace corvantis {
namespace {

constexpr std::size_t kBitsPerKeyByte = 4;
constexpr std::size_t kBitsPerKey = 8;

// The dictionary's keys, lower-cased, one after another.
struct KeyText {
    std::string Bytes;
    std::vector<std::uint32_t> Ends;  // where each key ends in Bytes
    bool TooLong = false;
};

// False when there are more than kMaxIndexedKeyBytes of them.
bool CollectKeys(const TStringHashTrie& dictionary, KeyText& text) {
    dictionary.ForEachKey(
        [](void* context, std::string_view key) {
            auto& t = *static_cast<KeyText*>(context);
            if (t.TooLong || t.Bytes.size() + key.size() > WordIndex::kMaxIndexedKeyBytes) {
                t.TooLong = true;
                return;
            }
            t.Bytes += key;
            t.Ends.push_back(static_cast<std::uint32_t>(t.Bytes.size()));
        },
        &text);
    if (text.TooLong) return false;
    for (char& c : text.Bytes) c = AsciiToLower(c);
    return true;
}

std::vector<std::string_view> Keys(const KeyText& text) {
    std::vector<std::string_view> keys;
    keys.reserve(text.Ends.size());
    std::uint32_t start = 0;
    for (const std::uint32_t end : text.Ends) {
        keys.emplace_back(text.Bytes.data() + start, end - start);
        start = end;
    }
    return keys;
}

}  // namespace

PrefixFilter::PrefixFilter(const std::vector<std::string_view>& keys, std::size_t totalBytes) {
    const std::size_t bits = totalBytes * kBitsPerKeyByte + keys.size() * kBitsPerKey;
    m_blockCount = std::max<std::uint64_t>(1, (bits + 63) / 64);
    m_blocks.assign(static_cast<std::size_t>(m_blockCount), 0);
    for (const std::string_view key : keys) {
        State state = kRoot;
        for (const char c : key) {
            state = Step(state, static_cast<unsigned char>(c));
            Insert(state, kPrefixBits);
        }
        Insert(state, kWordBits);
    }
}

void PrefixFilter::Insert(State state, int kind) {
    const std::uint64_t mixed = Mix(state);
    m_blocks[BlockOf(mixed)] |= BitsOf(mixed, kind);
}

namespace {

// The filter of the keys read back to front.
std::unique_ptr<PrefixFilter> BackwardFilter(const KeyText& text) {
    std::string reversed(text.Bytes.rbegin(), text.Bytes.rend());
    // Reversed whole, the keys are reversed and in reverse order.
    std::vector<std::string_view> keys;
    keys.reserve(text.Ends.size());
    std::uint32_t start = 0;
    for (auto end = text.Ends.rbegin(); end != text.Ends.rend(); ++end) {
        const std::uint32_t size = *end - (end + 1 == text.Ends.rend() ? 0 : *(end + 1));
        keys.emplace_back(reversed.data() + start, size);
        start += size;
    }
    return std::make_unique<PrefixFilter>(keys, reversed.size());
}

}  // namespace

WordIndex::WordIndex(const TStringHashTrie& dictionary, unsigned directions)
    : m_dictionary(dictionary) {
    KeyText text;
    if (directions == 0 || !CollectKeys(dictionary, text)) return;
    const bool forward = (directions & kForward) != 0;
    const bool backward = (directions & kBackward) != 0;
    // Both directions at once: each filter is megabytes of scattered
    // writes, and the program waits for them before its first name.
    std::future<std::unique_ptr<PrefixFilter>> backwardBuilt;
    if (forward && backward) backwardBuilt = StartOrDefer([&text] { return BackwardFilter(text); });
    if (forward) m_forward = std::make_unique<PrefixFilter>(Keys(text), text.Bytes.size());
    if (backwardBuilt.valid()) {
        m_backward = backwardBuilt.get();
    } else if (backward) {
        m_backward = BackwardFilter(text);
    }
}

std::size_t WordIndex::MemoryBytes() const {
    return (m_forward ? m_forward->MemoryBytes() : 0) +
           (m_backward ? m_backward->MemoryBytes() : 0);
}

}  // namespace corvantis
