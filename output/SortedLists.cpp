// Design note: records, runs and the split of the work.
//
//   chunk records heads: 16 bytes a line; lines: varint line size | line
//   record        varint line size | line (copied from the chunk's lines)
//   entry         { u64 head[2]; u64: record* in the low 48 bits, the
//                   line's size above them (0xFFFF: look in the record) }
//   run           the lines of one sorted spill of one list, each ended by
//                 LF, with a sample every kSampleStride lines
//
// The head is the first sixteen bytes of the line's composite key
// (SortKeyMaker), zero-padded: the worker that classifies the line makes the
// whole key and keeps only that. A key takes about a byte a character of
// ASCII text, so most domain lines differ within their heads, and the radix
// sort on the heads orders them without the rest; only lines whose heads
// are equal have their keys made again, for those lines alone. Keeping no keys halves the memory a
// line takes (a key is about twice the line's length), and with it the page faults, the copying and
// the sorted runs' reach.
//
// A composite key holds exactly two zero bytes, its two ICU keys' ends, so
// no key is a proper prefix of another, and a short key's head padded with
// zeros orders as the key does. Lines with equal keys order by their bytes.
//
// Records sit back to back in fixed blocks that never move, so an entry
// points straight at its record and the index is the only thing sorted.
// Run lines keep kWordsColumnMark where a words column begins, so the key
// can be made again from the domain line when the run is read back.

#include "output/SortedLists.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <queue>
#include <system_error>
#include <thread>

#include "base/Errors.h"
#include "base/FdIo.h"
#include "base/FileText.h"
#include "base/Threads.h"
#include "classify/Sorting.h"
#include "output/ListFiles.h"
#include "output/PhaseProgress.h"
#include "output/TemporaryFiles.h"

namespace corvantis {
namespace {

// Lines between two samples of a run: few enough for the samples to be
// negligible, many enough to place key-range boundaries within a short scan.
constexpr std::size_t kSampleStride = 4096;
// Below this many lines a list is sorted and written on one thread.
constexpr std::size_t kParallelMinimum = std::size_t{1} << 15;
constexpr std::size_t kWriteBufferSize = std::size_t{1} << 20;
constexpr std::size_t kMinimumReadBuffer = std::size_t{4} << 10;
constexpr std::size_t kMaximumReadBuffer = std::size_t{1} << 20;
constexpr std::size_t kHeadSize = 16;
// Records are copied into blocks of a sixteenth of the budget, at most this.
constexpr std::size_t kMaximumBlockSize = std::size_t{8} << 20;

// ---------------------------------------------------------------------------
// Keys

std::string_view KeyText(std::string_view line, bool wordsColumn) {
    return wordsColumn ? line.substr(0, line.find(kWordsColumnMark)) : line;
}

// The key-making state of one thread: the sorting threads make keys of
// lines whose heads tie, each with its own maker.
SortKeyMaker& ThreadKeyMaker() {
    thread_local SortKeyMaker keys;
    return keys;
}

// A line with its whole composite key, as merges and tie-breaks compare it.
struct KeyedView {
    const std::uint8_t* key;
    std::size_t keySize;
    std::string_view line;
};

struct KeyedLine {
    std::vector<std::uint8_t> key;
    std::string_view line;

    void Make(SortKeyMaker& keys, std::string_view text, bool wordsColumn) {
        key.clear();
        keys.AppendCompositeKey(KeyText(text, wordsColumn), key);
        line = text;
    }
    KeyedView View() const { return {key.data(), key.size(), line}; }
};

int CompareBytes(const void* a, std::size_t aSize, const void* b, std::size_t bSize) {
    if (const int order = std::memcmp(a, b, std::min(aSize, bSize)); order != 0) return order;
    if (aSize != bSize) return aSize < bSize ? -1 : 1;
    return 0;
}

// The key, then the line, each bytewise with the shorter first on a common
// prefix.
int CompareKeyed(const KeyedView& a, const KeyedView& b) {
    if (const int order = CompareBytes(a.key, a.keySize, b.key, b.keySize); order != 0)
        return order;
    return CompareBytes(a.line.data(), a.line.size(), b.line.data(), b.line.size());
}

// ---------------------------------------------------------------------------
// Records and entries

void AppendVarint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>(0x80 | (value & 0x7F));
        value >>= 7;
    }
    out += static_cast<char>(value);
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

// User-space addresses fit 48 bits on the machines this runs on (x86-64 and
// AArch64 without 57-bit addressing, which a process must ask for).
constexpr int kAddressBits = 48;
constexpr std::uint64_t kAddressMask = (std::uint64_t{1} << kAddressBits) - 1;
constexpr std::uint64_t kLongLine = 0xFFFF;

struct Entry {
    std::array<std::uint64_t, 2> head;
    std::uint64_t packed;

