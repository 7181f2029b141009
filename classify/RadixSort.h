#pragma once
// The one most-significant-byte-first radix sort of the project: it orders
// items by the first sixteen bytes of their sort keys (the head), in place,
// and hands each group of items whose heads are all equal to the caller,
// who orders them by whatever follows (the rest of the key, the line).
//
// Cost: each item is read a few times (about one pass a head byte the group
// still shares, in place, as an American flag sort) instead of some twenty
// comparisons' worth, and no memory beyond the stack; groups below 64 items
// are sorted by std::sort on the heads. Only ties touch anything but the
// items. On threads, ranges and the large groups of the first passes are
// shared out, so even the largest range is not a single-threaded tail.
//
// Failure: an exception from TieOrder passes out (on threads: the first,
// once all have ended); the items are then in some order.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>
#include <string_view>
#include <vector>

namespace corvantis {

// An item to sort: the first sixteen bytes of its key as two big-endian
// words (zero-padded past the key's end), and eight bytes that are the
// caller's, which say what the item stands for.
struct HeadItem {
    std::array<std::uint64_t, 2> head;
    std::uint64_t payload;
};

// The head of a key: its first sixteen bytes, zero-padded.
std::array<std::uint64_t, 2> KeyHead(const std::uint8_t* key, std::size_t size);

// How items whose heads are equal are ordered.
class TieOrder {
public:
    virtual ~TieOrder() = default;
    // Orders [begin, end), whose heads are all equal. Called for different
    // groups on several threads at once.
    virtual void SortTies(HeadItem* begin, HeadItem* end) const = 0;
};

// Sorts items by head, ties by `ties`, on the calling thread.
void SortByHeads(std::span<HeadItem> items, const TieOrder& ties);

// Sorts each range on its own (ranges never mix), on up to `threads`
// threads, the calling one among them.
void SortByHeads(const std::vector<std::span<HeadItem>>& ranges, int threads, const TieOrder& ties);

// The usual tie order: items by the whole key of their lines, then by the
// lines' bytes. lineOf(item) gives an item's line and appendKey(line, key)
// appends its whole key; keys are made only when the lines differ.
template <typename LineOf, typename AppendKey>
void SortTiesByWholeKeys(HeadItem* begin, HeadItem* end, LineOf lineOf, AppendKey appendKey) {
    const std::string_view first = lineOf(*begin);
    if (std::all_of(begin + 1, end, [&](const HeadItem& item) { return lineOf(item) == first; }))
        return;  // one line many times: nothing to order
    const auto n = static_cast<std::size_t>(end - begin);
    std::vector<std::vector<std::uint8_t>> keys(n);
    for (std::size_t i = 0; i < n; ++i) appendKey(lineOf(begin[i]), keys[i]);
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (keys[a] != keys[b]) return keys[a] < keys[b];
        return lineOf(begin[a]) < lineOf(begin[b]);
    });
    std::vector<HeadItem> sorted(n);
    for (std::size_t i = 0; i < n; ++i) sorted[i] = begin[order[i]];
    std::copy(sorted.begin(), sorted.end(), begin);
}

}  // namespace corvantis
