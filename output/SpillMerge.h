#pragma once
// The k-way merge of a list's sorted spill files (output/SpillFiles.h) into
// its list file. Within output/ only.
//
// Threads: a merge is split by key ranges (splitters taken from the samples
// written with the spill files), each range merged on its own thread and
// written at its offset, so the merge is no single-threaded tail.
// Memory: one read buffer a spill file a thread, all of them together at
// most half the budget, and 1 MiB of write buffer a thread. A list with
// more spill files than the budget's buffers or the open-file limit allow
// is first merged in groups into fewer spill files (more passes).
// Failure: FileError naming the file; Error when ICU fails.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "output/SpillFiles.h"

namespace corvantis {

class PhaseProgress;

// How far a merge has come, shared by the threads of one.
struct MergeProgress {
    PhaseProgress* progress;  // null: none shown (merges into spill files)
    std::atomic<std::uint64_t> done{0};
    std::uint64_t total = 0;

    void Add(std::uint64_t lines);
};

struct MergeSettings {
    std::uint64_t memoryBudget;
    int threads;
    bool wordsColumn;
};

// Merges groups of at most fanIn of files into new spill files of folder
// until no more than fanIn are left; the merged files are removed.
void ReduceSpillFiles(std::vector<SpillFile>& files, std::size_t fanIn, SpillFolder& folder,
                      const MergeSettings& settings);

// Merges files into the list file fd (named name for errors), kWordsColumnMark
// written as a tab.
void MergeIntoList(const std::vector<SpillFile>& files, int fd, const std::filesystem::path& name,
                   const MergeSettings& settings, MergeProgress& progress);

}  // namespace corvantis