    Entry() = default;
    Entry(const char* keyHead, const char* record, std::size_t lineSize)
        : head{LoadBigEndian(keyHead), LoadBigEndian(keyHead + 8)},
          packed(reinterpret_cast<std::uintptr_t>(record) |
                 (std::min<std::uint64_t>(lineSize, kLongLine) << kAddressBits)) {
        assert((reinterpret_cast<std::uintptr_t>(record) & ~kAddressMask) == 0);
    }
    const char* Record() const { return reinterpret_cast<const char*>(packed & kAddressMask); }
    std::string_view Line() const { return ViewRecord(Record()).line; }
    // The line's size plus its LF, without a look at the record.
    std::size_t OutputSize() const {
        const std::uint64_t size = packed >> kAddressBits;
        return (size == kLongLine ? Line().size() : size) + 1;
    }
};

// ---------------------------------------------------------------------------
// Blocks

// Blocks are mappings of their own, in whole pages of the budget's page
// size. Under a large budget that is a huge page, and the kernel is asked
// for huge pages: a list of millions of records then takes hundreds of page
// faults, not hundreds of thousands (each a few microseconds, on a virtual
// machine more). Under a small budget a huge page a list would be much of
// the budget, so plain pages serve. A spill gives the memory back to the
// system at once, where the allocator might keep it. Nothing is zeroed
// first; every byte used is written before it is read.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kSmallPage = std::size_t{4} << 10;
// From this budget on, memory is taken in huge pages: the six lists' last,
// partly filled pages then cost under 5 % of it.
constexpr std::uint64_t kHugePageBudget = std::uint64_t{256} << 20;

std::size_t PageSizeFor(std::uint64_t budget) {
    return budget >= kHugePageBudget ? kHugePage : kSmallPage;
}

std::size_t RoundUp(std::size_t size, std::size_t page) { return (size + page - 1) / page * page; }

// An anonymous mapping of size bytes (a multiple of page) starting at a
// multiple of page; huge pages asked for when page is a huge page.
char* MapAligned(std::size_t size, std::size_t page) {
    const std::size_t extra = page > kSmallPage ? page : 0;
    const std::size_t mapped = size + extra;
    void* memory = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    auto* start = static_cast<char*>(memory);
    if (extra == 0) return start;
    // Mapped a page larger, then trimmed to a page boundary.
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    char* aligned = start + ((page - address % page) % page);
    if (aligned != start) ::munmap(start, static_cast<std::size_t>(aligned - start));
    const std::size_t tail = mapped - static_cast<std::size_t>(aligned - start) - size;
    if (tail != 0) ::munmap(aligned + size, tail);
    ::madvise(aligned, size, MADV_HUGEPAGE);  // a hint; without it, plain pages
    return aligned;
}

class Block {
public:
    // Rounded up to whole pages.
    Block(std::size_t size, std::size_t page)
        : m_size(RoundUp(size, page)), m_data(MapAligned(m_size, page)) {}
    Block(Block&& other) noexcept : m_size(other.m_size), m_data(other.m_data) {
        other.m_data = nullptr;
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    Block& operator=(Block&&) = delete;
    ~Block() {
        if (m_data) ::munmap(m_data, m_size);
    }
    char* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    std::size_t m_size;
    char* m_data;
};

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

void StoreBypassingCaches(Entry& target, const Entry& entry) {
#if defined(__SSE2__)
    auto* words = reinterpret_cast<long long*>(&target);
    _mm_stream_si64(words, static_cast<long long>(entry.head[0]));
    _mm_stream_si64(words + 1, static_cast<long long>(entry.head[1]));
    _mm_stream_si64(words + 2, static_cast<long long>(entry.packed));
#else
    target = entry;
#endif
}

// Orders the non-temporal stores before anything that follows, above all
// before the threads that sort read them.
void FinishBypassingCaches() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// The index of one list: an array in a mapping that is filled from its
// start and grown by a quarter with mremap when full, which moves pages, not
// bytes (a vector's doubling would copy it some twenty times over for
// millions of entries, and hold the old and the new at once), so growing in
// small steps costs nothing but a few more calls. Only the pages written
// take memory; the address space taken is at most 1.25 times the entries'
// size plus the first mapping, so six lists fit an address-space limit not
// far above the budget.
class EntryArray {
public:
    EntryArray() = default;
    EntryArray(const EntryArray&) = delete;
    EntryArray& operator=(const EntryArray&) = delete;
    ~EntryArray() { Release(); }

    // The first mapping's size in bytes, and the page size memory is
    // counted in.
    void Configure(std::size_t firstBytes, std::size_t page) {
        m_page = page;
        m_firstEntries = std::max<std::size_t>(RoundUp(firstBytes, page) / sizeof(Entry), 1);
    }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    Entry* data() { return m_data; }
    const Entry* data() const { return m_data; }
    Entry& operator[](std::size_t i) { return m_data[i]; }
    const Entry& operator[](std::size_t i) const { return m_data[i]; }
    // Bytes of memory the written entries take: the pages touched.
    std::uint64_t HeldBytes() const { return RoundUp(m_size * sizeof(Entry), m_page); }

    void PushBackBypassingCaches(const Entry& entry) {
        if (m_size == m_mapped) Grow();
        StoreBypassingCaches(m_data[m_size++], entry);
    }

