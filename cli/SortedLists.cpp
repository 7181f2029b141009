// Design note: records, runs and the split of the work.
//
//   record   varint first key size | varint second key size, 0 when it
//            equals the first | varint line size | first key | second key |
//            line
//
// The composite key (SortKeyMaker) is two ICU keys, of the line without
// hyphens and apostrophes and of the whole line; for most lines, which hold
// neither, the two are equal, and the second is not stored. Comparing the
// first keys and then the second is comparing the composites: each ICU key
// ends in its only zero byte, so neither first key is a prefix of the other.
//   entry    { u64 head: the key's first 8 bytes, big-endian;
//              u64: record* in the low 48 bits, the line's size above them
//              (0xFFFF: look in the record) }
//   run      the lines of one sorted spill of one list, each ended by LF,
//            with a sample every kSampleStride lines: { record, offset }
//
// Records sit back to back in fixed blocks that never move, so an entry
// points straight at its record and the index is the only thing sorted.
// Most comparisons end at the heads. A composite key holds exactly two zero
// bytes, its two ICU keys' ends, so no key is a proper prefix of another,
// and a short key's head padded with zeros still orders right.
//
// Run lines keep kWordsColumnMark where a words column begins, so the key
// can be made again from the domain line when the run is read back.

#include "SortedLists.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <exception>
#include <functional>
#include <mutex>
#include <queue>
#include <system_error>
#include <thread>

#include "Errors.h"
#include "FdIo.h"
#include "FileText.h"
#include "ListFiles.h"
#include "Progress.h"
#include "Sorting.h"
#include "TemporaryFiles.h"

namespace corvantis {
namespace {

// Lines between two samples of a run: few enough for the samples to be
// negligible (some 20 bytes a million lines a byte of record), many enough
// to place key-range boundaries within a short scan.
constexpr std::size_t kSampleStride = 4096;
// Below this many lines a list is sorted and written on one thread.
constexpr std::size_t kParallelMinimum = std::size_t{1} << 15;
constexpr std::size_t kWriteBufferSize = std::size_t{1} << 20;
constexpr std::size_t kMinimumReadBuffer = std::size_t{4} << 10;
constexpr std::size_t kMaximumReadBuffer = std::size_t{1} << 20;

// ---------------------------------------------------------------------------
// Records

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

struct RecordView {
    const char* begin;  // the record itself
    const unsigned char* key;  // the first key
    std::size_t keySize;
    const unsigned char* secondKey;  // the first again when it was not stored
    std::size_t secondKeySize;
    const char* line;
    std::size_t lineSize;
    std::size_t size;  // of the whole record
};

RecordView ViewRecord(const char* record) {
    const auto* p = reinterpret_cast<const unsigned char*>(record);
    const std::size_t keySize = ReadVarint(p);
    const std::size_t storedSecond = ReadVarint(p);
    const std::size_t lineSize = ReadVarint(p);
    const auto* key = p;
    const auto* second = storedSecond ? key + keySize : key;
    const char* line = reinterpret_cast<const char*>(key + keySize + storedSecond);
    const auto header =
        static_cast<std::size_t>(p - reinterpret_cast<const unsigned char*>(record));
    return {record, key,      keySize,  second, storedSecond ? storedSecond : keySize,
            line,   lineSize, header + keySize + storedSecond + lineSize};
}

std::uint64_t KeyHead(const RecordView& r) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i) head = (head << 8) | (i < r.keySize ? r.key[i] : 0u);
    return head;
}

int CompareBytes(const unsigned char* a, std::size_t aSize, const unsigned char* b,
                 std::size_t bSize) {
    if (const int order = std::memcmp(a, b, std::min(aSize, bSize)); order != 0) return order;
    if (aSize != bSize) return aSize < bSize ? -1 : 1;
    return 0;
}

// The composite key, then line, each bytewise with the shorter first on a
// common prefix.
int CompareRecords(const RecordView& a, const RecordView& b) {
    if (const int order = CompareBytes(a.key, a.keySize, b.key, b.keySize); order != 0) return order;
    if (a.secondKey != a.key || b.secondKey != b.key) {
        const int order = CompareBytes(a.secondKey, a.secondKeySize, b.secondKey, b.secondKeySize);
        if (order != 0) return order;
    }
    if (const int order = std::memcmp(a.line, b.line, std::min(a.lineSize, b.lineSize)); order != 0)
        return order;
    if (a.lineSize != b.lineSize) return a.lineSize < b.lineSize ? -1 : 1;
    return 0;
}

