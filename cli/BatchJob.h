#pragma once
// One invocation of corvantis-classify, a batch job: the wordlists loaded, the domain
// list read in chunks of whole lines and classified on `Jobs` threads
// (base/ChunkPipeline.h), and every counted domain's record either streamed
// to standard output in input order or written into one of the six lists of
// a folder (output/ListFiles.h), sorted within a memory budget when sorting
// is on (output/SortedLists.h). The statistics follow: on standard error
// when streaming, on standard output in directory mode.
//
// Threads: one reading the input, `Jobs` classifying, the calling thread
// writing; sorting and merging use `Jobs` threads too. With more than one
// job, the wordlists load side by side, a thread each.
// Memory: the wordlists, some 2 * Jobs + 2 chunks of 256 KiB and their
// records in flight, and in sorted directory mode at most MemoryBudget of
// lines and their index (beyond it, sorted spill files on disk).
// Failure: throws Error or FileError ("Integer overflow", "Out of memory
// while ..." naming the stage, conversion messages, files that cannot be
// read or written, a reading model that is missing or damaged) with nothing committed in directory
// mode: the earlier six lists stand. What was streamed before the failure stays streamed; the
// caller reports the error.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "classify/ClassifierSettings.h"
#include "cli/Progress.h"
#include "dictionary/Wordlist.h"
#include "input/DomainListReader.h"
#include "output/OutputRecords.h"

namespace corvantis {

struct ListFolderOutput {
    std::filesystem::path Folder;
    // Bytes of sorted lines and index held at once.
    std::uint64_t MemoryBudget = 0;
    // Where sorted spill files go; empty: inside Folder.
    std::filesystem::path SpillFolder;
};

struct BatchJob {
    // A slot without a file takes its default file, if any: from the user's
    // or the machine's settings folders first (base/ProgramFolder.h), else
    // beside the program.
    std::array<std::optional<std::filesystem::path>, kWordlistSlotCount> WordlistFiles;
    ClassifierSettingsText Settings;
    // Read one after another, in this order; an empty path is standard input.
    // REQUIRES: at least one.
    std::vector<std::filesystem::path> DomainFiles;
    InputFormat Format = InputFormat::DomainList;
    // With InputFormat::Zone: each zone's origin until it gives its own
    // (--origin); empty for none.
    std::string ZoneOrigin;
    // REQUIRES: at least 1.
    int Jobs = 1;
    // Streaming output.
    StreamFormat RecordFormat = StreamFormat::Tsv;
    // The words found, in every record (and in the lines of the five word lists).
    bool Words = false;
    // What each name most probably reads as, in every record and list line
    // (reading/NameReader.h), from the reading model beside the program.
    bool Reading = false;
    // A statistics block for each file before the one of the whole.
    bool Verbose = false;
    // Directory mode instead of streaming.
    std::optional<ListFolderOutput> ListFolder;
    // The locale the lists are sorted in (an ICU name, "root" for none's);
    // none: the environment's (classify/Sorting.h).
    std::optional<std::string> Collation;
    // The progress line on standard error (cli/Progress.h).
    ProgressRequest ShowProgress = ProgressRequest::Auto;
};

// Keeps the allocator's reserve of address space near what the threads of
// a job need. Call first thing in main, before any other thread exists.
void LimitMallocArenas();

void PerformBatchJob(const BatchJob& job);

}  // namespace corvantis
