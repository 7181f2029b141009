#pragma once
// A classification run over a domain list that comes in chunks of whole
// lines (base/ChunkPipeline.h), on several threads, with each category's
// output lines gathered into one text: the window's run, shaped for text
// boxes that adopt a text rather than a list of lines.
//
// The outcome is the same as RunClassification over the whole text,
// whatever the number of threads or the chunking: the same counts, and per
// category the same lines in the same order (input order, or sorted).
//
// Memory: the output texts themselves (for ASCII names about the input's
// size), the chunks in flight (bytes of 2 * jobs + 2 of the largest chunk
// seen, base/ChunkPipeline.h), and while sorting one category the sort's
// own working memory (classify/Sorting.h). The texts are gathered in blocks
// of 1 MiB, so no text is ever copied while it grows.
//
// Failure: a chunk that cannot be read, or a line whose classification
// throws, ends the run with that exception once all threads have stopped;
// so does "Integer overflow" when the count of domains passes 2147483647.

#include <array>
#include <cstdint>
#include <string>

#include "base/ChunkPipeline.h"
#include "classify/ClassificationResult.h"
#include "classify/ClassifierSettings.h"
#include "classify/WordSplit.h"

namespace corvantis {

struct ParallelRunResult {
    // Total and counts; its lists stay empty.
    ClassificationResult Counts;
    // Each category's lines, each followed by LF, in DomainCategory order.
    std::array<std::string, kDomainCategoryCount> Texts;
};

// The threads a run takes: every core this process may use.
int RunJobs();

// textBytes: the list's size, or an estimate; a long list is classified
// with a DictionaryIndex, as RunClassification does.
ParallelRunResult RunClassificationInParallel(ChunkSource& source, std::uint64_t textBytes,
                                              const ClassifierSettings& settings,
                                              const Dictionaries& dictionaries, int jobs);

}  // namespace corvantis