    // Empties the array and gives its memory back.
    void Release() {
        if (m_data) ::munmap(m_data, m_mapped * sizeof(Entry));
        m_data = nullptr;
        m_size = m_mapped = 0;
    }

private:
    void Grow() {
        const std::size_t entries =
            m_mapped == 0 ? m_firstEntries : m_mapped + std::max(m_mapped / 4, m_firstEntries);
        const std::size_t bytes = entries * sizeof(Entry);
        void* memory = m_data == nullptr
                           ? ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)
                           : ::mremap(m_data, m_mapped * sizeof(Entry), bytes, MREMAP_MAYMOVE);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        if (m_page > kSmallPage) ::madvise(memory, bytes, MADV_HUGEPAGE);
        m_data = static_cast<Entry*>(memory);
        m_mapped = entries;
    }

    std::size_t m_page = kSmallPage;
    std::size_t m_firstEntries = 1;
    Entry* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_mapped = 0;
};

// ---------------------------------------------------------------------------
// Sorting

// Orders entries whose heads are all equal by their whole keys: made for
// these lines alone, on the calling thread.
void SortByWholeKeys(Entry* begin, Entry* end, bool wordsColumn) {
    const auto n = static_cast<std::size_t>(end - begin);
    // A line that stands many times in a list ties with itself: nothing to order.
    const std::string_view first = begin->Line();
    if (std::all_of(begin + 1, end, [&](const Entry& e) { return e.Line() == first; })) return;
    std::vector<KeyedLine> keyed(n);
    std::vector<std::size_t> order(n);
    SortKeyMaker& keys = ThreadKeyMaker();
    for (std::size_t i = 0; i < n; ++i) {
        keyed[i].Make(keys, begin[i].Line(), wordsColumn);
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return CompareKeyed(keyed[a].View(), keyed[b].View()) < 0;
    });
    std::vector<Entry> sorted(n);
    for (std::size_t i = 0; i < n; ++i) sorted[i] = begin[order[i]];
    std::copy(sorted.begin(), sorted.end(), begin);
}

// A small group: by heads, then each run of equal heads by whole keys.
void SortSmall(Entry* begin, Entry* end, bool wordsColumn) {
    std::sort(begin, end, [](const Entry& a, const Entry& b) { return a.head < b.head; });
    for (Entry* run = begin; run != end;) {
        Entry* runEnd = run + 1;
        while (runEnd != end && runEnd->head == run->head) ++runEnd;
        if (runEnd - run > 1) SortByWholeKeys(run, runEnd, wordsColumn);
        run = runEnd;
    }
}

// Most significant byte first radix sort on the heads (in place, as in an
// American flag sort), byte by byte until a group is small or its heads are
// equal. It reads each entry a few times instead of some twenty
// comparisons' worth, and touches a record only on a tie.
constexpr std::size_t kRadixMinimum = 64;

int HeadByte(const Entry& e, int byte) {
    return static_cast<int>((e.head[byte / 8] >> (56 - 8 * (byte % 8))) & 0xFF);
}

// Groups [begin, end) by head byte `byte`; starts[b] .. starts[b + 1] is
// group b afterwards.
void GroupByByte(Entry* begin, Entry* end, int byte, std::array<std::size_t, 257>& starts) {
    std::array<std::size_t, 256> counts{};
    for (const Entry* e = begin; e != end; ++e) ++counts[HeadByte(*e, byte)];
    starts[0] = 0;
    for (int b = 0; b < 256; ++b) starts[b + 1] = starts[b] + counts[b];
    std::array<std::size_t, 256> next;
    std::copy(starts.begin(), starts.end() - 1, next.begin());
    for (int b = 0; b < 256; ++b) {
        while (next[b] < starts[b + 1]) {
            Entry& e = begin[next[b]];
            const int home = HeadByte(e, byte);
            if (home == b) {
                ++next[b];
            } else {
                std::swap(e, begin[next[home]++]);
            }
        }
    }
}

void RadixSort(Entry* begin, Entry* end, int byte, bool wordsColumn) {
    for (;;) {
        const auto n = static_cast<std::size_t>(end - begin);
        if (n < kRadixMinimum) {
            SortSmall(begin, end, wordsColumn);
            return;
        }
        if (byte == static_cast<int>(kHeadSize)) {
            SortByWholeKeys(begin, end, wordsColumn);
            return;
        }
        std::array<std::size_t, 257> starts;
        GroupByByte(begin, end, byte, starts);
        // The largest group goes on in this loop rather than recursing.
        int largest = 0;
        for (int b = 1; b < 256; ++b) {
            if (starts[b + 1] - starts[b] > starts[largest + 1] - starts[largest]) largest = b;
        }
        for (int b = 0; b < 256; ++b) {
            if (b != largest && starts[b + 1] - starts[b] > 1)
                RadixSort(begin + starts[b], begin + starts[b + 1], byte + 1, wordsColumn);
        }
        end = begin + starts[largest + 1];
        begin += starts[largest];
        ++byte;
    }
}

// A range of entries to sort, from a head byte on.
struct SortWork {
    Entry* begin;
    Entry* end;
    int byte;  // the head byte that orders within the range
    std::size_t Size() const { return static_cast<std::size_t>(end - begin); }
};

