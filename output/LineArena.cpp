#include "output/LineArena.h"

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "base/PageMemory.h"
#include "output/SortedLists.h"

namespace corvantis {
namespace {

constexpr std::size_t kHeadSize = 16;
// From this budget on, memory is taken in huge pages: the six lists' last,
// partly filled pages then cost under 5 % of it.
constexpr std::uint64_t kHugePageBudget = std::uint64_t{256} << 20;
// Records are copied into blocks of a sixteenth of the budget, at most this.
constexpr std::size_t kMaximumBlockSize = std::size_t{8} << 20;

// An index is touched ahead of its last entry by a quarter of what it holds,
// at least a page and at most kTouchAhead, and only from kTouchFrom on: a
// small list touches its few pages itself, and is given no more than it
// takes.
constexpr std::size_t kTouchAhead = std::size_t{4} << 20;
constexpr std::size_t kTouchFrom = std::size_t{8} << 20;
constexpr std::size_t kTouchFromEntries = kTouchFrom / sizeof(HeadItem);
// The next block is touched ahead once the lines have filled this many.
constexpr std::size_t kBlocksBeforeSpare = 2;
constexpr std::size_t kNoTouch = std::numeric_limits<std::size_t>::max();

// User-space addresses fit 48 bits on the machines this runs on (x86-64 and
// AArch64 without 57-bit addressing, which a process must ask for).
constexpr int kAddressBits = 48;
constexpr std::uint64_t kAddressMask = (std::uint64_t{1} << kAddressBits) - 1;
constexpr std::uint64_t kLongLine = 0xFFFF;

std::size_t PageSizeFor(std::uint64_t budget) {
    return budget >= kHugePageBudget ? kHugePage : kSmallPage;
}

std::uint64_t ReadVarint(const unsigned char*& p) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char byte = *p++;
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80) return value;
    }
}

// The line of a record and the size of the whole record.
struct RecordLine {
    std::string_view line;
    std::size_t size;
};

RecordLine ViewRecord(const char* record) {
    const auto* p = reinterpret_cast<const unsigned char*>(record);
    const std::size_t lineSize = ReadVarint(p);
    const auto header =
        static_cast<std::size_t>(p - reinterpret_cast<const unsigned char*>(record));
    return {std::string_view(reinterpret_cast<const char*>(p), lineSize), header + lineSize};
}

// Eight bytes as one big-endian number, so that numbers compare as the bytes.
std::uint64_t LoadBigEndian(const char* bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

HeadItem MakeEntry(const char* keyHead, const char* record, std::size_t lineSize) {
    assert((reinterpret_cast<std::uintptr_t>(record) & ~kAddressMask) == 0);
    return {{LoadBigEndian(keyHead), LoadBigEndian(keyHead + 8)},
            reinterpret_cast<std::uintptr_t>(record) |
                (std::min<std::uint64_t>(lineSize, kLongLine) << kAddressBits)};
}

const char* EntryRecord(const HeadItem& entry) {
    return reinterpret_cast<const char*>(entry.payload & kAddressMask);
}

// Write-once data (the lines and their index while a list is read) goes to
// memory with non-temporal stores, so it does not push the dictionaries out
// of the caches: the workers' lookups are mostly cache misses already, and
// every line kept would otherwise cost them more.
void CopyBypassingCaches(char* target, const char* source, std::size_t size) {
#if defined(__SSE2__)
    while (size > 0 && reinterpret_cast<std::uintptr_t>(target) % 16 != 0) {
        *target++ = *source++;
        --size;
    }
    for (; size >= 16; size -= 16, source += 16, target += 16) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(target),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(source)));
    }
#endif
    std::memcpy(target, source, size);
}

// Orders the non-temporal stores before anything that follows, above all
// before the threads that sort read them.
void FinishBypassingCaches() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

}  // namespace

// The arena's thread that touches pages ahead of their use: it only ever
// asks the kernel to fault them in, so it may work on a range that the
// filling thread writes, or one that has moved (mremap) or gone since it was
// asked for: the kernel then touches nothing or pages of another mapping,
// and no byte changes.
class PageToucher {
public:
    PageToucher() : m_thread([this] { Run(); }) {}
    PageToucher(const PageToucher&) = delete;
    PageToucher& operator=(const PageToucher&) = delete;
    ~PageToucher() {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    void Touch(char* begin, std::size_t size) {
        {
            const std::lock_guard lock(m_mutex);
            m_ranges.push_back({begin, size});
        }
        m_changed.notify_all();
    }

    // Until every range asked for is done.
    void Wait() {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return m_ranges.empty() && !m_busy; });
    }

