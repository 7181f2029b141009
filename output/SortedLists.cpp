// Design note: how the parts work together.
//
//   LineArena    (LineArena.h)  each list's lines and index of key heads
//   SortIndexes  (HeadSort.h)   the indexes sorted in memory
//   SpillFolder  (SpillFiles.h) sorted spill files on disk, past the budget
//   Merge        (SpillMerge.h) spill files merged into the lists
//
// The head of a record is the first sixteen bytes of the line's composite
// key (SortKeyMaker), zero-padded: the worker that classifies the line makes
// the whole key and keeps only that. A key takes about a byte a character of
// ASCII text, so most domain lines differ within their heads, and the radix
// sort on the heads orders them without the rest; only lines whose heads
// are equal have their keys made again, for those lines alone. Keeping no
// keys halves the memory a line takes (a key is about twice the line's
// length), and with it the page faults, the copying and the spill files'
// reach.
//
// A composite key holds exactly two zero bytes, its two ICU keys' ends, so
// no key is a proper prefix of another, and a short key's head padded with
// zeros orders as the key does. Lines with equal keys order by their bytes.

#include "output/SortedLists.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>

#include "base/Threads.h"
#include "classify/Sorting.h"
#include "output/HeadSort.h"
#include "output/LineArena.h"
#include "output/LineKeys.h"
#include "output/ListFiles.h"
#include "output/PhaseProgress.h"
#include "output/SpillFiles.h"
#include "output/SpillMerge.h"

namespace corvantis {
namespace {

constexpr std::size_t kHeadSize = 16;
// Below this many lines in all, the lists are written on one thread.
constexpr std::size_t kParallelMinimum = std::size_t{1} << 15;
// No part that a thread writes is smaller, but for a list's last.
constexpr std::size_t kPartMinimum = std::size_t{1} << 12;

// A stretch of one sorted list that one thread writes, at the offset where
// the stretch before it ends.
struct ListPart {
    int list;
    std::size_t begin;
    std::size_t end;
    std::uint64_t offset;
};

// Runs work(i) for i in [0, count) on threads, each taking the next i.
void ForEachOnThreads(std::size_t count, int threads,
                      const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    RunOnThreads(static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(threads))),
                 [&](int) {
                     for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i);
                 });
}

// The six sorted indexes in parts of about equal line counts, each with its
// offset in its list file, in the order they are to be written: taken from
// the lists in turn, so that threads side by side mostly write different
// files, whose locks would otherwise hold them up one after another.
std::vector<ListPart> CutIntoParts(LineArena& arena, int threads) {
    std::size_t total = 0;
    for (int c = 0; c < kDomainCategoryCount; ++c) total += arena.Index(c).size();
    const std::size_t partLines =
        threads <= 1 || total < kParallelMinimum
            ? std::max<std::size_t>(total, 1)
            : std::max<std::size_t>(kPartMinimum, total / (4 * static_cast<std::size_t>(threads)));
    std::vector<ListPart> byList;
    for (int c = 0; c < kDomainCategoryCount; ++c) {
        const std::size_t n = arena.Index(c).size();
        const std::size_t parts = (n + partLines - 1) / partLines;
        for (std::size_t p = 0; p < parts; ++p)
            byList.push_back({c, n * p / parts, n * (p + 1) / parts, 0});
    }
    // Each part's bytes, then the offsets as their sums within each list.
    std::vector<std::uint64_t> bytes(byList.size());
    ForEachOnThreads(byList.size(), threads, [&](std::size_t i) {
        const LineIndex& index = arena.Index(byList[i].list);
        std::uint64_t sum = 0;
        for (std::size_t e = byList[i].begin; e < byList[i].end; ++e)
            sum += EntryOutputSize(index[e]);
        bytes[i] = sum;
    });
    for (std::size_t i = 1; i < byList.size(); ++i) {
        if (byList[i].list == byList[i - 1].list)
            byList[i].offset = byList[i - 1].offset + bytes[i - 1];
    }
    std::vector<ListPart> order;
    order.reserve(byList.size());
    std::array<std::size_t, kDomainCategoryCount> firsts{};
    std::array<std::size_t, kDomainCategoryCount> counts{};
    for (std::size_t i = byList.size(); i-- > 0;) {
        firsts[byList[i].list] = i;
        ++counts[byList[i].list];
    }
    for (std::size_t round = 0; order.size() < byList.size(); ++round) {
        for (int c = 0; c < kDomainCategoryCount; ++c) {
            if (round < counts[c]) order.push_back(byList[firsts[c] + round]);
        }
    }
    return order;
}

// Writes the six sorted indexes into their list files, parts of all six on
// threads at once.
void WriteIndexes(LineArena& arena, const ListFilesWriter::Files& fds,
                  const ListFilesWriter::Names& names, int threads, bool keepMark,
                  PhaseProgress& progress, std::uint64_t total) {
    const std::vector<ListPart> parts = CutIntoParts(arena, threads);
    // Records this many entries ahead are fetched while a line is written:
    // enough to cover a miss to memory.
    constexpr std::size_t kPrefetchDistance = 16;
    std::atomic<std::uint64_t> done{0};
    ForEachOnThreads(parts.size(), std::max(1, threads), [&](std::size_t i) {
        const ListPart& part = parts[i];
        const LineIndex& index = arena.Index(part.list);
        PositionedWriter out(fds[part.list], part.offset, names[part.list], true);
        for (std::size_t e = part.begin; e < part.end; ++e) {
            if (e + kPrefetchDistance < part.end) PrefetchRecord(index[e + kPrefetchDistance]);
            out.AddLine(EntryLine(index[e]), keepMark);
        }
        out.Flush();
        progress.UpdatePhase("writing", done += part.end - part.begin, total);
    });
}

}  // namespace

