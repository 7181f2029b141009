/*
 * Merges the sorted spill files of one list, either into fewer spill files or into the list's
 * output file. ReduceSpillFiles merges groups of up to fanIn files, pass after pass, until no more
 * than fanIn files remain. MergeIntoList picks splitter keys from the files' samples and finds
 * each splitter's start offset in every file with LowerBound. It then merges each key range on its
 * own thread into the output at an offset known in advance. MergeSegments does every merge with a
 * min-heap of SpillCursors, and MergeProgress counts the lines written.
 */
#include "output/SpillMerge.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <queue>

#include "base/Threads.h"
#include "output/PhaseProgress.h"

namespace corvantis {
namespace {

// Below this many lines a list is merged on one thread.
constexpr std::uint64_t kParallelMinimum = std::uint64_t{1} << 15;

// A byte range [begin, end) of one open spill file, read by one merge.
struct Segment {
    const SpillFile* file;
    int fd;
    std::uint64_t begin;
    std::uint64_t end;
};

// Merges segments in key order into out. When samples is given, every
// kSampleStride-th line's key, line and offset go there (the output is a
// spill file). keepMark: write lines as they stand.
void MergeSegments(const std::vector<Segment>& segments, std::size_t bufferSize, bool wordsColumn,
                   PositionedWriter& out, bool keepMark, std::vector<Sample>* samples,
                   MergeProgress& linesDone) {
    SortKeyMaker& keys = ThreadKeyMaker();
    std::vector<std::unique_ptr<SpillCursor>> cursors;
    // priority_queue keeps its greatest element on top, so ordering by "greater" puts the cursor
    // with the lowest line on top.
    const auto greater = [](const SpillCursor* a, const SpillCursor* b) {
        return CompareKeyed(a->View(), b->View()) > 0;
    };
    std::priority_queue<SpillCursor*, std::vector<SpillCursor*>, decltype(greater)> heap(greater);
    for (const Segment& segment : segments) {
        // An empty range gets no cursor, so a file that holds none of a part's key range costs
        // that part nothing.
        if (segment.begin >= segment.end) continue;
        cursors.push_back(std::make_unique<SpillCursor>(
            *segment.file, segment.fd, segment.begin, segment.end, bufferSize, keys, wordsColumn));
        // A cursor is pushed only once Advance has made its first key. After each of its lines is
        // written, it is pushed back only if it has another.
        if (cursors.back()->Advance()) heap.push(cursors.back().get());
    }
    std::uint64_t written = 0;
    while (!heap.empty()) {
        SpillCursor* next = heap.top();
        heap.pop();
        // The sample is taken before the line is added, so its offset is the line's start and the
        // first line written is always sampled.
        if (samples && written % kSampleStride == 0)
            samples->push_back({next->Key(), std::string(next->Line()), out.Offset()});
        out.AddLine(next->Line(), keepMark);
        // Progress is reported in steps of 65536 lines, and the remainder is added after the loop.
        if (++written % 65536 == 0) linesDone.Add(65536);
        if (next->Advance()) heap.push(next);
    }
    linesDone.Add(written % 65536);
    out.Flush();
}

// The first offset in file at which a line is not below bound.
std::uint64_t LowerBound(const SpillFile& file, int fd, const KeyedView& bound, bool wordsColumn) {
    // Start at the last sample below the bound: at most a stride to scan.
    std::uint64_t from = 0;
    const auto after =
        std::partition_point(file.samples.begin(), file.samples.end(),
                             [&](const Sample& s) { return CompareKeyed(s.View(), bound) < 0; });
    // Because samples are ascending, every line before a sample that is below the bound is also
    // below it, so the scan can start at that sample's offset. With no such sample the scan starts
    // at 0.
    if (after != file.samples.begin()) from = std::prev(after)->offset;
    SpillCursor cursor(file, fd, from, file.bytes, kMinimumReadBuffer * 16, ThreadKeyMaker(),
                       wordsColumn);
    while (cursor.Advance()) {
        if (CompareKeyed(cursor.View(), bound) >= 0) return cursor.LineOffset();
    }
    // Every line is below the bound, so the range ends at the end of the file.
    return file.bytes;
}

// One spill file merged from a group of them.
SpillFile MergeGroup(const std::vector<SpillFile>& group, SpillFolder& folder,
                     const MergeSettings& settings) {
    SpillFile merged;
    const OpenSpillFiles open(group);
    std::vector<Segment> segments;
    for (std::size_t i = 0; i < group.size(); ++i) {
        segments.push_back({&group[i], open.Fd(i), 0, group[i].bytes});
        // The merged file's line count is the sum over its group, and its byte count comes from
        // what is written.
        merged.lines += group[i].lines;
    }
    const FileDescriptor fd = folder.NewFile(merged);
    PositionedWriter out(fd.Get(), 0, merged.path);
    const std::size_t buffer =
        std::clamp<std::size_t>(static_cast<std::size_t>(settings.memoryBudget / 2 / group.size()),
                                kMinimumReadBuffer, kMaximumReadBuffer);
    // A MergeProgress with no PhaseProgress only counts, so intermediate merges show no progress.
    MergeProgress ignored{nullptr};
    MergeSegments(segments, buffer, settings.wordsColumn, out, true, &merged.samples, ignored);
    merged.bytes = out.Offset();
    return merged;
}

// Key-range boundaries that split the merge into about `parts` parts:
// evenly spaced among all samples of all files, none twice.
std::vector<const Sample*> Splitters(const std::vector<SpillFile>& files, int parts) {
    std::vector<const Sample*> samples;
    for (const SpillFile& file : files) {
        for (const Sample& sample : file.samples) samples.push_back(&sample);
    }
    std::sort(samples.begin(), samples.end(), [](const Sample* a, const Sample* b) {
        return CompareKeyed(a->View(), b->View()) < 0;
    });
    std::vector<const Sample*> splitters;
    for (int p = 1; p < parts; ++p) {
        // With 100 samples and 4 parts, the splitters are samples 25, 50 and 75 in key order.
        const Sample* splitter = samples[samples.size() * static_cast<std::size_t>(p) / parts];
        // A splitter equal to the previous one would bound an empty part, so it is dropped and the
        // merge has fewer parts.
        if (splitters.empty() || CompareKeyed(splitters.back()->View(), splitter->View()) != 0)
            splitters.push_back(splitter);
    }
    return splitters;
}

}  // namespace

void MergeProgress::Add(std::uint64_t lines) {
    // now is the running total after this addition, and it is reported together with total.
    const std::uint64_t now = done += lines;
    if (progress) progress->UpdatePhase("merging", now, total);
}

void ReduceSpillFiles(std::vector<SpillFile>& files, std::size_t fanIn, SpillFolder& folder,
                      const MergeSettings& settings) {
    // Each pass merges every group of fanIn files into one. For example, 10 files with fanIn 4
    // form groups of 4, 4 and 2, leaving 3 files.
    while (files.size() > fanIn) {
        std::vector<SpillFile> merged;
        for (std::size_t first = 0; first < files.size(); first += fanIn) {
            const std::size_t last = std::min(first + fanIn, files.size());
            // A lone file left at the end is carried over as it is, not copied.
            if (last - first == 1) {
                merged.push_back(std::move(files[first]));
                continue;
            }
            const std::vector<SpillFile> group(
                std::make_move_iterator(files.begin() + static_cast<std::ptrdiff_t>(first)),
                std::make_move_iterator(files.begin() + static_cast<std::ptrdiff_t>(last)));
            merged.push_back(MergeGroup(group, folder, settings));
            // The input files are removed only after their merged file has been written.
            for (const SpillFile& old : group) ::unlink(old.path.c_str());
        }
        files.swap(merged);
    }
}

void MergeIntoList(const std::vector<SpillFile>& files, int fd, const std::filesystem::path& name,
                   const MergeSettings& settings, MergeProgress& progress) {
    if (files.empty()) return;
    const OpenSpillFiles open(files);
    std::uint64_t lines = 0;
    for (const SpillFile& file : files) lines += file.lines;
    const std::vector<const Sample*> splitters =
        Splitters(files, lines < kParallelMinimum ? 1 : std::max(1, settings.threads));
    const int parts = static_cast<int>(splitters.size()) + 1;

    // bounds[p][f]: where part p starts in file f.
    std::vector<std::vector<std::uint64_t>> bounds(static_cast<std::size_t>(parts) + 1,
                                                   std::vector<std::uint64_t>(files.size(), 0));
    // Row 0 stays all zero and the last row holds each file's size, so part p reads [bounds[p][f],
    // bounds[p+1][f]) of file f.
    for (std::size_t f = 0; f < files.size(); ++f) bounds[parts][f] = files[f].bytes;
    RunOnThreads(parts - 1, [&](int s) {
        // Splitter s gives the starts of part s + 1, and each splitter is searched for on its own
        // thread.
        const KeyedView bound = splitters[s]->View();
        for (std::size_t f = 0; f < files.size(); ++f)
            bounds[s + 1][f] = LowerBound(files[f], open.Fd(f), bound, settings.wordsColumn);
    });
    // Half the budget is shared by every cursor of every part.
    const std::size_t buffer = std::clamp<std::size_t>(
        static_cast<std::size_t>(settings.memoryBudget / 2 / parts / files.size()),
        kMinimumReadBuffer, kMaximumReadBuffer);
    RunOnThreads(parts, [&](int p) {
        std::uint64_t offset = 0;
        std::vector<Segment> segments;
        for (std::size_t f = 0; f < files.size(); ++f) {
            // A part's output starts at the sum of its start offsets in all the files. This holds
            // because the output has the same lines at the same lengths, since each mark becomes a
            // tab, one byte for one byte.
            offset += bounds[p][f];
            segments.push_back({&files[f], open.Fd(f), bounds[p][f], bounds[p + 1][f]});
        }
        PositionedWriter out(fd, offset, name);
        // Without a words column no line holds the mark, so lines are written as they stand.
        // Otherwise each mark becomes a tab.
        MergeSegments(segments, buffer, settings.wordsColumn, out, !settings.wordsColumn, nullptr,
                      progress);
    });
}

}  // namespace corvantis