// Sorts several ranges (the lists) on threads that take the largest work
// first: a range too large for a fair share of the whole is split by its
// next head byte, on whichever thread takes it, and its groups go back for
// any thread, so that even the first pass over the largest list is not the
// only work going.
void ParallelSort(std::vector<SortWork> ranges, int threads, bool wordsColumn) {
    std::size_t total = 0;
    for (const SortWork& range : ranges) total += range.Size();
    if (threads <= 1 || total < kParallelMinimum) {
        for (const SortWork& range : ranges)
            RadixSort(range.begin, range.end, range.byte, wordsColumn);
        return;
    }
    const std::size_t share =
        std::max(kParallelMinimum, total / (4 * static_cast<std::size_t>(threads)));
    const auto smaller = [](const SortWork& a, const SortWork& b) { return a.Size() < b.Size(); };
    std::priority_queue<SortWork, std::vector<SortWork>, decltype(smaller)> queue(
        smaller, std::move(ranges));
    std::mutex mutex;
    std::condition_variable more;
    int busy = 0;  // threads splitting a range, whose groups may yet come
    RunOnThreads(threads, [&](int) {
        for (;;) {
            SortWork work{};
            {
                std::unique_lock lock(mutex);
                more.wait(lock, [&] { return !queue.empty() || busy == 0; });
                if (queue.empty()) return;
                work = queue.top();
                queue.pop();
                if (work.Size() <= share || work.byte == static_cast<int>(kHeadSize)) {
                    lock.unlock();
                    RadixSort(work.begin, work.end, work.byte, wordsColumn);
                    continue;
                }
                ++busy;
            }
            std::array<std::size_t, 257> starts;
            GroupByByte(work.begin, work.end, work.byte, starts);
            {
                const std::lock_guard lock(mutex);
                for (int b = 0; b < 256; ++b) {
                    if (starts[b + 1] - starts[b] > 1)
                        queue.push(
                            {work.begin + starts[b], work.begin + starts[b + 1], work.byte + 1});
                }
                --busy;
            }
            more.notify_all();
        }
    });
}

// A write buffer that flushes at positions of fd, for parts of one file that
// threads write side by side.
class PositionedWriter {
public:
    PositionedWriter(int fd, std::uint64_t offset, const std::filesystem::path& name)
        : m_fd(fd), m_offset(offset), m_name(name) {
        m_buffer.reserve(kWriteBufferSize + 4096);
    }
    // keepMark: as it stands (into a run, or a line without words).
    void AddLine(std::string_view recordLine, bool keepMark) {
        if (keepMark) {
            m_buffer += recordLine;
        } else {
            AppendOutputLine(m_buffer, recordLine);
        }
        m_buffer += '\n';
        if (m_buffer.size() >= kWriteBufferSize) Flush();
    }
    void Flush() {
        WriteAllAt(m_fd, m_buffer, m_offset, m_name);
        m_offset += m_buffer.size();
        m_buffer.clear();
    }
    std::uint64_t Offset() const { return m_offset + m_buffer.size(); }

private:
    int m_fd;
    std::uint64_t m_offset;
    const std::filesystem::path& m_name;
    std::string m_buffer;
};

// ---------------------------------------------------------------------------
// Runs

struct Sample {
    std::vector<std::uint8_t> key;
    std::string line;
    std::uint64_t offset;  // of the sampled line in its run

    KeyedView View() const { return {key.data(), key.size(), line}; }
};

struct Run {
    std::filesystem::path path;
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
    std::vector<Sample> samples;  // ascending
};

// Reads the lines of a run between two offsets, making each line's key
// anew for the merge to compare.
class RunCursor {
public:
    RunCursor(const Run& run, int fd, std::uint64_t begin, std::uint64_t end,
              std::size_t bufferSize, SortKeyMaker& keys, bool wordsColumn)
        : m_run(run),
          m_fd(fd),
          m_next(begin),
          m_end(end),
          m_bufferSize(bufferSize),
          m_keys(keys),
          m_wordsColumn(wordsColumn) {}