// ---------------------------------------------------------------------------

void AppendSortRecord(SortRecords& records, SortKeyMaker& keys, std::string_view line) {
    AppendSortRecord(records, keys, KeyText(line, true), line);
}

void AppendSortRecord(SortRecords& records, SortKeyMaker& keys, std::string_view keyText,
                      std::string_view line) {
    static_assert(SortKeyMaker::kKeyHeadSize == kHeadSize);
    std::uint8_t head[kHeadSize];
    keys.KeyHead(keyText, head);
    records.heads.append(reinterpret_cast<const char*>(head), kHeadSize);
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
          arena(s.MemoryBudget, s.Threads > 1),
          spillFolder(s.SpillParent) {}

    void Spill();
    void SortInMemory(ListFilesWriter& writer);
    void Merge(ListFilesWriter& writer);
    std::vector<std::span<HeadItem>> Indexes() {
        std::vector<std::span<HeadItem>> indexes;
        for (int c = 0; c < kDomainCategoryCount; ++c) indexes.push_back(arena.Index(c).Items());
        return indexes;
    }

    const SortedListsSettings settings;
    PhaseProgress& progress;
    LineArena arena;
    std::array<std::uint64_t, kDomainCategoryCount> lineCounts{};
    SpillFolder spillFolder;
    std::array<std::vector<SpillFile>, kDomainCategoryCount> spillFiles;
    std::size_t spillFilesWritten = 0;
};

void SortedLists::Impl::Spill() {
    for (int c = 0; c < kDomainCategoryCount; ++c) {
        LineIndex& index = arena.Index(c);
        if (index.empty()) continue;
        SortIndexes({index.Items()}, settings.Threads, settings.WordsColumn);
        spillFiles[c].push_back(WriteSpillFile(index.Items(), spillFolder, settings.WordsColumn));
        ++spillFilesWritten;
        index.Release();
    }
    arena.Clear();
}

void SortedLists::Impl::SortInMemory(ListFilesWriter& writer) {
    std::uint64_t total = 0;
    for (const std::uint64_t count : lineCounts) total += count;
    // All six at once: the small lists keep threads busy while the first
    // pass over the largest one runs.
    progress.UpdatePhase("sorting", 0, total);
    SortIndexes(Indexes(), settings.Threads, settings.WordsColumn);

    progress.UpdatePhase("writing", 0, total);
    writer.WriteAllLists([&](const ListFilesWriter::Files& fds,
                             const ListFilesWriter::Names& names) {
        WriteIndexes(arena, fds, names, settings.Threads, !settings.WordsColumn, progress, total);
    });
    arena.Clear();
}

void SortedLists::Impl::Merge(ListFilesWriter& writer) {
    const MergeSettings merge{settings.MemoryBudget, std::max(1, settings.Threads),
                              settings.WordsColumn};
    // Read buffers of all threads together take at most half the budget.
    const std::size_t buffersFanIn = std::max<std::size_t>(
        2,
        static_cast<std::size_t>(settings.MemoryBudget / 2 / merge.threads / kMinimumReadBuffer));
    MergeProgress done{&progress};
    for (const std::uint64_t count : lineCounts) done.total += count;
    for (int c = 0; c < kDomainCategoryCount; ++c) {
        // Asked anew for each list: the lists written so far stay open. A
        // merge into a spill file holds that file open too.
        const std::size_t filesFanIn = std::max<std::size_t>(2, FilesLeftToOpen() - 1);
        ReduceSpillFiles(spillFiles[c], std::min(buffersFanIn, filesFanIn), spillFolder, merge);
        writer.Write(static_cast<DomainCategory>(c),
                     [&](int fd, const std::filesystem::path& name) {
                         MergeIntoList(spillFiles[c], fd, name, merge, done);
                     });
    }
}

SortedLists::SortedLists(const SortedListsSettings& settings, PhaseProgress& progress)
    : m_impl(std::make_unique<Impl>(settings, progress)) {}

SortedLists::~SortedLists() = default;

void SortedLists::Add(DomainCategory category, const SortRecords& records) {
    if (records.empty()) return;
    if (m_impl->arena.WouldPass(records)) m_impl->Spill();
    m_impl->arena.Add(category, records);
    m_impl->lineCounts[static_cast<int>(category)] += records.heads.size() / kHeadSize;
}

void SortedLists::WriteTo(ListFilesWriter& writer) {
    if (!m_impl->spillFolder.Made()) {
        m_impl->SortInMemory(writer);
        return;
    }
    // The rest joins the spill files, so that merging holds nothing else.
    m_impl->Spill();
    m_impl->Merge(writer);
}

std::size_t SortedLists::SpillFilesWritten() const { return m_impl->spillFilesWritten; }

}  // namespace corvantis