// User-space addresses fit 48 bits on the machines this runs on (x86-64 and
// AArch64 without 57-bit addressing, which a process must ask for).
constexpr int kAddressBits = 48;
constexpr std::uint64_t kAddressMask = (std::uint64_t{1} << kAddressBits) - 1;
constexpr std::uint64_t kLongLine = 0xFFFF;

struct Entry {
    std::uint64_t head;
    std::uint64_t packed;

    Entry() = default;
    Entry(std::uint64_t keyHead, const char* record, std::size_t lineSize)
        : head(keyHead),
          packed(reinterpret_cast<std::uintptr_t>(record) |
                 (std::min<std::uint64_t>(lineSize, kLongLine) << kAddressBits)) {
        assert((reinterpret_cast<std::uintptr_t>(record) & ~kAddressMask) == 0);
    }
    const char* Record() const { return reinterpret_cast<const char*>(packed & kAddressMask); }
    // The line's size plus its LF, without a look at the record.
    std::size_t OutputSize() const {
        const std::uint64_t size = packed >> kAddressBits;
        return (size == kLongLine ? ViewRecord(Record()).lineSize : size) + 1;
    }
};

bool EntryLess(const Entry& a, const Entry& b) {
    if (a.head != b.head) return a.head < b.head;
    return CompareRecords(ViewRecord(a.Record()), ViewRecord(b.Record())) < 0;
}

std::vector<std::uint8_t>& KeyScratch() {
    thread_local std::vector<std::uint8_t> scratch;
    return scratch;
}

// ---------------------------------------------------------------------------
// Blocks

// Blocks come in whole huge pages and ask the kernel for huge pages: a list
// of millions of records then takes hundreds of page faults, not hundreds of
// thousands (each a few microseconds, on a virtual machine more). Nothing is
// zeroed first; every byte used is written before it is read.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

struct FreeBlock {
    void operator()(char* block) const { std::free(block); }
};
using Block = std::unique_ptr<char, FreeBlock>;

// REQUIRES: size is a multiple of kHugePage, or smaller than one (the
// small blocks of small budgets, which take plain pages).
char* AllocateBlock(std::size_t size) {
    if (size < kHugePage) {
        void* block = std::malloc(size);
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<char*>(block);
    }
    void* block = std::aligned_alloc(kHugePage, size);
    if (block == nullptr) throw std::bad_alloc();
    ::madvise(block, size, MADV_HUGEPAGE);  // a hint; without it, plain pages
    return static_cast<char*>(block);
}

// ---------------------------------------------------------------------------
// Threads

