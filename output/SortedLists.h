#pragma once
// The six lists of directory mode, sorted within a memory budget.
//
// The workers turn each result line into a sort record (the first sixteen
// bytes of its collation key, and the line: AppendSortRecord), so the keys
// are made in parallel with the classification. SortedLists keeps the lines
// and an index of 24 bytes a line (output/LineArena.h), and counts every
// page of both against the budget. When the next chunk would pass the
// budget, all six lists are sorted (output/HeadSort.h) and written out as
// sorted spill files (output/SpillFiles.h) into a hidden folder in the
// output folder or a folder of the user's choice, and memory is free again.
// At the end, lists that never spilled are sorted in memory and written;
// otherwise each list's spill files are merged (output/SpillMerge.h).
//
// Order: by the composite key (SortKeyMaker), then by the line's bytes, so
// the output is byte-identical whatever the budget, the number of threads or
// the chunks; the key is made from the domain line alone, never from a
// words column after it.
//
// Cost: the sort and the merge run on Threads threads and each list is
// written in parts at known offsets, so neither the largest list nor the
// merge is a single-threaded tail; in memory, parts of all six lists are
// written at once, each part's writeback started as it is written. Memory held at once: the lines
// and index (never above the budget, but for one chunk larger than the whole budget); while
// merging, read buffers of at most half the budget and 1 MiB of write buffer a thread. Spill files
// are merged in one pass when the budget's buffers and the open-file limit allow, else in more.
//
// Failure: FileError when a spill file cannot be written or read, Error
// when ICU fails, std::bad_alloc when memory runs out; the list files are
// then incomplete (their writer commits nothing) and the spill folder goes
// with this object.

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

// In a record's line, the byte that stands for the tab before the columns
// after the output line (the words, the reading): it ends the text the key
// is made from. A list line never holds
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
    // Bytes of lines and index held at once.
    std::uint64_t MemoryBudget = std::uint64_t{1} << 30;
    // Where the hidden folder of spill files is made, when one is needed.
    std::filesystem::path SpillParent;
    int Threads = 1;
    // The lines may hold kWordsColumnMark (--words, --reading).
    bool WordsColumn = false;
};

class SortedLists {
public:
    SortedLists(const SortedListsSettings& settings, PhaseProgress& progress);
    SortedLists(const SortedLists&) = delete;
    SortedLists& operator=(const SortedLists&) = delete;
    // Removes the folder of spill files.
    ~SortedLists();

    // One chunk's records of one list, in input order. May spill. Throws
    // FileError when a spill file cannot be written.
    void Add(DomainCategory category, const SortRecords& records);

    // Sorts (or merges) every list into its temporary file of writer.
    // Throws FileError and Error.
    void WriteTo(ListFilesWriter& writer);

    // Spill files written so far (each spill writes one a non-empty list).
    std::size_t SpillFilesWritten() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace corvantis