    // Moves to the next line; false past the last.
    bool Advance() {
        m_lineOffset = m_next;
        if (m_next >= m_end) return false;
        std::size_t newline;
        while ((newline = m_buffer.find('\n', m_position)) == std::string::npos) Refill();
        const std::string_view line =
            std::string_view(m_buffer).substr(m_position, newline - m_position);
        m_next += newline + 1 - m_position;
        m_position = newline + 1;
        m_keyed.Make(m_keys, line, m_wordsColumn);
        return true;
    }
    KeyedView View() const { return m_keyed.View(); }
    const std::vector<std::uint8_t>& Key() const { return m_keyed.key; }
    std::string_view Line() const { return m_keyed.line; }
    // Where the current line starts in the run.
    std::uint64_t LineOffset() const { return m_lineOffset; }

private:
    void Refill() {
        m_buffer.erase(0, m_position);
        m_position = 0;
        // The file position of the buffer's end: what is left unread starts there.
        const std::uint64_t from = m_next + m_buffer.size();
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(std::max(m_bufferSize, m_buffer.size()), m_end - from));
        if (want == 0) ThrowFileError(EIO, m_run.path);  // a run cut short
        const std::size_t kept = m_buffer.size();
        m_buffer.resize(kept + want);
        std::size_t got = 0;
        while (got < want) {
            const ssize_t n = ::pread(m_fd, m_buffer.data() + kept + got, want - got,
                                      static_cast<off_t>(from + got));
            if (n < 0) {
                if (errno == EINTR) continue;
                ThrowFileError(errno, m_run.path);
            }
            if (n == 0) ThrowFileError(EIO, m_run.path);
            got += static_cast<std::size_t>(n);
        }
    }

    const Run& m_run;
    int m_fd;
    std::uint64_t m_next;  // file offset of the next line to read
    std::uint64_t m_end;
    std::uint64_t m_lineOffset = 0;
    std::size_t m_bufferSize;
    SortKeyMaker& m_keys;
    bool m_wordsColumn;
    std::string m_buffer;  // file bytes from m_next - m_position on
    std::size_t m_position = 0;
    KeyedLine m_keyed;
};

struct Segment {
    const Run* run;
    int fd;
    std::uint64_t begin;
    std::uint64_t end;
};

// How far a merge has come, shared by the threads of one.
struct MergeProgress {
    PhaseProgress* progress;  // null: none shown (merges of runs into runs)
    std::atomic<std::uint64_t> done{0};
    std::uint64_t total = 0;

    void Add(std::uint64_t lines) {
        const std::uint64_t now = done += lines;
        if (progress) progress->UpdatePhase("merging", now, total);
    }
};

// Merges segments in key order into out. When samples is given, every
// kSampleStride-th line's key, line and offset go there (the output is a
// run). keepMark: write lines as they stand.
void MergeSegments(const std::vector<Segment>& segments, std::size_t bufferSize, bool wordsColumn,
                   PositionedWriter& out, bool keepMark, std::vector<Sample>* samples,
                   MergeProgress& linesDone) {
    SortKeyMaker& keys = ThreadKeyMaker();
    std::vector<std::unique_ptr<RunCursor>> cursors;
    const auto greater = [](const RunCursor* a, const RunCursor* b) {
        return CompareKeyed(a->View(), b->View()) > 0;
    };
    std::priority_queue<RunCursor*, std::vector<RunCursor*>, decltype(greater)> heap(greater);
    for (const Segment& segment : segments) {
        if (segment.begin >= segment.end) continue;
        cursors.push_back(std::make_unique<RunCursor>(*segment.run, segment.fd, segment.begin,
                                                      segment.end, bufferSize, keys, wordsColumn));
        if (cursors.back()->Advance()) heap.push(cursors.back().get());
    }
    std::uint64_t written = 0;
    while (!heap.empty()) {
        RunCursor* next = heap.top();
        heap.pop();
        if (samples && written % kSampleStride == 0)
            samples->push_back({next->Key(), std::string(next->Line()), out.Offset()});
        out.AddLine(next->Line(), keepMark);
        if (++written % 65536 == 0) linesDone.Add(65536);
        if (next->Advance()) heap.push(next);
    }
    linesDone.Add(written % 65536);
    out.Flush();
}

// The first offset in run at which a line is not below bound.
std::uint64_t LowerBound(const Run& run, int fd, const KeyedView& bound, bool wordsColumn) {
    // Start at the last sample below the bound: at most a stride to scan.
    std::uint64_t from = 0;
    const auto after =
        std::partition_point(run.samples.begin(), run.samples.end(),
                             [&](const Sample& s) { return CompareKeyed(s.View(), bound) < 0; });
    if (after != run.samples.begin()) from = std::prev(after)->offset;
    RunCursor cursor(run, fd, from, run.bytes, kMinimumReadBuffer * 16, ThreadKeyMaker(),
                     wordsColumn);
    while (cursor.Advance()) {
        if (CompareKeyed(cursor.View(), bound) >= 0) return cursor.LineOffset();
    }
    return run.bytes;
}

// A new, empty run file in folder, open for writing.
FileDescriptor CreateRunFile(const std::filesystem::path& folder, std::size_t& nextNumber,
                             Run& run) {
    run.path = folder / ("run-" + std::to_string(nextNumber++));
    FileDescriptor file(::open(run.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file.Get() < 0) ThrowFileError(errno, run.path);
    return file;
}

// Files this process may still open: the open-file limit
// (getrlimit(RLIMIT_NOFILE)) less those open now and a margin for what other
// threads and the list writer open meanwhile. Never below 2.
std::size_t FilesLeftToOpen() {
    constexpr std::size_t kSpareFiles = 16;
    constexpr std::uint64_t kMostFiles = std::uint64_t{1} << 16;
    rlimit limit{};
    std::uint64_t most = kMostFiles;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        most = std::min<std::uint64_t>(most, limit.rlim_cur);
    std::uint64_t open = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc/self/fd", error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
        ++open;
    if (error) open = kSpareFiles;  // no /proc: a second margin instead
    const std::uint64_t left = most > open + kSpareFiles ? most - open - kSpareFiles : 0;
    return static_cast<std::size_t>(std::max<std::uint64_t>(left, 2));
}

class OpenRuns {
public:
    explicit OpenRuns(const std::vector<Run>& runs) {
        for (const Run& run : runs) {
            m_files.emplace_back(::open(run.path.c_str(), O_RDONLY | O_CLOEXEC));
            if (m_files.back().Get() < 0) ThrowFileError(errno, run.path);
        }
    }
    int Fd(std::size_t index) const { return m_files[index].Get(); }

private:
    std::vector<FileDescriptor> m_files;
};

}  // namespace

