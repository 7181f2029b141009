#pragma once
// The six lists of directory mode, sorted within a memory budget.
//
// The workers turn each result line into a sort record (the first sixteen
// bytes of its collation key, and the line: AppendSortRecord), so the keys
// are made in parallel with the classification. SortedLists collects the
// lines in fixed blocks with an index of 24 bytes a line (the key's head and
// where the line is), and counts every byte of both against the budget.
// Lines whose heads tie have their whole keys made again when they are
// sorted. When the next chunk would pass the budget, all six lists are
// sorted and written out as sorted runs (the lines only, no keys) into a
// hidden folder (".corvantis-sort.XXXXXX", in the output folder or a folder
// of the user's choice), and memory is free again. At the end, lists that
// never spilled are sorted in memory and written; otherwise every list's
// runs are merged k-way, re-keying each line as it is read (cheaper than
// storing keys on disk, which would double the runs' size).
//
// Order: by the composite key (SortKeyMaker), then by the line's bytes, so
// the output is byte-identical whatever the budget, the number of threads or
// the chunks; the key is made from the domain line alone, never from a
// words column after it.
//
// Threads: the lists are sorted together by a radix sort whose large groups
// are split further on whichever thread takes them, and each list is written
// in parts at known offsets; a merge is split by key ranges (splitters
// sampled while the runs were written), each range merged on its own thread
// and written at its offset. So neither the largest list nor the merge is a
// single-threaded tail.
//
// Memory held at once: the records and index (never above the budget, but
// for one chunk larger than the whole budget), while merging one read buffer
// a run a thread (sized so that all of them take at most half the budget;
// past that many runs, groups of runs are merged first), and 1 MiB of write
// buffer a thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classify/WordSplit.h"

namespace corvantis {

class ListFilesWriter;
class PhaseProgress;
class SortKeyMaker;

// In a record's line, the byte that stands for the tab before a words
// column: it ends the text the key is made from. A list line never holds
// NUL (the first NUL ends a list), so nothing else can be taken for it.
inline constexpr char kWordsColumnMark = '\0';

// One chunk's sort records of one list, as a worker makes them: the heads
// of the lines' keys (16 bytes each) apart from the lines, so that the
// lines go into memory in one copy.
struct SortRecords {
    std::string heads;
    std::string lines;  // each a varint of its size, then its bytes

    bool empty() const { return heads.empty(); }
    void clear() {
        heads.clear();
        lines.clear();
    }
};

// Appends the record of one result line: the head of its key (made from
// line up to kWordsColumnMark) and the line. Throws Error when ICU fails.
void AppendSortRecord(SortRecords& records, SortKeyMaker& keys, std::string_view line);
// The same where the caller knows the text before the mark: keyText is a
// prefix of line.
void AppendSortRecord(SortRecords& records, SortKeyMaker& keys, std::string_view keyText,
                      std::string_view line);

// The line written for a record's line: kWordsColumnMark becomes a tab.
void AppendOutputLine(std::string& out, std::string_view recordLine);

struct SortedListsSettings {
    // Bytes of records and index held at once.
    std::uint64_t MemoryBudget = std::uint64_t{1} << 30;
    // Where the hidden folder of sorted runs is made, when one is needed.
    std::filesystem::path SpillParent;
    int Threads = 1;
    // The lines may hold kWordsColumnMark (--words).
    bool WordsColumn = false;
};

class SortedLists {
public:
    SortedLists(const SortedListsSettings& settings, PhaseProgress& progress);
    SortedLists(const SortedLists&) = delete;
    SortedLists& operator=(const SortedLists&) = delete;
    // Removes the folder of sorted runs.
    ~SortedLists();

    // One chunk's records of one list, in input order. May spill. Throws
    // FileError when a run cannot be written.
    void Add(DomainCategory category, const SortRecords& records);

    // Sorts (or merges) every list into its temporary file of writer.
    // Throws FileError and Error.
    void WriteTo(ListFilesWriter& writer);

    // Sorted runs written so far (each spill writes one a non-empty list).
    std::size_t RunsWritten() const;

    // Name prefix of the hidden folder of sorted runs.
    static constexpr std::string_view kSpillFolderPrefix = ".corvantis-sort.";

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Removes the sorted-run folders of runs that ended without removing them
// (killed, or a power cut) from folder: those no live run holds locked.
void RemoveStaleSpillFolders(const std::filesystem::path& folder);

}  // namespace corvantis
