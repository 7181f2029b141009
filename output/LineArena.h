#pragma once
// Where directory mode keeps the lines it is to sort: each list's lines
// copied back to back into fixed blocks that never move, and for each list
// an index of 24 bytes a line (the line's key head and where its record
// is), the only thing the sort moves. Within output/ only.
//
//   record  varint line size | line (as the chunk's records hold it)
//   entry   HeadItem { head: the key's first 16 bytes; payload: the record's
//           address in the low 48 bits, the line's size above them
//           (0xFFFF: look in the record) }
//
// Cost: the lines once, plus the index; memory is taken in pages, huge
// pages under a large budget (a list of millions of lines then takes
// hundreds of page faults, not hundreds of thousands), plain 4 KiB pages
// under a small one, where a huge page a list would be much of the budget.
// HeldBytes counts the pages touched. Address space: the blocks, plus each
// index at most 1.25 times its size and a first mapping of a 64th of the
// budget, so the arena fits an address-space limit not far above the budget.
// Failure: std::bad_alloc when the system gives no more memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "classify/RadixSort.h"
#include "classify/WordSplit.h"

namespace corvantis {

struct SortRecords;

// Appends value as a varint: seven bits a byte, low first.
void AppendVarint(std::string& out, std::uint64_t value);

// The line of an index entry, and its size plus an LF, as written out.
std::string_view EntryLine(const HeadItem& entry);
// Asks the processor to fetch the entry's record ahead of its use: after a
// sort, records are read in no order the prefetcher could guess.
void PrefetchRecord(const HeadItem& entry);
std::size_t EntryOutputSize(const HeadItem& entry);

// One mapping of whole pages.
class Block {
public:
    Block(std::size_t size, std::size_t page);
    Block(Block&& other) noexcept;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    Block& operator=(Block&&) = delete;
    ~Block();
    char* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    std::size_t m_size;
    char* m_data;
};

// The index of one list: an array in a mapping that is filled from its
// start and grown by a quarter with mremap when full, which moves pages, not
// bytes, so growing in small steps costs nothing but a few more calls.
class LineIndex {
public:
    LineIndex() = default;
    LineIndex(const LineIndex&) = delete;
    LineIndex& operator=(const LineIndex&) = delete;
    ~LineIndex() { Release(); }

    void Configure(std::size_t firstBytes, std::size_t page);
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    HeadItem& operator[](std::size_t i) { return m_data[i]; }
    const HeadItem& operator[](std::size_t i) const { return m_data[i]; }
    std::span<HeadItem> Items() { return {m_data, m_size}; }
    // Bytes of memory the written entries take: the pages touched.
    std::uint64_t HeldBytes() const;
    // Written with a non-temporal store (see LineArena::Add).
    void PushBackBypassingCaches(const HeadItem& entry);
    // Empties the index and gives its memory back.
    void Release();

private:
    void Grow();

    std::size_t m_page = 4096;
    std::size_t m_firstEntries = 1;
    HeadItem* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_mapped = 0;
};

class LineArena {
public:
    explicit LineArena(std::uint64_t budget);

    // Whether adding records would take the arena past budget (and it holds
    // anything that a spill could give back).
    bool WouldPass(const SortRecords& records) const;
    // One chunk's records of one list, in input order.
    void Add(DomainCategory category, const SortRecords& records);

    std::uint64_t HeldBytes() const;
    LineIndex& Index(int category) { return m_indexes[category]; }
    // Gives every block and index back.
    void Clear();

private:
    void NewBlock(std::size_t size);

    const std::uint64_t m_budget;
    const std::size_t m_page;  // memory is taken and counted in these
    const std::size_t m_blockSize;
    std::vector<Block> m_blocks;
    std::uint64_t m_blockBytes = 0;
    std::size_t m_blockFree = 0;  // at the end of the last block
    std::array<LineIndex, kDomainCategoryCount> m_indexes;
};

}  // namespace corvantis