private:
    struct Range {
        char* begin;
        std::size_t size;
    };

    void Run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_stop || !m_ranges.empty(); });
            if (m_ranges.empty()) return;
            const Range range = m_ranges.front();
            m_ranges.pop_front();
            m_busy = true;
            lock.unlock();
#if defined(MADV_POPULATE_WRITE)
            ::madvise(range.begin, range.size, MADV_POPULATE_WRITE);  // a hint: errors do no harm
#endif
            lock.lock();
            m_busy = false;
            if (m_ranges.empty()) m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::condition_variable m_done;
    std::deque<Range> m_ranges;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;  // last: started once the rest is made
};

void AppendVarint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>(0x80 | (value & 0x7F));
        value >>= 7;
    }
    out += static_cast<char>(value);
}

std::string_view EntryLine(const HeadItem& entry) { return ViewRecord(EntryRecord(entry)).line; }

void PrefetchRecord(const HeadItem& entry) { __builtin_prefetch(EntryRecord(entry)); }

std::size_t EntryOutputSize(const HeadItem& entry) {
    const std::uint64_t size = entry.payload >> kAddressBits;
    return (size == kLongLine ? EntryLine(entry).size() : size) + 1;
}

// ---------------------------------------------------------------------------

Block::Block(std::size_t size, std::size_t page)
    : m_size(RoundUpToPage(size, page)), m_data(MapAligned(m_size, page)) {}

Block::Block(Block&& other) noexcept : m_size(other.m_size), m_data(other.m_data) {
    other.m_data = nullptr;
}

Block::~Block() { Unmap(m_data, m_size); }

// ---------------------------------------------------------------------------

void LineIndex::Configure(std::size_t firstBytes, std::size_t page, PageToucher* toucher) {
    m_page = page;
    m_firstEntries = std::max<std::size_t>(RoundUpToPage(firstBytes, page) / sizeof(HeadItem), 1);
    m_toucher = toucher;
    m_touchAt = toucher ? kTouchFromEntries : kNoTouch;
}

std::uint64_t LineIndex::HeldBytes() const {
    return RoundUpToPage(std::max(m_size * sizeof(HeadItem), m_touchedBytes), m_page);
}

void LineIndex::TouchAhead() {
    // The distance ahead, and again when half of it is filled.
    const std::size_t mappedBytes = m_mapped * sizeof(HeadItem);
    const std::size_t ahead =
        std::clamp(RoundUpToPage(m_size * sizeof(HeadItem) / 4, m_page), m_page, kTouchAhead);
    const std::size_t end =
        std::min(mappedBytes, RoundUpToPage(m_size * sizeof(HeadItem) + ahead, m_page));
    if (end > m_touchedBytes) {
        m_toucher->Touch(reinterpret_cast<char*>(m_data) + m_touchedBytes, end - m_touchedBytes);
        m_touchedBytes = end;
    }
    m_touchAt = m_touchedBytes >= mappedBytes
                    ? kNoTouch
                    : std::max(m_size + 1, (m_touchedBytes - std::min(m_touchedBytes, ahead / 2)) /
                                               sizeof(HeadItem));
}

void LineIndex::Store(HeadItem& target, const HeadItem& entry) {
#if defined(__SSE2__)
    auto* words = reinterpret_cast<long long*>(&target);
    _mm_stream_si64(words, static_cast<long long>(entry.head[0]));
    _mm_stream_si64(words + 1, static_cast<long long>(entry.head[1]));
    _mm_stream_si64(words + 2, static_cast<long long>(entry.payload));
#else
    target = entry;
#endif
}

void LineIndex::Release() {
    if (m_toucher) m_toucher->Wait();
    Unmap(m_data, m_mapped * sizeof(HeadItem));
    m_data = nullptr;
    m_size = m_mapped = 0;
    m_touchedBytes = 0;
    m_touchAt = m_toucher ? kTouchFromEntries : kNoTouch;
}

