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
//
// Touching ahead: the kernel zeroes every fresh page on its first write,
// and under huge pages that is most of what keeping the lines costs the one
// thread that keeps them. So, when asked, a thread of the arena's own asks
// for the pages (MADV_POPULATE_WRITE) a little ahead of their use: the next
// block, and the next few MiB of each index. It never writes a byte, so it
// cannot race the filling thread's stores; pages touched ahead count as
// held.
// Failure: std::bad_alloc when the system gives no more memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "classify/RadixSort.h"
#include "classify/WordSplit.h"

namespace corvantis {

struct SortRecords;
class PageToucher;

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

    // toucher: touches pages ahead of the entries written, when not null.
    void Configure(std::size_t firstBytes, std::size_t page, PageToucher* toucher);
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    HeadItem& operator[](std::size_t i) { return m_data[i]; }
    const HeadItem& operator[](std::size_t i) const { return m_data[i]; }
    std::span<HeadItem> Items() { return {m_data, m_size}; }
    // Bytes of memory the written entries take: the pages touched.
    std::uint64_t HeldBytes() const;
    // Written with a non-temporal store (see LineArena::Add).
    void PushBackBypassingCaches(const HeadItem& entry) {
        if (m_size == m_mapped) Grow();
        if (m_size == m_touchAt) TouchAhead();
        Store(m_data[m_size++], entry);
    }
    // Empties the index and gives its memory back.
    void Release();

private:
    static void Store(HeadItem& target, const HeadItem& entry);
    void Grow();
    void TouchAhead();

    std::size_t m_page = 4096;
    std::size_t m_firstEntries = 1;
    PageToucher* m_toucher = nullptr;
    std::size_t m_touchedBytes = 0;    // from the start, asked to be touched
    std::size_t m_touchAt = SIZE_MAX;  // the entry at which to touch further
    HeadItem* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_mapped = 0;
};

class LineArena {
public:
    // touchAhead: touch pages on a thread of the arena's own (when the
    // budget takes huge pages; under small ones it would gain little).
    explicit LineArena(std::uint64_t budget, bool touchAhead = false);
    LineArena(const LineArena&) = delete;
    LineArena& operator=(const LineArena&) = delete;
    ~LineArena();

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

    std::unique_ptr<PageToucher> m_toucher;  // first: the last to go
    const std::uint64_t m_budget;
    const std::size_t m_page;  // memory is taken and counted in these
    const std::size_t m_blockSize;
    std::vector<Block> m_blocks;
    std::uint64_t m_blockBytes = 0;
    std::size_t m_blockFree = 0;   // at the end of the last block
    std::optional<Block> m_spare;  // the next block, touched ahead
    std::array<LineIndex, kDomainCategoryCount> m_indexes;
};

}  // namespace corvantis
