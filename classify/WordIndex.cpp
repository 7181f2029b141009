// Design note: how the cells are placed.
//
//   Cell { uint32 base; uint32 check; }     8 bytes, one array
//     child of node s for byte c:  t = (s.base & 0x7FFFFFFF) + c + 1,
//                                  a child when t.check == s
//     s.base & 0x80000000          a key ends at s
//     check == kFree               unused cell
//
// The keys are sorted, so the keys below one node are one range and its
// children are that range cut by the next byte. Nodes are placed one at a
// time, depth first from an explicit stack (keys may be very long; no
// recursion), so the cells of one word's path are placed one soon after
// the other near the front of the free cells: a walk down a path reads
// neighbouring memory more often than not (breadth first took a third more
// cache misses to walk and three times more to build). A node needs a base at which every child's
// cell is free. The free cells form a doubly linked list; the search for a base walks it from the
// front, and a free cell that has failed as a node's first child kMaxFailures times leaves the list
// for good (it stays unused), so the front does not fill with cells that every later node tries in
// vain. A search that tries kMaxTries cells puts the node past the last cell instead. The array
// ends 257 cells past the largest base, so a walk's load of cell base + c + 1 never leaves it,
// whatever byte comes.

#include "classify/WordIndex.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <string>

#include "base/Ascii.h"

namespace corvantis {
namespace {

constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();
// Enough to place nearly every node near the front; a node that finds no
// base within them costs a few unused cells at the end.
constexpr int kMaxTries = 256;
constexpr std::uint8_t kMaxFailures = 16;
constexpr std::uint32_t kNoCell = kFree;
constexpr std::size_t kChildSpan = 257;  // cells base + 1 ... base + 256

// The keys of a dictionary, lower-cased, one after another.
struct KeyText {
    std::string bytes;
    std::vector<std::uint32_t> ends;  // where each key ends in bytes
    bool tooLong = false;
};

// False when there are more than kMaxIndexedKeyBytes of them.
bool CollectKeys(const TStringHashTrie& dictionary, KeyText& text) {
    dictionary.ForEachKey(
        [](void* context, std::string_view key) {
            auto& t = *static_cast<KeyText*>(context);
            if (t.tooLong || t.bytes.size() + key.size() > WordIndex::kMaxIndexedKeyBytes) {
                t.tooLong = true;
                return;
            }
            t.bytes += key;
            t.ends.push_back(static_cast<std::uint32_t>(t.bytes.size()));
        },
        &text);
    if (text.tooLong) return false;
    for (char& c : text.bytes) c = AsciiToLower(c);
    return true;
}

// The keys (reversed when asked), sorted as unsigned bytes and distinct,
// copied one after another into sorted.bytes in that order: the build then
// reads them front to back. Sorting compares the first eight bytes as one
// number and only ties byte by byte, since most keys differ there.
void SortKeys(const KeyText& text, bool reversed, KeyText& sorted,
              std::vector<std::string_view>& keys) {
    struct Entry {
        std::uint64_t head;
        std::uint32_t start;
        std::uint32_t size;
    };
    std::string bytes = text.bytes;
    std::vector<Entry> entries;
    entries.reserve(text.ends.size());
    std::uint32_t start = 0;
    for (const std::uint32_t end : text.ends) {
        char* first = bytes.data() + start;
        if (reversed) std::reverse(first, bytes.data() + end);
        std::uint64_t head = 0;
        for (std::uint32_t i = 0; i < 8; ++i) {
            head = (head << 8) | (start + i < end ? static_cast<unsigned char>(first[i]) : 0u);
        }
        entries.push_back({head, start, end - start});
        start = end;
    }
    const auto view = [&bytes](const Entry& e) {
        return std::string_view(bytes.data() + e.start, e.size);
    };
    std::sort(entries.begin(), entries.end(), [&view](const Entry& a, const Entry& b) {
        return a.head != b.head ? a.head < b.head : view(a) < view(b);
    });
    sorted.bytes.clear();
    sorted.bytes.reserve(bytes.size());
    sorted.ends.clear();
    std::string_view previous;
    bool first = true;
    for (const Entry& entry : entries) {
        const std::string_view key = view(entry);
        // Keys that differ only in ASCII case are one key of the dictionary.
        if (!first && key == previous) continue;
        first = false;
        previous = key;
        sorted.bytes += key;
        sorted.ends.push_back(static_cast<std::uint32_t>(sorted.bytes.size()));
    }
    keys.clear();
    keys.reserve(sorted.ends.size());
    start = 0;
    for (const std::uint32_t end : sorted.ends) {
        keys.emplace_back(sorted.bytes.data() + start, end - start);
        start = end;
    }
}

}  // namespace

class WordTrieBuilder {
public:
    using Cell = WordTrie::Cell;

    WordTrieBuilder(std::vector<Cell>& cells, std::size_t expectedCells) : m_cells(cells) {
        m_cells.clear();
        const std::size_t reserved = expectedCells + kChildSpan;
        m_cells.reserve(reserved);
        m_links.reserve(reserved);
        Grow(kChildSpan);
        Take(0);
        m_cells[0].check = 0;  // the root is no one's child
    }

