#pragma once
// Classification of one chunk of whole lines, the unit of work a thread
// takes: each line through the core's ClassifyLine, its record formatted on
// the spot.

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ChunkPipeline.h"
#include "classify/WordSplit.h"
#include "output/OutputRecords.h"
#include "output/SortedLists.h"

namespace corvantis {

struct ClassifierSettings;

enum class OutputForm {
    // Text: each counted domain's record of streaming output (OutputRecords.h).
    StreamLines,
    // ListTexts: each category's lines of its list file, each ended by "\n".
    ListTexts,
    // ListRecords: each category's sort records (SortedLists.h).
    ListSortRecords,
};

struct ChunkOutput {
    // The category of each counted domain, in input order.
    std::vector<DomainCategory> Categories;
    std::string Text;                                           // StreamLines
    std::array<std::string, kDomainCategoryCount> ListTexts;    // ListTexts
    std::array<SortRecords, kDomainCategoryCount> ListRecords;  // ListSortRecords
    // An error raised at a line; the output holds the lines before it, so a
    // caller can stop exactly where one thread would have.
    std::exception_ptr Error;
    std::uint64_t EndOffset = 0;      // input bytes up to the chunk's end
    std::size_t Part = 0;             // the input file of several it came from
    std::shared_ptr<ChunkNote> Note;  // what the source said of the chunk

    // Empties the output but keeps its buffers' memory, so that the next
    // chunk's output grows into pages already touched.
    void Clear();
    // The same for the records and error only, the chunk's place and note
    // kept: for a chunk classified again.
    void ClearRecords();
};

// What a name part reads as (--reading): appends it to out. Given by the
// caller, which knows where readings come from.
using ReadingFunction = std::function<void(std::string_view namePart, std::string& out)>;

struct ChunkContext {
    const ClassifierSettings& Settings;
    const corvantis::Dictionaries& Dictionaries;
    OutputForm Form;
    StreamFormat Format = StreamFormat::Tsv;  // StreamLines only
    bool Words = false;                       // the words found, in each record
    ReadingFunction Reading = {};             // when set, each record's reading
};

// A line that is valid UTF-8 is taken as it is, any other line as
// Windows-1252. Never throws: errors go to out.Error.
void ClassifyChunk(std::string_view chunk, const ChunkContext& context, ChunkOutput& out);

// ClassifyChunk with context, as a chunk pipeline's work (base/ChunkPipeline.h).
// REQUIRES: context outlives the result.
ChunkWork<ChunkOutput> ChunkClassifier(const ChunkContext& context);

}  // namespace corvantis