void LineIndex::Grow() {
    const std::size_t entries =
        m_mapped == 0 ? m_firstEntries : m_mapped + std::max(m_mapped / 4, m_firstEntries);
    const std::size_t bytes = entries * sizeof(HeadItem);
    void* memory = m_data == nullptr
                       ? ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)
                       : ::mremap(m_data, m_mapped * sizeof(HeadItem), bytes, MREMAP_MAYMOVE);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    if (m_page > kSmallPage) ::madvise(memory, bytes, MADV_HUGEPAGE);
    m_data = static_cast<HeadItem*>(memory);
    m_mapped = entries;
    if (m_toucher) m_touchAt = std::max(m_size, kTouchFromEntries);
}

// ---------------------------------------------------------------------------

LineArena::LineArena(std::uint64_t budget, bool touchAhead)
    : m_budget(budget),
      m_page(PageSizeFor(budget)),
      m_blockSize(RoundUpToPage(static_cast<std::size_t>(std::clamp<std::uint64_t>(
                                    budget / 16, m_page, kMaximumBlockSize)),
                                m_page)) {
#if defined(MADV_POPULATE_WRITE)
    if (touchAhead && m_page == kHugePage) {
        try {
            m_toucher = std::make_unique<PageToucher>();
        } catch (const std::system_error&) {
            // No thread to be had: the pages are touched as they are filled.
        }
    }
#endif
    // A list's index starts at 1/64 of the budget and grows from there.
    for (LineIndex& index : m_indexes)
        index.Configure(static_cast<std::size_t>(budget / 64), m_page, m_toucher.get());
}

LineArena::~LineArena() { Clear(); }

std::uint64_t LineArena::HeldBytes() const {
    std::uint64_t held = m_blockBytes;
    for (const LineIndex& index : m_indexes) held += index.HeldBytes();
    return held;
}

bool LineArena::WouldPass(const SortRecords& records) const {
    // What the chunk would add at most: its lines, a block it may open, and
    // its entries, in a new page of the index at most.
    const std::size_t count = records.heads.size() / kHeadSize;
    const std::uint64_t wanted =
        records.lines.size() + m_blockSize + count * sizeof(HeadItem) + m_page;
    if (HeldBytes() + wanted <= m_budget) return false;
    return std::any_of(m_indexes.begin(), m_indexes.end(),
                       [](const LineIndex& index) { return !index.empty(); });
}

void LineArena::NewBlock(std::size_t size) {
    if (m_spare && m_spare->Size() >= size) {
        m_blocks.push_back(std::move(*m_spare));  // counted when it was made
        m_spare.reset();
    } else {
        m_blocks.emplace_back(size, m_page);
        m_blockBytes += m_blocks.back().Size();
    }
    m_blockFree = m_blocks.back().Size();
    if (m_toucher && !m_spare && m_blocks.size() >= kBlocksBeforeSpare) {
        m_spare.emplace(m_blockSize, m_page);
        m_blockBytes += m_spare->Size();
        m_toucher->Touch(m_spare->Data(), m_spare->Size());
    }
}

void LineArena::Add(DomainCategory category, const SortRecords& records) {
    LineIndex& index = m_indexes[static_cast<int>(category)];
    // The lines as they are into blocks, as many as the current block takes
    // at once; a record never straddles two blocks.
    const char* lines = records.lines.data();
    const std::size_t size = records.lines.size();
    std::size_t entry = 0;
    for (std::size_t at = 0; at < size;) {
        std::size_t end = at;
        std::size_t entriesEnd = entry;
        while (end < size) {
            const std::size_t recordSize = ViewRecord(lines + end).size;
            if (end + recordSize - at > m_blockFree) break;
            end += recordSize;
            ++entriesEnd;
        }
        if (end == at) {
            NewBlock(std::max(m_blockSize, ViewRecord(lines + at).size));
            continue;
        }
        char* target = m_blocks.back().Data() + (m_blocks.back().Size() - m_blockFree);
        // Written once and read only when sorted: kept out of the caches, where
        // the dictionaries that the workers ask are.
        CopyBypassingCaches(target, lines + at, end - at);
        m_blockFree -= end - at;
        for (const char* record = target; entry < entriesEnd; ++entry) {
            const RecordLine view = ViewRecord(lines + at + (record - target));
            index.PushBackBypassingCaches(
                MakeEntry(records.heads.data() + entry * kHeadSize, record, view.line.size()));
            record += view.size;
        }
        at = end;
    }
    FinishBypassingCaches();
}

void LineArena::Clear() {
    if (m_toucher) m_toucher->Wait();
    for (LineIndex& index : m_indexes) index.Release();
    m_blocks.clear();
    m_spare.reset();
    m_blockBytes = 0;
    m_blockFree = 0;
}

}  // namespace corvantis