    void Build(const std::vector<std::string_view>& keys) {
        struct Pending {
            std::uint32_t cell;
            std::size_t first, last;  // the keys below the node: [first, last)
            std::size_t depth;        // bytes of the prefix that they share
        };
        // Depth first: see the design note.
        std::vector<Pending> stack{{0, 0, keys.size(), 0}};
        std::vector<unsigned char> bytes;
        std::vector<std::size_t> starts;
        while (!stack.empty()) {
            Pending node = stack.back();
            stack.pop_back();
            if (node.first < node.last && keys[node.first].size() == node.depth) {
                m_cells[node.cell].base |= WordTrie::kWordBit;
                ++node.first;  // sorted: the key that ends here comes first
            }
            bytes.clear();
            starts.clear();
            for (std::size_t i = node.first; i < node.last; ++i) {
                const auto c = static_cast<unsigned char>(keys[i][node.depth]);
                if (bytes.empty() || bytes.back() != c) {
                    bytes.push_back(c);
                    starts.push_back(i);
                }
            }
            if (bytes.empty()) continue;
            starts.push_back(node.last);
            const std::uint32_t base = FindBase(bytes);
            m_cells[node.cell].base |= base;
            for (std::size_t b = 0; b < bytes.size(); ++b) {
                const std::uint32_t child = base + bytes[b] + 1;
                Take(child);
                m_cells[child].check = node.cell;
                stack.push_back({child, starts[b], starts[b + 1], node.depth + 1});
            }
        }
        Finish();
    }

private:
    // A free cell's place in the list of free cells.
    struct Link {
        std::uint32_t next = kNoCell;
        std::uint32_t previous = kNoCell;
        std::uint8_t failures = 0;
        bool listed = false;
    };

    std::uint32_t FindBase(const std::vector<unsigned char>& bytes) {
        const std::uint32_t lowest = bytes.front() + 1u;
        int tries = 0;
        for (std::uint32_t cell = m_firstFree; cell != kNoCell && tries < kMaxTries; ++tries) {
            Link& link = m_links[cell];
            const std::uint32_t next = link.next;
            if (cell >= lowest && Fits(cell - lowest, bytes)) return cell - lowest;
            if (++link.failures >= kMaxFailures) Unlink(cell);
            cell = next;
        }
        // Past every cell in use: all free.
        return static_cast<std::uint32_t>(m_cells.size());
    }

    bool Fits(std::uint32_t base, const std::vector<unsigned char>& bytes) const {
        for (const unsigned char c : bytes) {
            const std::size_t cell = std::size_t{base} + c + 1;
            if (cell < m_cells.size() && m_cells[cell].check != kFree) return false;
        }
        return true;
    }

    void Grow(std::size_t size) {
        if (size <= m_cells.size()) return;
        if (size > WordTrie::kBaseMask) throw std::bad_alloc();
        const std::size_t old = m_cells.size();
        const std::size_t grown =
            std::min<std::size_t>(std::max(size, old + old / 2), WordTrie::kBaseMask);
        m_cells.resize(grown, Cell{0, kFree});
        m_links.resize(grown);
        for (std::size_t i = old; i < grown; ++i) {
            const auto cell = static_cast<std::uint32_t>(i);
            Link& link = m_links[i];
            link.listed = true;
            link.previous = m_lastFree;
            if (m_lastFree == kNoCell) {
                m_firstFree = cell;
            } else {
                m_links[m_lastFree].next = cell;
            }
            m_lastFree = cell;
        }
    }

    // Marks a free cell used (growing the array to hold it and the cells
    // that its own children may need).
    void Take(std::uint32_t cell) {
        Grow(std::size_t{cell} + kChildSpan);
        assert(m_cells[cell].check == kFree && "a cell is taken once");
        m_cells[cell].check = 0;
        Unlink(cell);
        m_maxUsed = std::max(m_maxUsed, std::size_t{cell});
    }

    void Unlink(std::uint32_t cell) {
        Link& link = m_links[cell];
        if (!link.listed) return;
        if (link.previous == kNoCell) {
            m_firstFree = link.next;
        } else {
            m_links[link.previous].next = link.next;
        }
        if (link.next == kNoCell) {
            m_lastFree = link.previous;
        } else {
            m_links[link.next].previous = link.previous;
        }
        link = Link{};
    }

    // Cuts the array to what a walk can reach.
    void Finish() {
        std::size_t end = m_maxUsed + 1;
        for (std::size_t i = 0; i <= m_maxUsed; ++i) {
            if (m_cells[i].check == kFree) continue;
            end = std::max(end, std::size_t{m_cells[i].base & WordTrie::kBaseMask} + kChildSpan);
        }
        m_cells.resize(end, Cell{0, kFree});
        m_cells.shrink_to_fit();
    }

    std::vector<Cell>& m_cells;
    std::vector<Link> m_links;
    std::uint32_t m_firstFree = kNoCell;
    std::uint32_t m_lastFree = kNoCell;
    std::size_t m_maxUsed = 0;
};

WordTrie::WordTrie(const std::vector<std::string_view>& keys) {
    assert(std::is_sorted(keys.begin(), keys.end()) && "keys must be sorted");
    // Some 2.5 cells a word for English wordlists.
    WordTrieBuilder builder(m_cells, keys.size() * 3);
    builder.Build(keys);
}

WordIndex::WordIndex(const TStringHashTrie& dictionary, unsigned directions)
    : m_dictionary(dictionary) {
    KeyText text;
    if (directions == 0 || !CollectKeys(dictionary, text)) return;
    KeyText sorted;
    std::vector<std::string_view> keys;
    if ((directions & kForward) != 0) {
        SortKeys(text, false, sorted, keys);
        m_forward = std::make_unique<WordTrie>(keys);
    }
    if ((directions & kBackward) != 0) {
        SortKeys(text, true, sorted, keys);
        m_backward = std::make_unique<WordTrie>(keys);
    }
}

std::size_t WordIndex::MemoryBytes() const {
    return (m_forward ? m_forward->MemoryBytes() : 0) +
           (m_backward ? m_backward->MemoryBytes() : 0);
}

}  // namespace corvantis