// ---------------------------------------------------------------------------

void AppendSortRecord(SortRecords& records, SortKeyMaker& keys, std::string_view line) {
    AppendSortRecord(records, keys, KeyText(line, true), line);
}

void AppendSortRecord(SortRecords& records, SortKeyMaker& keys, std::string_view keyText,
                      std::string_view line) {
    thread_local std::vector<std::uint8_t> key;
    key.clear();
    keys.AppendCompositeKey(keyText, key);
    char head[kHeadSize] = {};
    std::memcpy(head, key.data(), std::min(key.size(), kHeadSize));
    records.heads.append(head, kHeadSize);
    AppendVarint(records.lines, line.size());
    records.lines += line;
}

void AppendOutputLine(std::string& out, std::string_view recordLine) {
    const std::size_t mark = recordLine.find(kWordsColumnMark);
    if (mark == std::string_view::npos) {
        out += recordLine;
        return;
    }
    out += recordLine.substr(0, mark);
    out += '\t';
    out += recordLine.substr(mark + 1);
}

struct SortedLists::Impl {
    Impl(const SortedListsSettings& s, PhaseProgress& p)
        : settings(s),
          progress(p),
          page(PageSizeFor(s.MemoryBudget)),
          blockSize(RoundUp(static_cast<std::size_t>(std::clamp<std::uint64_t>(
                                s.MemoryBudget / 16, page, kMaximumBlockSize)),
                            page)) {
        // A list's index starts at 1/64 of the budget and doubles from there.
        for (EntryArray& list : entries)
            list.Configure(static_cast<std::size_t>(s.MemoryBudget / 64), page);
    }

    ~Impl() {
        if (!spillFolder.empty()) TemporaryFiles::Remove(spillFolder);
    }

    std::uint64_t HeldBytes() const {
        std::uint64_t held = blockBytes;
        for (const EntryArray& list : entries) held += list.HeldBytes();
        return held;
    }

    bool HoldsAnything() const {
        for (const EntryArray& list : entries) {
            if (!list.empty()) return true;
        }
        return false;
    }

    void NewBlock(std::size_t size) {
        blocks.emplace_back(size, page);
        blockBytes += blocks.back().Size();
        blockFree = blocks.back().Size();
    }

    void Add(DomainCategory category, const SortRecords& records);
    void Spill();
    void WriteRun(int category, const EntryArray& list);
    void SortInMemory(ListFilesWriter& writer);
    void Merge(ListFilesWriter& writer);
    void ReduceRuns(int category, std::size_t fanIn);

    SortedListsSettings settings;
    PhaseProgress& progress;
    // Memory is taken and counted in pages of this size.
    const std::size_t page;
    const std::size_t blockSize;
    std::vector<Block> blocks;
    std::uint64_t blockBytes = 0;
    std::size_t blockFree = 0;  // at the end of the last block
    std::array<EntryArray, kDomainCategoryCount> entries;
    std::array<std::uint64_t, kDomainCategoryCount> lineCounts{};

    std::filesystem::path spillFolder;  // empty until the first spill
    FileDescriptor spillLock;
    std::array<std::vector<Run>, kDomainCategoryCount> runs;
    std::size_t runsWritten = 0;
    std::size_t nextRunNumber = 0;
};

void SortedLists::Impl::Add(DomainCategory category, const SortRecords& records) {
    if (records.empty()) return;
    EntryArray& list = entries[static_cast<int>(category)];
    const std::size_t count = records.heads.size() / kHeadSize;
    // What this chunk would add at most: its lines, a block it may open,
    // and its entries, in a new huge page of the index at most.
    const std::uint64_t wanted = records.lines.size() + blockSize + count * sizeof(Entry) + page;
    if (HeldBytes() + wanted > settings.MemoryBudget && HoldsAnything()) Spill();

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
            if (end + recordSize - at > blockFree) break;
            end += recordSize;
            ++entriesEnd;
        }
        if (end == at) {
            NewBlock(std::max(blockSize, ViewRecord(lines + at).size));
            continue;
        }
        char* target = blocks.back().Data() + (blocks.back().Size() - blockFree);
        // Written once and read only when sorted: kept out of the caches, where
        // the dictionaries that the workers ask are.
        CopyBypassingCaches(target, lines + at, end - at);
        blockFree -= end - at;
        for (const char* record = target; entry < entriesEnd; ++entry) {
            const RecordLine view = ViewRecord(lines + at + (record - target));
            list.PushBackBypassingCaches(
                Entry(records.heads.data() + entry * kHeadSize, record, view.line.size()));
            record += view.size;
        }
        at = end;
    }
    FinishBypassingCaches();
    lineCounts[static_cast<int>(category)] += count;
}