// Runs work(0) .. work(count - 1) on count threads, the calling thread among
// them. The first exception is rethrown once all have ended.
void RunOnThreads(int count, const std::function<void(int)>& work) {
    if (count <= 0) return;
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto guarded = [&](int index) {
        try {
            work(index);
        } catch (...) {
            const std::lock_guard lock(failureMutex);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    int started = 1;
    try {
        for (; started < count; ++started) threads.emplace_back(guarded, started);
    } catch (const std::system_error&) {
        // Fewer threads only make it slower: the rest runs here.
    }
    guarded(0);
    for (int index = started; index < count; ++index) guarded(index);
    for (std::thread& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
}

// Most significant byte first radix sort on the heads (in place, as in an
// American flag sort), byte by byte until a group is small or its heads are
// equal, then std::sort with the whole comparison. Most lines differ within
// their first eight key bytes, so this reads each entry a few times instead
// of some twenty comparisons' worth, and touches a record only on a tie.
constexpr std::size_t kRadixMinimum = 64;

int HeadByte(const Entry& e, int byte) { return static_cast<int>((e.head >> (56 - 8 * byte)) & 0xFF); }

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

void RadixSort(Entry* begin, Entry* end, int byte) {
    for (;;) {
        const auto n = static_cast<std::size_t>(end - begin);
        if (n < kRadixMinimum || byte == 8) {
            std::sort(begin, end, EntryLess);
            return;
        }
        std::array<std::size_t, 257> starts;
        GroupByByte(begin, end, byte, starts);
        // One group of all: on to the next byte without recursing.
        int largest = 0;
        for (int b = 1; b < 256; ++b) {
            if (starts[b + 1] - starts[b] > starts[largest + 1] - starts[largest]) largest = b;
        }
        for (int b = 0; b < 256; ++b) {
            if (b != largest && starts[b + 1] - starts[b] > 1)
                RadixSort(begin + starts[b], begin + starts[b + 1], byte + 1);
        }
        end = begin + starts[largest + 1];
        begin += starts[largest];
        ++byte;
    }
}

// The radix sort's groups shared out over threads, largest first; a group
// too large for a fair share is split by its next byte first.
void ParallelSort(Entry* begin, Entry* end, int threads) {
    const auto n = static_cast<std::size_t>(end - begin);
    if (threads <= 1 || n < kParallelMinimum) {
        RadixSort(begin, end, 0);
        return;
    }
    struct Work {
        Entry* begin;
        Entry* end;
        int byte;  // the head byte that orders within the group
        std::size_t Size() const { return static_cast<std::size_t>(end - begin); }
    };
    const auto smaller = [](const Work& a, const Work& b) { return a.Size() < b.Size(); };
    std::vector<Work> work{{begin, end, 0}};
    const std::size_t share = n / (2 * static_cast<std::size_t>(threads));
    for (;;) {
        const auto largest = std::max_element(work.begin(), work.end(), smaller);
        if (largest->Size() <= share || largest->byte == 8) break;
        const Work split = *largest;
        work.erase(largest);
        std::array<std::size_t, 257> starts;
        GroupByByte(split.begin, split.end, split.byte, starts);
        for (int b = 0; b < 256; ++b) {
            if (starts[b + 1] - starts[b] > 1)
                work.push_back({split.begin + starts[b], split.begin + starts[b + 1], split.byte + 1});
        }
    }
    std::sort(work.begin(), work.end(), [&](const Work& a, const Work& b) { return smaller(b, a); });
    std::atomic<std::size_t> next{0};
    RunOnThreads(threads, [&](int) {
        for (std::size_t i; (i = next.fetch_add(1)) < work.size();)
            RadixSort(work[i].begin, work[i].end, work[i].byte);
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
    std::string record;
    std::uint64_t offset;  // of the sampled line in its run
};

struct Run {
    std::filesystem::path path;
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
    std::vector<Sample> samples;  // ascending
};

// Reads the lines of a run between two offsets, making each line's record
// (its key made anew) for the merge to compare.
class RunCursor {
public:
    RunCursor(const Run& run, int fd, std::uint64_t begin, std::uint64_t end,
              std::size_t bufferSize, SortKeyMaker& keys)
        : m_run(run), m_fd(fd), m_next(begin), m_end(end), m_bufferSize(bufferSize), m_keys(keys) {}

    // Moves to the next line; false past the last.
    bool Advance() {
        m_lineOffset = m_next;
        if (m_next >= m_end) return false;
        std::size_t newline;
        while ((newline = m_buffer.find('\n', m_position)) == std::string::npos) Refill();
        m_line = std::string_view(m_buffer).substr(m_position, newline - m_position);
        m_next += newline + 1 - m_position;
        m_position = newline + 1;
        m_record.clear();
        AppendSortRecord(m_record, m_keys, m_line);
        m_view = ViewRecord(m_record.data());
        return true;
    }
    const RecordView& Record() const { return m_view; }
    std::string_view Line() const { return m_line; }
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
    std::string m_buffer;  // file bytes from m_next - m_position on
    std::size_t m_position = 0;
    std::string_view m_line;
    std::string m_record;
    RecordView m_view{};
};

struct Segment {
    const Run* run;
    int fd;
    std::uint64_t begin;
    std::uint64_t end;
};

// How far a merge has come, shared by the threads of one.
struct MergeProgress {
    Progress* progress;  // null: none shown (merges of runs into runs)
    std::atomic<std::uint64_t> done{0};
    std::uint64_t total = 0;

    void Add(std::uint64_t lines) {
        const std::uint64_t now = done += lines;
        if (progress) progress->UpdatePhase("merging", now, total);
    }
};

// Merges segments in key order into out. When samples is given, every
// kSampleStride-th line's record and offset go there (the output is a run).
// keepMark: write lines as they stand (into a run, or lines without words).
void MergeSegments(const std::vector<Segment>& segments, std::size_t bufferSize,
                   PositionedWriter& out, bool keepMark, std::vector<Sample>* samples,
                   MergeProgress& linesDone) {
    SortKeyMaker keys;
    std::vector<std::unique_ptr<RunCursor>> cursors;
    const auto greater = [](const RunCursor* a, const RunCursor* b) {
        return CompareRecords(a->Record(), b->Record()) > 0;
    };
    std::priority_queue<RunCursor*, std::vector<RunCursor*>, decltype(greater)> heap(greater);
    for (const Segment& segment : segments) {
        if (segment.begin >= segment.end) continue;
        cursors.push_back(std::make_unique<RunCursor>(*segment.run, segment.fd, segment.begin,
                                                      segment.end, bufferSize, keys));
        if (cursors.back()->Advance()) heap.push(cursors.back().get());
    }
    std::uint64_t written = 0;
    while (!heap.empty()) {
        RunCursor* next = heap.top();
        heap.pop();
        if (samples && written % kSampleStride == 0) {
            samples->push_back(
                {std::string(next->Record().begin, next->Record().size), out.Offset()});
        }
        out.AddLine(next->Line(), keepMark);
        if (++written % 65536 == 0) linesDone.Add(65536);
        if (next->Advance()) heap.push(next);
    }
    linesDone.Add(written % 65536);
    out.Flush();
}

// The first offset in run at which a line's record is not below bound.
std::uint64_t LowerBound(const Run& run, int fd, const RecordView& bound, SortKeyMaker& keys) {
    // Start at the last sample below the bound: at most a stride to scan.
    std::uint64_t from = 0;
    const auto after = std::partition_point(
        run.samples.begin(), run.samples.end(),
        [&](const Sample& s) { return CompareRecords(ViewRecord(s.record.data()), bound) < 0; });
    if (after != run.samples.begin()) from = std::prev(after)->offset;
    RunCursor cursor(run, fd, from, run.bytes, kMinimumReadBuffer * 16, keys);
    while (cursor.Advance()) {
        if (CompareRecords(cursor.Record(), bound) >= 0) return cursor.LineOffset();
    }
    return run.bytes;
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

void AppendSortRecord(std::string& records, SortKeyMaker& keys, std::string_view line) {
    AppendSortRecord(records, keys, line.substr(0, line.find(kWordsColumnMark)), line);
}

void AppendSortRecord(std::string& records, SortKeyMaker& keys, std::string_view keyText,
                      std::string_view line) {
    std::vector<std::uint8_t>& key = KeyScratch();
    key.clear();
    keys.AppendCompositeKey(keyText, key);
    // The first key ends at the first zero byte.
    const std::size_t first =
        static_cast<std::size_t>(std::find(key.begin(), key.end(), 0) - key.begin()) + 1;
    assert(first <= key.size() && "a composite key holds two zero-terminated keys");
    const std::size_t second = key.size() - first;
    const bool same = second == first && std::memcmp(key.data(), key.data() + first, first) == 0;
    AppendVarint(records, first);
    AppendVarint(records, same ? 0 : second);
    AppendVarint(records, line.size());
    records.append(reinterpret_cast<const char*>(key.data()), same ? first : key.size());
    records += line;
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
    Impl(const SortedListsSettings& s, Progress& p)
        : settings(s),
          progress(p),
          blockSize(static_cast<std::size_t>(
              std::clamp<std::uint64_t>(s.MemoryBudget / 16, 64 << 10, 8 << 20))) {}

    ~Impl() {
        if (!spillFolder.empty()) TemporaryFiles::Remove(spillFolder);
    }

    std::uint64_t HeldBytes() const {
        std::uint64_t held = blockBytes;
        for (const std::vector<Entry>& list : entries) held += list.capacity() * sizeof(Entry);
        return held;
    }

    bool HoldsAnything() const {
        for (const std::vector<Entry>& list : entries) {
            if (!list.empty()) return true;
        }
        return false;
    }

    void NewBlock(std::size_t allocation) {
        if (allocation >= kHugePage) allocation = (allocation + kHugePage - 1) / kHugePage * kHugePage;
        blocks.push_back(Block(AllocateBlock(allocation)));
        blockBytes += allocation;
        lastAllocation = allocation;
        blockFree = allocation;
    }

    void Add(DomainCategory category, std::string_view records);
    void Spill();
    void WriteRun(int category, std::vector<Entry>& list);
    void SortInMemory(ListFilesWriter& writer);
    void Merge(ListFilesWriter& writer);
    void ReduceRuns(int category, std::size_t fanIn);

    SortedListsSettings settings;
    Progress& progress;
    const std::size_t blockSize;
    std::vector<Block> blocks;
    std::uint64_t blockBytes = 0;
    std::size_t blockFree = 0;
    std::size_t lastAllocation = 0;
    std::array<std::vector<Entry>, kDomainCategoryCount> entries;
    std::array<std::uint64_t, kDomainCategoryCount> lineCounts{};

    std::filesystem::path spillFolder;
    FileDescriptor spillLock;
    std::array<std::vector<Run>, kDomainCategoryCount> runs;
    std::size_t runsWritten = 0;
    std::size_t nextRunNumber = 0;
};

void SortedLists::Impl::Add(DomainCategory category, std::string_view records) {
    if (records.empty()) return;
    std::vector<Entry>& list = entries[static_cast<int>(category)];

    std::size_t count = 0;
    for (std::size_t at = 0; at < records.size(); at += ViewRecord(records.data() + at).size)
        ++count;
    // What this chunk would add at most: its records, a block it may open,
    // and the index, whose growth holds the old and the new array at once.
    std::uint64_t wanted = records.size() + blockSize;
    if (list.size() + count > list.capacity()) {
        wanted += std::max(2 * list.capacity(), list.size() + count) * sizeof(Entry);
    }
    if (HeldBytes() + wanted > settings.MemoryBudget && HoldsAnything()) Spill();

    // Whole records into blocks, as many at once as the current block takes;
    // a record never straddles two.
    std::size_t at = 0;
    while (at < records.size()) {
        std::size_t end = at;
        while (end < records.size()) {
            const std::size_t size = ViewRecord(records.data() + end).size;
            if (end + size - at > blockFree) break;
            end += size;
        }
        if (end == at) {
            NewBlock(std::max(blockSize, ViewRecord(records.data() + at).size));
            continue;
        }
        char* target = blocks.back().get() + (lastAllocation - blockFree);
        std::memcpy(target, records.data() + at, end - at);
        blockFree -= end - at;
        for (std::size_t p = 0; p < end - at;) {
            const char* record = target + p;
            const RecordView view = ViewRecord(record);
            list.emplace_back(KeyHead(view), record, view.lineSize);
            p += view.size;
        }
        at = end;
    }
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
        ParallelSort(entries[c].data(), entries[c].data() + entries[c].size(), settings.Threads);
        WriteRun(c, entries[c]);
        std::vector<Entry>().swap(entries[c]);
    }
    blocks.clear();
    blockBytes = 0;
    blockFree = 0;
    lastAllocation = 0;
}

void SortedLists::Impl::WriteRun(int category, std::vector<Entry>& list) {
    Run run;
    run.path = spillFolder / ("run-" + std::to_string(nextRunNumber++));
    const FileDescriptor file(
        ::open(run.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file.Get() < 0) ThrowFileError(errno, run.path);
    PositionedWriter out(file.Get(), 0, run.path);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const RecordView view = ViewRecord(list[i].Record());
        if (i % kSampleStride == 0)
            run.samples.push_back({std::string(list[i].Record(), view.size), out.Offset()});
        out.AddLine(std::string_view(view.line, view.lineSize), true);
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
    std::uint64_t done = 0;
    for (int c = 0; c < kDomainCategoryCount; ++c) {
        std::vector<Entry>& list = entries[c];
        progress.UpdatePhase("sorting", done, total);
        ParallelSort(list.data(), list.data() + list.size(), settings.Threads);
        writer.Write(static_cast<DomainCategory>(c),
                     [&](int fd, const std::filesystem::path& name) {
                         // Parts of equal line counts, each written at the offset that the
                         // parts before it end at.
                         const int parts = list.size() < kParallelMinimum ? 1 : settings.Threads;
                         std::vector<std::size_t> starts(static_cast<std::size_t>(parts) + 1);
                         for (int p = 0; p <= parts; ++p)
                             starts[p] = list.size() * static_cast<std::size_t>(p) / parts;
                         std::vector<std::uint64_t> offsets(static_cast<std::size_t>(parts) + 1, 0);
                         RunOnThreads(parts, [&](int p) {
                             std::uint64_t bytes = 0;
                             for (std::size_t i = starts[p]; i < starts[p + 1]; ++i)
                                 bytes += list[i].OutputSize();
                             offsets[p + 1] = bytes;
                         });
                         for (int p = 0; p < parts; ++p) offsets[p + 1] += offsets[p];
                         progress.UpdatePhase("writing", done, total);
                         RunOnThreads(parts, [&](int p) {
                             PositionedWriter out(fd, offsets[p], name);
                             for (std::size_t i = starts[p]; i < starts[p + 1]; ++i) {
                                 const RecordView view = ViewRecord(list[i].Record());
                                 out.AddLine(std::string_view(view.line, view.lineSize),
                                             !settings.WordsColumn);
                             }
                             out.Flush();
                         });
                     });
        done += list.size();
        std::vector<Entry>().swap(list);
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
            run.path = spillFolder / ("run-" + std::to_string(nextRunNumber++));
            {
                const OpenRuns open(group);
                std::vector<Segment> segments;
                for (std::size_t i = 0; i < group.size(); ++i) {
                    segments.push_back({&group[i], open.Fd(i), 0, group[i].bytes});
                    run.lines += group[i].lines;
                }
                const FileDescriptor file(
                    ::open(run.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
                if (file.Get() < 0) ThrowFileError(errno, run.path);
                PositionedWriter out(file.Get(), 0, run.path);
                const std::size_t buffer = std::max<std::size_t>(
                    kMinimumReadBuffer,
                    static_cast<std::size_t>(settings.MemoryBudget / 2 / group.size()));
                MergeSegments(segments, std::min(buffer, kMaximumReadBuffer), out, true,
                              &run.samples, ignored);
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
    const std::size_t fanIn = std::max<std::size_t>(
        2, static_cast<std::size_t>(settings.MemoryBudget / 2 / threads / kMinimumReadBuffer));
    MergeProgress done{&progress};
    for (const auto& count : lineCounts) done.total += count;

    for (int c = 0; c < kDomainCategoryCount; ++c) {
        ReduceRuns(c, fanIn);
        const std::vector<Run>& list = runs[c];
        writer.Write(static_cast<DomainCategory>(c), [&](int fd,
                                                         const std::filesystem::path& name) {
            if (list.empty()) return;
            const OpenRuns open(list);
            std::uint64_t lines = 0;
            for (const Run& run : list) lines += run.lines;

            // Splitters: evenly spaced among all samples of all runs.
            std::vector<const std::string*> samples;
            for (const Run& run : list) {
                for (const Sample& sample : run.samples) samples.push_back(&sample.record);
            }
            std::sort(samples.begin(), samples.end(),
                      [](const std::string* a, const std::string* b) {
                          return CompareRecords(ViewRecord(a->data()), ViewRecord(b->data())) < 0;
                      });
            int parts = lines < kParallelMinimum ? 1 : threads;
            std::vector<const std::string*> splitters;
            for (int p = 1; p < parts; ++p) {
                const std::string* splitter =
                    samples[samples.size() * static_cast<std::size_t>(p) / parts];
                if (splitters.empty() || *splitters.back() != *splitter)
                    splitters.push_back(splitter);
            }
            parts = static_cast<int>(splitters.size()) + 1;

            // bounds[p][r]: where part p starts in run r.
            std::vector<std::vector<std::uint64_t>> bounds(
                static_cast<std::size_t>(parts) + 1, std::vector<std::uint64_t>(list.size(), 0));
            for (std::size_t r = 0; r < list.size(); ++r) bounds[parts][r] = list[r].bytes;
            RunOnThreads(parts - 1, [&](int s) {
                SortKeyMaker keys;
                const RecordView bound = ViewRecord(splitters[s]->data());
                for (std::size_t r = 0; r < list.size(); ++r)
                    bounds[s + 1][r] = LowerBound(list[r], open.Fd(r), bound, keys);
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
                MergeSegments(segments, buffer, out, !settings.WordsColumn, nullptr, done);
            });
        });
    }
}

SortedLists::SortedLists(const SortedListsSettings& settings, Progress& progress)
    : m_impl(std::make_unique<Impl>(settings, progress)) {}

SortedLists::~SortedLists() = default;

void SortedLists::Add(DomainCategory category, std::string_view records) {
    m_impl->Add(category, records);
}

void SortedLists::WriteTo(ListFilesWriter& writer) {
    if (m_impl->runsWritten == 0) {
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