void SortedLists::Impl::Spill() {
    if (spillFolder.empty()) {
        std::string pattern = settings.SpillParent / (std::string(kSpillFolderPrefix) + "XXXXXX");
        if (!TemporaryFiles::CreateFolder(pattern)) ThrowFileError(errno, settings.SpillParent);
        spillFolder = pattern;
        // Held while the run lives: a later run tells a stale folder by
        // being able to lock it.
        spillLock = FileDescriptor(::open(spillFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (spillLock.Get() < 0 || ::flock(spillLock.Get(), LOCK_EX | LOCK_NB) != 0)
            ThrowFileError(errno, spillFolder);
    }
    for (int c = 0; c < kDomainCategoryCount; ++c) {
        if (entries[c].empty()) continue;
        ParallelSort({{entries[c].data(), entries[c].data() + entries[c].size(), 0}},
                     settings.Threads, settings.WordsColumn);
        WriteRun(c, entries[c]);
        entries[c].Release();
    }
    blocks.clear();
    blockBytes = 0;
    blockFree = 0;
}

void SortedLists::Impl::WriteRun(int category, const EntryArray& list) {
    Run run;
    const FileDescriptor file = CreateRunFile(spillFolder, nextRunNumber, run);
    PositionedWriter out(file.Get(), 0, run.path);
    SortKeyMaker& keys = ThreadKeyMaker();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string_view line = list[i].Line();
        if (i % kSampleStride == 0) {
            KeyedLine keyed;
            keyed.Make(keys, line, settings.WordsColumn);
            run.samples.push_back({std::move(keyed.key), std::string(line), out.Offset()});
        }
        out.AddLine(line, true);
    }
    out.Flush();
    run.bytes = out.Offset();
    run.lines = list.size();
    runs[category].push_back(std::move(run));
    ++runsWritten;
}

void SortedLists::Impl::SortInMemory(ListFilesWriter& writer) {
    std::uint64_t total = 0;
    for (const auto& list : entries) total += list.size();
    // All six at once: the small lists keep threads busy while the first
    // pass over the largest one runs.
    progress.UpdatePhase("sorting", 0, total);
    std::vector<SortWork> ranges;
    for (EntryArray& list : entries) ranges.push_back({list.data(), list.data() + list.size(), 0});
    ParallelSort(std::move(ranges), settings.Threads, settings.WordsColumn);

    std::uint64_t done = 0;
    const bool keepMark = !settings.WordsColumn;
    for (int c = 0; c < kDomainCategoryCount; ++c) {
        EntryArray& list = entries[c];
        writer.Write(static_cast<DomainCategory>(c),
                     [&](int fd, const std::filesystem::path& name) {
                         // Parts of equal line counts, each written at the offset that the
                         // parts before it end at.
                         const int parts = list.size() < kParallelMinimum ? 1 : settings.Threads;
                         std::vector<std::size_t> starts(static_cast<std::size_t>(parts) + 1);
                         for (int p = 0; p <= parts; ++p)
                             starts[p] = list.size() * static_cast<std::size_t>(p) / parts;
                         std::vector<std::uint64_t> offsets(static_cast<std::size_t>(parts) + 1, 0);
                         for (int p = 0; p < parts; ++p) {
                             std::uint64_t bytes = 0;
                             for (std::size_t i = starts[p]; i < starts[p + 1]; ++i)
                                 bytes += list[i].OutputSize();
                             offsets[p + 1] = offsets[p] + bytes;
                         }
                         progress.UpdatePhase("writing", done, total);
                         RunOnThreads(parts, [&](int p) {
                             PositionedWriter out(fd, offsets[p], name);
                             for (std::size_t i = starts[p]; i < starts[p + 1]; ++i)
                                 out.AddLine(list[i].Line(), keepMark);
                             out.Flush();
                         });
                     });
        done += list.size();
        list.Release();
    }
    blocks.clear();
    blockBytes = 0;
}

void SortedLists::Impl::ReduceRuns(int category, std::size_t fanIn) {
    std::vector<Run>& list = runs[category];
    MergeProgress ignored{nullptr};
    while (list.size() > fanIn) {
        std::vector<Run> merged;
        for (std::size_t first = 0; first < list.size(); first += fanIn) {
            const std::size_t last = std::min(first + fanIn, list.size());
            if (last - first == 1) {
                merged.push_back(std::move(list[first]));
                continue;
            }
            std::vector<Run> group(
                std::make_move_iterator(list.begin() + static_cast<std::ptrdiff_t>(first)),
                std::make_move_iterator(list.begin() + static_cast<std::ptrdiff_t>(last)));
            Run run;
            {
                const OpenRuns open(group);
                std::vector<Segment> segments;
                for (std::size_t i = 0; i < group.size(); ++i) {
                    segments.push_back({&group[i], open.Fd(i), 0, group[i].bytes});
                    run.lines += group[i].lines;
                }
                const FileDescriptor file = CreateRunFile(spillFolder, nextRunNumber, run);
                PositionedWriter out(file.Get(), 0, run.path);
                const std::size_t buffer = std::max<std::size_t>(
                    kMinimumReadBuffer,
                    static_cast<std::size_t>(settings.MemoryBudget / 2 / group.size()));
                MergeSegments(segments, std::min(buffer, kMaximumReadBuffer), settings.WordsColumn,
                              out, true, &run.samples, ignored);
                run.bytes = out.Offset();
            }
            for (const Run& old : group) ::unlink(old.path.c_str());
            merged.push_back(std::move(run));
        }
        list.swap(merged);
    }
}

void SortedLists::Impl::Merge(ListFilesWriter& writer) {
    const int threads = std::max(1, settings.Threads);
    // Read buffers of all threads together take at most half the budget.
    const std::size_t buffersFanIn = std::max<std::size_t>(
        2, static_cast<std::size_t>(settings.MemoryBudget / 2 / threads / kMinimumReadBuffer));
    MergeProgress done{&progress};
    for (const auto& count : lineCounts) done.total += count;

    for (int c = 0; c < kDomainCategoryCount; ++c) {
        // Asked anew for each list: the lists written so far stay open.
        // A merge into a spill file holds that file open too.
        ReduceRuns(c, std::min(buffersFanIn, std::max<std::size_t>(2, FilesLeftToOpen() - 1)));
        const std::vector<Run>& list = runs[c];
        writer.Write(static_cast<DomainCategory>(c), [&](int fd,
                                                         const std::filesystem::path& name) {
            if (list.empty()) return;
            const OpenRuns open(list);
            std::uint64_t lines = 0;
            for (const Run& run : list) lines += run.lines;

            // Splitters: evenly spaced among all samples of all runs.
            std::vector<const Sample*> samples;
            for (const Run& run : list) {
                for (const Sample& sample : run.samples) samples.push_back(&sample);
            }
            std::sort(samples.begin(), samples.end(), [](const Sample* a, const Sample* b) {
                return CompareKeyed(a->View(), b->View()) < 0;
            });
            int parts = lines < kParallelMinimum ? 1 : threads;
            std::vector<const Sample*> splitters;
            for (int p = 1; p < parts; ++p) {
                const Sample* splitter =
                    samples[samples.size() * static_cast<std::size_t>(p) / parts];
                if (splitters.empty() ||
                    CompareKeyed(splitters.back()->View(), splitter->View()) != 0)
                    splitters.push_back(splitter);
            }
            parts = static_cast<int>(splitters.size()) + 1;

            // bounds[p][r]: where part p starts in run r.
            std::vector<std::vector<std::uint64_t>> bounds(
                static_cast<std::size_t>(parts) + 1, std::vector<std::uint64_t>(list.size(), 0));
            for (std::size_t r = 0; r < list.size(); ++r) bounds[parts][r] = list[r].bytes;
            RunOnThreads(parts - 1, [&](int s) {
                const KeyedView bound = splitters[s]->View();
                for (std::size_t r = 0; r < list.size(); ++r)
                    bounds[s + 1][r] = LowerBound(list[r], open.Fd(r), bound, settings.WordsColumn);
            });
            const std::size_t buffer = std::clamp<std::size_t>(
                static_cast<std::size_t>(settings.MemoryBudget / 2 / parts / list.size()),
                kMinimumReadBuffer, kMaximumReadBuffer);
            RunOnThreads(parts, [&](int p) {
                std::uint64_t offset = 0;
                std::vector<Segment> segments;
                for (std::size_t r = 0; r < list.size(); ++r) {
                    offset += bounds[p][r];
                    segments.push_back({&list[r], open.Fd(r), bounds[p][r], bounds[p + 1][r]});
                }
                PositionedWriter out(fd, offset, name);
                MergeSegments(segments, buffer, settings.WordsColumn, out, !settings.WordsColumn,
                              nullptr, done);
            });
        });
    }
}

SortedLists::SortedLists(const SortedListsSettings& settings, PhaseProgress& progress)
    : m_impl(std::make_unique<Impl>(settings, progress)) {}

SortedLists::~SortedLists() = default;

void SortedLists::Add(DomainCategory category, const SortRecords& records) {
    m_impl->Add(category, records);
}

void SortedLists::WriteTo(ListFilesWriter& writer) {
    if (m_impl->spillFolder.empty()) {
        m_impl->SortInMemory(writer);
        return;
    }
    // The rest joins the runs, so that merging holds nothing else.
    m_impl->Spill();
    m_impl->Merge(writer);
}

std::size_t SortedLists::RunsWritten() const { return m_impl->runsWritten; }

void RemoveStaleSpillFolders(const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(SortedLists::kSpillFolderPrefix) ||
            name.size() != SortedLists::kSpillFolderPrefix.size() + 6 || !entry.is_directory(error))
            continue;
        const FileDescriptor lock(::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // A folder that a live run holds stays.
        if (lock.Get() < 0 || ::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) continue;
        std::filesystem::remove_all(entry.path(), error);
    }
}

}  // namespace corvantis
